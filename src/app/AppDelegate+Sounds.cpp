// The application's sounds: the completion sound of a finished run and the alert beep. Each has
// a channel of its own, so a beep never cuts a completion sound short.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "core/ResourceLocator.h"
#include "system/CompletionSound.h"

namespace quillmot {
namespace {

constexpr double beepVolume = 0.8;

} // namespace

void AppDelegate::beep()
{
    // Our own sound: the X bell is silent on most desktops.
    DebugLogger::log(QStringLiteral("beep"));
    if (!m_services.makeSoundPlayer)
        return;
    if (!triggers.alertSoundOutput)
        triggers.alertSoundOutput = m_services.makeSoundPlayer();
    const QString path = ResourceLocator::path(QStringLiteral("sounds/alert/beep.wav"));
    if (!triggers.alertSoundOutput->load(path)) {
        DebugLogger::log(QStringLiteral("beep sound missing: ") + path);
        return;
    }
    triggers.alertSoundOutput->play(beepVolume);
}

void AppDelegate::playCompletionSound()
{
    playCompletionSound(shell.config.completionSoundID);
}

std::function<void()> AppDelegate::completionSoundAtDispatch()
{
    std::weak_ptr<char> alive = m_alive;
    const CompletionSoundID sound = shell.config.completionSoundID;
    return [this, alive, sound] {
        if (alive.lock())
            playCompletionSound(sound);
    };
}

void AppDelegate::playCompletionSound(CompletionSoundID id)
{
    if (!triggers.completionSoundOutput && m_services.makeSoundPlayer)
        triggers.completionSoundOutput = m_services.makeSoundPlayer();
    CompletionSoundPlayer(triggers.completionSoundOutput.get()).play(id);
}

} // namespace quillmot
