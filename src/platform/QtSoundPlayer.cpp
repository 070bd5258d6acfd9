#include "platform/QtSoundPlayer.h"

#include "core/DebugLogger.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace quillmot {
namespace {

// A RIFF/WAVE header: what the sound effect can decode. Reading it here tells a missing or
// foreign file at once, where the effect itself would only fail later, on its own.
bool isWaveFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8, 4) == "WAVE";
}

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

bool QtSoundPlayer::load(const QString &path)
{
    if (!isWaveFile(path))
        return false;
    if (!m_effect) {
        m_effect = std::make_unique<QSoundEffect>();
        QSoundEffect *effect = m_effect.get();
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Error)
                DebugLogger::log(QStringLiteral("sound could not be played: ") + effect->source().toLocalFile());
        });
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // The same file stays decoded: only a new one is read again.
    if (m_effect->source() != url)
        m_effect->setSource(url);
    return true;
}

void QtSoundPlayer::play(double volume)
{
    if (!m_effect)
        return;
    m_effect->stop();
    m_effect->setVolume(float(volume));
    // A sound still being read starts as soon as it is ready.
    m_effect->play();
}

void QtSoundPlayer::stop()
{
    if (m_effect)
        m_effect->stop();
}

} // namespace quillmot
