/*
 * Holds the catalogue of completion sounds, orders it for the settings menu and plays a chosen
 * entry. An id is looked up in the ordered list, its file name is joined to the resource folder,
 * and the player loads and starts that file on its one output. The ordered list is built once and
 * shared, so the menu positions and the lookups rest on the same data. Each way out of playing
 * leaves a log line with the id or the timings.
 */
#include "system/CompletionSound.h"

#include "core/DebugLogger.h"
#include "core/ResourceLocator.h"
#include "model/LocalizedCompare.h"
#include "platform/SoundPlayer.h"

#include <QElapsedTimer>

#include <algorithm>

namespace quillmot {
namespace {

CompletionSoundOption sound(CompletionSoundID id, const char *title, const char *fileName)
{
    return { id, QString::fromLatin1(title), QString::fromLatin1(fileName) };
}

// Declaration order of the ids.
const QList<CompletionSoundOption> &soundCatalog()
{
    static const QList<CompletionSoundOption> catalog = {
        sound(CompletionSoundID::softAccept, "Soft Accept", "completion-soft-accept.wav"),
        sound(CompletionSoundID::softClick, "Soft Click", "completion-soft-click.wav"),
        sound(CompletionSoundID::softGlassPing, "Soft Glass Ping", "completion-soft-glass-ping.wav"),
        sound(CompletionSoundID::successChime, "Success Chime", "completion-success-chime.wav"),
        sound(CompletionSoundID::lightTap, "Light Tap", "completion-light-tap.wav"),
        sound(CompletionSoundID::airPop, "Air Pop", "completion-air-pop.wav"),
        sound(CompletionSoundID::reverseLift, "Reverse Lift", "completion-reverse-lift.wav"),
        sound(CompletionSoundID::warmUITone, "Warm UI Tone", "completion-warm-ui-tone.wav"),
        sound(CompletionSoundID::clickZero, "Click Zero", "completion-click-zero.wav"),
        sound(CompletionSoundID::shortSnap, "Short Snap", "completion-short-snap.wav"),
        sound(CompletionSoundID::deepClick, "Deep Click", "completion-deep-click.wav"),
        sound(CompletionSoundID::interfaceClick, "Interface Click", "completion-interface-click.wav"),
        sound(CompletionSoundID::bubblePop, "Bubble Pop", "completion-bubble-pop.wav"),
    };
    return catalog;
}

QString ms(qint64 nanoseconds)
{
    // One decimal is kept: 12340000 nanoseconds become "12.3".
    return QString::asprintf("%.1f", double(nanoseconds) / 1e6);
}

} // namespace

const QList<CompletionSoundOption> &CompletionSoundLibrary::options()
{
    // Built on the first call and kept for the life of the process, so the indexes that menuTag()
    // returns do not shift while the program runs.
    static const QList<CompletionSoundOption> list = [] {
        QList<CompletionSoundOption> sorted = soundCatalog();
        const LocalizedCaseInsensitiveCompare compare;
        // A stable sort keeps entries whose titles compare equal in catalogue order.
        std::stable_sort(
            sorted.begin(), sorted.end(), [&](const CompletionSoundOption &a, const CompletionSoundOption &b) {
                return compare(a.title, b.title) < 0;
            });
        QList<CompletionSoundOption> result = { { CompletionSoundID::none, QStringLiteral("No Sound"), std::nullopt } };
        // Two passes over the sorted list lift Click Zero out of its alphabetical place without
        // disturbing the rest: No Sound is at 0, Click Zero at 1, and the remaining titles follow
        // from 2.
        for (const CompletionSoundOption &option : std::as_const(sorted)) {
            if (option.id == CompletionSoundID::clickZero)
                result.append(option);
        }
        for (const CompletionSoundOption &option : std::as_const(sorted)) {
            if (option.id != CompletionSoundID::clickZero)
                result.append(option);
        }
        return result;
    }();
    return list;
}

CompletionSoundOption CompletionSoundLibrary::option(CompletionSoundID id)
{
    for (const CompletionSoundOption &option : options()) {
        if (option.id == id)
            return option;
    }
    // An id that is not in the list falls back to the first entry, No Sound, which has no file
    // name and therefore no path.
    return options().first();
}

std::optional<QString> CompletionSoundLibrary::path(CompletionSoundID id)
{
    const std::optional<QString> fileName = option(id).fileName;
    if (!fileName)
        return std::nullopt;
    const QString root = ResourceLocator::resourceRoot();
    if (root.isEmpty())
        return std::nullopt;
    return root + QStringLiteral("/sounds/completion/") + *fileName;
}

int menuTag(CompletionSoundID id)
{
    const QList<CompletionSoundOption> &list = CompletionSoundLibrary::options();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id)
            return i;
    }
    // Zero is the position of No Sound, so an unknown id gets the same fallback here as in
    // option().
    return 0;
}

CompletionSoundPlayer::CompletionSoundPlayer(SoundPlayer *output)
    : m_output(output)
{
}

void CompletionSoundPlayer::play(CompletionSoundID id)
{
    QElapsedTimer total;
    total.start();
    DebugLogger::log(QStringLiteral("perf: completion sound begin id=") + toString(id));
    if (!m_output) {
        DebugLogger::log(QStringLiteral("perf: completion sound skipped noAudioOutput id=") + toString(id));
        return;
    }
    // Stopping comes before the path lookup. That is how `none`, which has no path and returns
    // below, still silences a sound in progress.
    m_output->stop();

    const std::optional<QString> path = CompletionSoundLibrary::path(id);
    // Reached for `none` as well as for a missing resource folder; the log line is the same apart
    // from the id.
    if (!path) {
        DebugLogger::log(QStringLiteral("perf: completion sound skipped missingURL id=") + toString(id)
            + QStringLiteral(" durationMs=") + ms(total.nsecsElapsed()));
        return;
    }

    // Times loading and starting separately, while `total` runs on from the beginning and so also
    // covers the stop and the lookup.
    QElapsedTimer step;
    step.start();
    const bool loaded = m_output->load(*path);
    DebugLogger::log(QStringLiteral("perf: completion sound loaded durationMs=") + ms(step.nsecsElapsed())
        + QStringLiteral(" url=") + *path);

    step.restart();
    // A file that did not load is not played, but the line below is logged either way; its success
    // value tells whether loading worked, not whether anything was heard.
    if (loaded)
        m_output->play(volume);
    DebugLogger::log(QStringLiteral("perf: completion sound play returned durationMs=") + ms(step.nsecsElapsed())
        + QStringLiteral(" totalMs=") + ms(total.nsecsElapsed()) + QStringLiteral(" success=")
        + (loaded ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace quillmot
