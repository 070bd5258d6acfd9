#pragma once

#include "platform/SoundPlayer.h"

#include <QStringList>

#include <memory>

namespace quillmot::test {

// A sound channel that writes what it is asked into a shared list: "#<channel> load <file name>",
// "#<channel> play <volume>", "#<channel> stop", and "#<channel> closed" when it ends. Channels are
// numbered in the order they are made. A load succeeds when the file exists. Like the desktop's
// output, closing a channel runs the event loop.
class FakeSoundPlayer final : public SoundPlayer {
public:
    FakeSoundPlayer(std::shared_ptr<QStringList> events, int channel);
    ~FakeSoundPlayer() override;

    bool load(const QString &path) override;
    void play(double volume) override;
    void stop() override;

private:
    std::shared_ptr<QStringList> m_events;
    QString m_prefix;
};

} // namespace quillmot::test
