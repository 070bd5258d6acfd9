#pragma once

#include "platform/AudioFilePlayer.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot::test {

// How the fake recording players made by one factory behave, and what was asked of them.
struct FakeAudioFilePlayerScript {
    std::optional<QString> openError; // open() answers this
    std::optional<QString> playError; // play() answers this
    double durationSeconds = 2;
    QStringList opened;
    QList<double> playVolumes;
    int stops = 0;
};

// A player that plays nothing and tells its script what it was asked.
class FakeAudioFilePlayer final : public AudioFilePlayer {
public:
    explicit FakeAudioFilePlayer(std::shared_ptr<FakeAudioFilePlayerScript> script)
        : m_script(std::move(script))
    {
    }

    std::optional<QString> open(const QString &path) override
    {
        m_script->opened << path;
        m_open = !m_script->openError;
        return m_script->openError;
    }
    std::optional<QString> play(double volume) override
    {
        m_script->playVolumes << volume;
        return m_script->playError;
    }
    void stop() override { ++m_script->stops; }
    double durationSeconds() const override { return m_open ? m_script->durationSeconds : 0; }

    static std::function<std::unique_ptr<AudioFilePlayer>()> factory(std::shared_ptr<FakeAudioFilePlayerScript> script)
    {
        return [script] { return std::make_unique<FakeAudioFilePlayer>(script); };
    }

private:
    std::shared_ptr<FakeAudioFilePlayerScript> m_script;
    bool m_open = false;
};

} // namespace quillmot::test
