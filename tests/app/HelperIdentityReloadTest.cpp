// A helper stays itself when its file is read again (an outside edit of any helper file): its own
// shortcut still stops its recording, its held key's release still finds it through a rebinding
// that waited for the release, and the per-helper debounce keeps one entry per helper.
#include "app/VoiceRunFixture.h"

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 keyCodeD = 2;

// The multi-string arg fills all places in one pass, so a percent sign inside a value is not taken
// for a place. A voice helper gets an empty prompt; any other source gets a fixed instruction.
QByteArray helperFile(const QString &name, const QString &source, const QString &shortcutLines)
{
    return QStringLiteral("---\nname: %1\nsource: %2\nkind: custom\n%3\norder: 0\nsymbolName: mic\naccent: blue\n"
                          "outputMode: autoPaste\n---\n%4\n")
        .arg(name, source, shortcutLines,
            source == QStringLiteral("voice") ? QString() : QStringLiteral("Fix the text."))
        .toUtf8();
}

// Three helper files cover a toggle shortcut, a held key and a press shortcut on selected text.
// The tests reread the folder while one of them is recording or has just been pressed, then look
// the helper up again by name.
class HelperIdentityReloadTest : public VoiceRunFixture {
protected:
    void SetUp() override
    {
        // A delay of zero lets holdKey start the recording without a countdown. Settings and
        // helper files have to be on disk before launch, since the count of three below is what
        // that first load found.
        writeSettings(R"({"askHelperMigrationCompleted": true, "voice": {"holdActivationDelaySeconds": 0}})");
        writeFile(helpersFolder() + QStringLiteral("/voice-note.md"),
            helperFile(QStringLiteral("Voice Note"), QStringLiteral("voice"),
                QStringLiteral("hotkeyMode: press\npressHotkey: option + control + d")));
        writeFile(helpersFolder() + QStringLiteral("/hold-note.md"),
            helperFile(QStringLiteral("Hold Note"), QStringLiteral("voice"),
                QStringLiteral("hotkeyMode: hold\nholdKey: right_control")));
        writeFile(helpersFolder() + QStringLiteral("/fix.md"),
            helperFile(QStringLiteral("Fix"), QStringLiteral("selectedText"),
                QStringLiteral("hotkeyMode: press\npressHotkey: option + control + g")));
        // As a user who finished onboarding, with a text field of another application in front.
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        keyboard.now = [this] { return clock.elapsedMs(); };
        microphones->addInput(QStringLiteral("testmic"), QStringLiteral("Test Microphone"));
        workspace.bringToFront(777, QStringLiteral("Gedit"), 55);
        accessibility.focusTextField(QString());
        defaults.setBoolean(QStringLiteral("Quillmot.Onboarding.CompletedOnce"), true);
        launch();
        clock.advance(5s);
        processEvents();
        ASSERT_EQ(delegate->shell.helpers.size(), 3);
    }

    int reloads() const { return logCount(QStringLiteral("] reloadConfiguration: settingsURL=")); }

    // Another helper file appears in the folder, and the reload it causes runs.
    void addHelperFile(const QString &fileName)
    {
        // Both baselines are taken before the write: the timer count gives waitForFileEvent the
        // state without the file event, and the log goes on growing, so reloads are counted as a
        // difference. A failed ASSERT in here leaves only this function, not the test that called
        // it.
        const int before = clock.pendingTimers();
        const int reloadsBefore = reloads();
        // The new helper has press mode but no pressHotkey, so it takes no shortcut from the three
        // under test.
        writeFile(helpersFolder() + QLatin1Char('/') + fileName,
            helperFile(fileName, QStringLiteral("selectedText"), QStringLiteral("hotkeyMode: press")));
        ASSERT_TRUE(waitForFileEvent(before));
        clock.advance(500ms);
        ASSERT_EQ(reloads(), reloadsBefore + 1);
    }

    void pressD()
    {
        ASSERT_TRUE(hotKeys.send(keyCodeD, altCtrl, HotKeyEventKind::pressed));
        ASSERT_TRUE(hotKeys.send(keyCodeD, altCtrl, HotKeyEventKind::released));
        processEvents();
        processEvents();
    }
    // Down and up are the same flagsChanged event; only the modifier flags, control or none, tell
    // them apart.
    void holdKey(bool down)
    {
        keys.sendGlobal({ KeyEvent::Type::flagsChanged, rightControl,
            down ? ModifierFlags(ModifierFlag::control) : ModifierFlags() });
        processEvents();
    }

