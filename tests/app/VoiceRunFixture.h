#pragma once
// A controller as a user who finished onboarding has it, with a fake microphone, a text field of
// another application in front, virtual waits and a real HTTP model server.
#include "app/ControllerFixture.h"
#include "panels/StatusPanelController.h"
#include "voice/VoiceRecoveryStore.h"

#include <QDir>

#include <functional>

namespace quillmot::test {

class VoiceRunFixture : public ControllerFixture {
protected:
    void startWith(const QList<Helper> &helpers)
    {
        using namespace std::chrono_literals;
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        keyboard.now = [this] { return clock.elapsedMs(); };
        microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
        workspace.bringToFront(777, QStringLiteral("Gedit"), 55);
        accessibility.focusTextField(QString());
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        launch();
        ASSERT_TRUE(delegate->openAI.client);
        clock.advance(5s);
        processEvents();
        delegate->shell.helpers = helpers;
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    // Real network, virtual waits: lets both move until `done`.
    bool drive(const std::function<bool()> &done, int timeoutMs = 8000)
    {
        using namespace std::chrono_literals;
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return done();
            },
            timeoutMs);
    }
    bool finish()
    {
        return drive([&] { return !delegate->workflows().processingTask().current(); });
    }

    // A press of the helper's shortcut, as the dispatcher makes it; the deferred start runs too.
    void press(const Helper &helper)
    {
        delegate->runHelper(helper);
        processEvents();
        processEvents();
    }
    // The recording so far carried speech, whatever the fake microphone measured.
    void spoke()
    {
        voiceRuns().levels() = {};
        voiceRuns().levels().frameCount = 100;
        voiceRuns().levels().speechFrames = 60;
        voiceRuns().levels().peakSignal = 0.6;
    }

    std::optional<RunHistoryEntry> entry(const std::optional<QUuid> &id) const
    {
        for (const RunHistoryEntry &candidate : delegate->history.entries()) {
            if (id && candidate.id == *id)
                return candidate;
        }
        return std::nullopt;
    }
    VoiceRecoveryStore &store() const { return voiceRuns().recoveryStore(); }
    // What the recovery folder holds: manifests and recordings.
    QStringList recoveryFiles() const
    {
        return QDir(store().rootDirectory())
            .entryList({ QStringLiteral("*.json"), QStringLiteral("*.ogg") }, QDir::Files);
    }
    const StatusPanelState &panel() const { return delegate->panels.statusPanelController->state(); }

    FakeOpenAIServer model;
};

} // namespace quillmot::test
