/*
 * Appends a line for each call to a list shared with the test, so the order of calls across
 * channels can still be read after a channel is gone.
 */
#include "support/platform/FakeSoundPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillmot::test {

FakeSoundPlayer::FakeSoundPlayer(std::shared_ptr<QStringList> events, int channel)
    : m_events(std::move(events))
    , m_prefix(QStringLiteral("#%1 ").arg(channel))
{
}

FakeSoundPlayer::~FakeSoundPlayer()
{
    *m_events << m_prefix + QStringLiteral("closed");
    // Runs after the closing line is written, so whatever the delivered events log comes behind
    // it.
    QCoreApplication::processEvents();
}

bool FakeSoundPlayer::load(const QString &path)
{
    *m_events << m_prefix + QStringLiteral("load ") + QFileInfo(path).fileName();
    return QFileInfo(path).isFile();
}

void FakeSoundPlayer::play(double volume)
{
    *m_events << m_prefix + QStringLiteral("play ") + QString::number(volume);
}

void FakeSoundPlayer::stop()
{
    *m_events << m_prefix + QStringLiteral("stop");
}

} // namespace quillmot::test