    // The reference points into the helper list, so use it at once and copy what must outlast a
    // reload, as the first test does with the id.
    const Helper &helperNamed(const QString &name) const
    {
        for (const Helper &helper : delegate->shell.helpers) {
            if (helper.name == name)
                return helper;
        }
        throw std::runtime_error("no such helper");
    }
    // The finished run of a helper and its text.
    std::optional<RunHistoryEntry> finishedEntryOf(const QString &helperName)
    {
        if (!finish())
            return std::nullopt;
        for (const RunHistoryEntry &candidate : delegate->history.entries()) {
            if (candidate.helperName == helperName)
                return candidate;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(HelperIdentityReloadTest, AToggleHelpersOwnShortcutStopsItsRecordingAfterAReload)
{
    const QUuid id = helperNamed(QStringLiteral("Voice Note")).id;
    pressD();
    ASSERT_TRUE(voiceRuns().recording());
    ASSERT_EQ(voiceRuns().stopMode(), VoiceRecordingStopMode::toggle);
    clock.advance(2s);
    spoke();

    addHelperFile(QStringLiteral("another.md"));
    EXPECT_EQ(helperNamed(QStringLiteral("Voice Note")).id, id);
    ASSERT_TRUE(voiceRuns().recording()) << "a reload leaves the recording alone";

    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Call me.")));
    // The same shortcut now has to mean stop. If the reread helper were taken for another one, the
    // recording would go on and the press would count as a new start.
    pressD();
    EXPECT_EQ(logCount(QStringLiteral("Voice stop requested: helper=Voice Note\n")), 1);
    EXPECT_FALSE(voiceRuns().recording());
    EXPECT_FALSE(log().contains(QStringLiteral("is already running")));
    const auto done = finishedEntryOf(QStringLiteral("Voice Note"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->pipelineState, RunHistoryEntry::PipelineState::completed);
    EXPECT_EQ(done->outputText, QStringLiteral("Call me."));
    EXPECT_EQ(pasteboard.readString(), QStringLiteral("Call me."));
}

TEST_F(HelperIdentityReloadTest, AHeldKeysReleaseFindsItsHelperAfterAReloadThatWaitedForIt)
{
    holdKey(true);
    ASSERT_TRUE(voiceRuns().recording());
    ASSERT_EQ(voiceRuns().stopMode(), VoiceRecordingStopMode::release);
    clock.advance(2s);
    spoke();

    addHelperFile(QStringLiteral("another.md"));
    // Shows that the reload really met the held key; without this line in the log the release
    // below would prove nothing about a rebinding that waited.
    EXPECT_TRUE(
        log().contains(QStringLiteral("hold monitor reconfigure deferred because a hold workflow is active\n")));

    model.enqueue(QStringLiteral("/v1/audio/transcriptions"), FakeReply::transcription(QStringLiteral("Held words.")));
    holdKey(false);
    EXPECT_FALSE(log().contains(QStringLiteral("unresolved binding")));
    EXPECT_EQ(logCount(QStringLiteral("Voice stop requested: helper=Hold Note\n")), 1);
    const auto done = finishedEntryOf(QStringLiteral("Hold Note"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->outputText, QStringLiteral("Held words."));
    EXPECT_FALSE(delegate->triggers.activeHoldHelperID);
}

TEST_F(HelperIdentityReloadTest, TheDebounceKeepsOneEntryPerHelperAndOutlivesAReload)
{
    // Ids renewed by a reload could not hold the size at 3: with old entries kept, the second
    // round would already reach 6. The answers are ignored, as the calls only serve to record a
    // press per helper.
    for (int reload = 0; reload < 4; ++reload) {
        for (const Helper &helper : delegate->shell.helpers)
            delegate->shouldAcceptHotkeyTrigger(helper);
        clock.advance(1s);
        delegate->reloadConfiguration();
        EXPECT_EQ(delegate->triggers.lastHelperHotkeyTriggerAt.size(), 3);
    }

    // A press just before a reload still holds back one just after it.
    ASSERT_TRUE(delegate->shouldAcceptHotkeyTrigger(helperNamed(QStringLiteral("Fix"))));
    // The press above passed with the loop's last press 1 s behind it; the next comes after 300 ms
    // and is refused in spite of the reload. The debounce window therefore ends somewhere between
    // the two.
    delegate->reloadConfiguration();
    clock.advance(300ms);
    EXPECT_FALSE(delegate->shouldAcceptHotkeyTrigger(helperNamed(QStringLiteral("Fix"))));

    // A deleted helper's last press goes with it.
    ASSERT_TRUE(QFile::remove(helpersFolder() + QStringLiteral("/fix.md")));
    delegate->reloadConfiguration();
    EXPECT_EQ(delegate->triggers.lastHelperHotkeyTriggerAt.size(), 2);
}
