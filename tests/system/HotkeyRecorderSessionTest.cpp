/*
 * Feeds made-up key and mouse events through a fake monitor to hotkey recording sessions and
 * checks what each session reports to its host and leaves behind. Key rules are first tried on
 * their own through the static capture(), then whole recordings run from begin() to a key, a
 * click, a stop or destruction. The shield and the focus coordinator are process-wide singletons
 * shared by the sessions, so the tests check that the depth returns to 0 and that no active
 * recorder remains. The last test runs one fixed script against each set of field options and
 * compares the outcome with a table.
 */
#include "system/HotkeyRecorderSession.h"

#include "support/platform/FakeKeyEventMonitor.h"
#include "system/HotkeyCaptureShield.h"
#include "system/HotkeyRecorderFocusCoordinator.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quillmot;
using namespace quillmot::test;

namespace {

constexpr quint16 keyA = 0;
constexpr quint16 escape = 53;

KeyEvent keyDown(quint16 code, ModifierFlags modifiers = {})
{
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = modifiers;
    return event;
}

// One field's recorder with everything it tells its host written down.
struct Field {
    // The callbacks capture this, so a Field has to stay where it was built; moving it would leave
    // the session calling into the old object. The answer is read when a key arrives, so a test
    // may set it after construction.
    explicit Field(FakeKeyEventMonitor &keys)
    {
        HotkeyRecorderSession::Callbacks callbacks;
        callbacks.onChange = [this](const RecordedShortcut &shortcut) {
            changes << shortcut;
            return answer;
        };
        callbacks.onIssue = [this](const ShortcutRecordingIssue &issue) { issues << issue.title(); };
        callbacks.onRecorderExit = [this] { ++exits; };
        callbacks.beep = [this] { ++beeps; };
        session = std::make_unique<HotkeyRecorderSession>(keys, callbacks);
    }

    // Held by pointer so a test can destroy the session with reset() and still read the counters
    // below.
    std::unique_ptr<HotkeyRecorderSession> session;
    // What the host says to an offered shortcut: empty accepts it, an issue refuses it.
    std::optional<ShortcutRecordingIssue> answer;
    QList<RecordedShortcut> changes;
    QStringList issues;
    int exits = 0;
    int beeps = 0;
};

class HotkeyRecorderSessionTest : public ::testing::Test {
protected:
    // The shield outlives each test, so a depth left over from an earlier one would spoil the
    // counts here. A fatal failure in SetUp makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_EQ(HotkeyCaptureShield::instance().depth(), 0); }
    void TearDown() override { EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0); }

    // Shared by the recorders of one test, so one sent event reaches whichever of them are
    // listening. As a fixture member it outlives the sessions local to the test body.
    FakeKeyEventMonitor keys;
};

TEST(HotkeyRecorderCaptureTest, RulesDecideInOrderAndModifiersComeInTheFixedOrder)
{
    using Kind = ShortcutRecordingIssue::Kind;
    const ModifierFlags super(ModifierFlag::command);
    const ModifierFlags ctrlAlt = ModifierFlags(ModifierFlag::control) | ModifierFlag::option;
    struct Case {
        const char *name;
        KeyEvent event;
        std::optional<Kind> refusal;
        // Expected modifiers in stored order; left empty and not compared for refused rows.
        QList<HotkeyModifier> modifiers;
    };
    // Rows differ in one respect at a time. Control is set before option in ctrlAlt, yet option is
    // expected first, so the order comes from capture() and not from the event. The unknown key
    // carries the same ctrlAlt that the first row accepts, so only the key itself can cause that
    // refusal.
    const QList<Case> cases {
        { "Ctrl+Alt+A", keyDown(keyA, ctrlAlt), std::nullopt, { HotkeyModifier::option, HotkeyModifier::control } },
        { "Shift+Super+A (stored Super first)",
            keyDown(keyA, ModifierFlags(ModifierFlag::shift) | ModifierFlag::command), std::nullopt,
            { HotkeyModifier::command, HotkeyModifier::shift } },
        { "Shift+A", keyDown(keyA, ModifierFlag::shift), std::nullopt, { HotkeyModifier::shift } },
        { "Super+A", keyDown(keyA, super), Kind::commandOnlyNotAllowed, {} },
        { "Ctrl+A", keyDown(keyA, ModifierFlag::control), Kind::restrictedShortcut, {} },
        { "A alone (Caps Lock and fn ignored)", keyDown(keyA, ModifierFlag::function), Kind::missingModifier, {} },
        { "a key outside the table", keyDown(KeyEvent::unknownKeyCode, ctrlAlt), Kind::unsupportedKey, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = HotkeyRecorderSession::capture(c.event);
        if (c.refusal) {
            // The alternative is asserted before std::get, which would throw on the wrong one.
            ASSERT_TRUE(std::holds_alternative<ShortcutRecordingIssue>(outcome));
            EXPECT_EQ(std::get<ShortcutRecordingIssue>(outcome).kind(), *c.refusal);
        } else {
            ASSERT_TRUE(std::holds_alternative<RecordedShortcut>(outcome));
            EXPECT_EQ(std::get<RecordedShortcut>(outcome), (RecordedShortcut { QStringLiteral("a"), c.modifiers }));
        }
    }
    EXPECT_EQ(std::get<ShortcutRecordingIssue>(HotkeyRecorderSession::capture(keyDown(keyA, super))).title(),
        QStringLiteral("Super-only shortcuts are not allowed"));
}

TEST_F(HotkeyRecorderSessionTest, ARefusedKeyKeepsRecordingAndAnAcceptedOneEndsIt)
{
    Field field(keys);
    field.session->begin();
    EXPECT_TRUE(field.session->isRecording());
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 1);

    // Super+A breaks a key rule, so it never reaches onChange: the issue and the beep are reported
    // and the session goes on listening for another key.
    EXPECT_TRUE(keys.sendLocal(keyDown(keyA, ModifierFlag::command)));
    EXPECT_TRUE(field.session->isRecording());
    EXPECT_EQ(field.issues, QStringList { QStringLiteral("Super-only shortcuts are not allowed") });
    EXPECT_EQ(field.beeps, 1);
    EXPECT_TRUE(field.changes.isEmpty());

    // A key sent to another application counts the same while recording.
    keys.sendGlobal(keyDown(keyA, ModifierFlags(ModifierFlag::control) | ModifierFlag::option));
    ASSERT_EQ(field.changes.size(), 1);
    EXPECT_EQ(field.changes[0],
        (RecordedShortcut { QStringLiteral("a"), { HotkeyModifier::option, HotkeyModifier::control } }));
    EXPECT_FALSE(field.session->isRecording());
    // The accepted shortcut also clears the issue left by the refused Super+A.
    EXPECT_FALSE(field.session->issue());
    EXPECT_EQ(field.exits, 1);
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    // One sum covers the three kinds of monitor: a recording that has ended must leave none of
    // them installed.
    EXPECT_EQ(keys.localMonitorCount() + keys.globalMonitorCount() + keys.mouseMonitorCount(), 0);
}

TEST_F(HotkeyRecorderSessionTest, TheHostsRefusalIsShownAfterTheRecordingEnds)
{
    Field field(keys);
    field.answer
        = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("This shortcut"), QStringLiteral("Translate"));
    field.session->begin();
    // Shift+A passes the key rules, so it is offered to onChange and the refusal comes from the
    // host. Unlike a key-rule refusal, this one ends the recording.
    keys.sendLocal(keyDown(keyA, ModifierFlag::shift));
    EXPECT_FALSE(field.session->isRecording());
    EXPECT_EQ(field.session->issue(), field.answer);
    EXPECT_EQ(field.issues, QStringList { QStringLiteral("This shortcut is already used by Translate") });
    EXPECT_EQ(field.beeps, 0);

    // It stays until the next recording begins.
    field.session->begin();
    EXPECT_FALSE(field.session->issue());
    field.session->stop();
}

TEST_F(HotkeyRecorderSessionTest, EscapeAClickOrLeavingTheAppEndsWithoutWritingAnything)
{
    struct Case {
        const char *name;
        std::function<void(FakeKeyEventMonitor &, HotkeyRecorderSession &)> end;
    };
    const QList<Case> cases {
        { "Escape",
            [](FakeKeyEventMonitor &k, HotkeyRecorderSession &) { EXPECT_TRUE(k.sendLocal(keyDown(escape))); } },
        { "Ctrl+Escape elsewhere",
            [](FakeKeyEventMonitor &k, HotkeyRecorderSession &) {
                // Escape cancels even with a modifier held and when the key went to another
                // application.
                k.sendGlobal(keyDown(escape, ModifierFlag::control));
            } },
        { "a click", [](FakeKeyEventMonitor &k, HotkeyRecorderSession &) { k.sendLocalMouseDown(QPoint(5, 5)); } },
        { "another application in front",
            [](FakeKeyEventMonitor &, HotkeyRecorderSession &s) { s.applicationDidResignActive(); } },
        { "the field goes away", [](FakeKeyEventMonitor &, HotkeyRecorderSession &) {} },
    };
    // Each row gets a new Field, so exits counts that row's ending alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Field field(keys);
        field.session->begin();
        c.end(keys, *field.session);
        // The row's own function receives only a reference and cannot destroy the session, so this
        // step is picked by name. The text here and in the table must stay the same.
        if (QByteArray(c.name) == "the field goes away")
            field.session.reset();
        EXPECT_TRUE(field.changes.isEmpty());
        EXPECT_EQ(field.exits, 1);
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
        EXPECT_EQ(HotkeyRecorderFocusCoordinator::instance().activeRecorderID(), std::nullopt);
        // Ending again changes nothing.
        if (field.session)
            field.session->stop();
        // A second stop() must not report another exit or lower the shield again. The row that
        // destroyed its session has nothing left to stop.
        EXPECT_EQ(field.exits, 1);
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    }
}

TEST_F(HotkeyRecorderSessionTest, ASecondRecorderStopsTheFirstAndTheShieldCountsOne)
{
    Field first(keys);
    Field second(keys);
    first.session->begin();
    second.session->begin();

    EXPECT_FALSE(first.session->isRecording());
    EXPECT_TRUE(second.session->isRecording());
    // The first recorder is ended by the second one's begin(), and its host is told just as for
    // any other ending. Its hold on the shield goes too, so the depth is 1 and not 2.
    EXPECT_EQ(first.exits, 1);
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 1);
    EXPECT_EQ(HotkeyRecorderFocusCoordinator::instance().activeRecorderID(), second.session->recorderID());
    EXPECT_EQ(keys.localMonitorCount(), 1);

    second.session->stop();
    EXPECT_EQ(second.exits, 1);
    EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    EXPECT_EQ(HotkeyRecorderFocusCoordinator::instance().activeRecorderID(), std::nullopt);
}

} // namespace

namespace {

// What a field with the given options does in each situation where the fields differ.
struct FieldBehaviour {
    // When false, the session is expected to be still recording after
    // applicationDidResignActive().
    bool endsWhenApplicationResigns;
    bool secondFieldStopsIt;
    // Whether a collision posted on the shield ends the recording and is reported as an issue.
    bool collisionStopsIt;
    int writesOnRefusedChange; // the field's own value took a combination the host refused
    // Beeps when the key itself is refused, before the host is asked.
    int beepsOnKeyRule;
    // Beeps when onChange returns an issue.
    int beepsOnHostRefusal;
    bool acceptsPlainK; // K without any modifier
    bool acceptsSuperK; // Super alone
};

} // namespace

TEST_F(HotkeyRecorderSessionTest, EachFieldsOptionsDecideWhereTheFieldsDiffer)
{
    constexpr quint16 keyK = 40;
    struct Case {
        const char *name;
        HotkeyRecorderOptions options;
        FieldBehaviour expected;
    };
    // The values follow the member order of FieldBehaviour. The three helper rows differ only in
    // the modifier rule: required refuses both plain K and Super+K, optional accepts plain K, and
    // none accepts both.
    const QList<Case> cases {
        { "settings field", HotkeyRecorderOptions::settingsField(), { true, true, false, 1, 1, 0, false, false } },
        { "helper field", HotkeyRecorderOptions::helperField(HotkeyModifierRule::required),
            { false, false, true, 0, 0, 0, false, false } },
        { "a voice helper's field", HotkeyRecorderOptions::helperField(HotkeyModifierRule::optional),
            { false, false, true, 0, 0, 0, true, false } },
        { "a hold field", HotkeyRecorderOptions::helperField(HotkeyModifierRule::none),
            { false, false, true, 0, 0, 0, true, true } },
        { "Ask field", HotkeyRecorderOptions::askField(), { false, false, false, 0, 1, 1, false, false } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FieldBehaviour &expected = c.expected;
        int writes = 0;
        int beeps = 0;
        QStringList issues;
        std::optional<ShortcutRecordingIssue> answer;
        HotkeyRecorderSession::Callbacks callbacks;
        // The callbacks refer to the locals above, which are declared before the session and so
        // are destroyed after it. Changing answer later in the row changes what the host replies.
        callbacks.onChange = [&](const RecordedShortcut &) { return answer; };
        callbacks.write = [&](const RecordedShortcut &) { ++writes; };
        callbacks.onIssue = [&](const ShortcutRecordingIssue &issue) { issues << issue.title(); };
        callbacks.beep = [&] { ++beeps; };
        HotkeyRecorderSession session(keys, callbacks, c.options);
        // This one has no callbacks at all, yet it is begun and ended below, so a session has to
        // work with callbacks left unset.
        HotkeyRecorderSession other(keys, {}, c.options);

        session.begin();
        session.applicationDidResignActive();
        EXPECT_EQ(session.isRecording(), !expected.endsWhenApplicationResigns);

        // Fields that kept recording through the resignation are begun a second time here. The
        // later depth check also shows that this does not raise the shield twice.
        session.begin();
        other.begin();
        EXPECT_EQ(session.isRecording(), !expected.secondFieldStopsIt);
        // A click in the second field ends the first whatever the options.
        keys.sendLocalMouseDown(QPoint(1, 1));
        EXPECT_FALSE(session.isRecording());
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);

        session.begin();
        HotkeyCaptureShield::instance().postCollision({ QStringLiteral("Translate"), QStringLiteral("Super+Shift+K") });
        EXPECT_EQ(session.isRecording(), !expected.collisionStopsIt);
        if (expected.collisionStopsIt)
            EXPECT_EQ(issues.value(0), QStringLiteral("Super+Shift+K is already used by Translate"));
        else
            EXPECT_TRUE(issues.isEmpty());

        // Drops the collision message, so that the next comparison sees the key's issue alone.
        issues.clear();
        beeps = 0;
        session.begin();
        keys.sendLocal(keyDown(KeyEvent::unknownKeyCode, ModifierFlag::shift));
        EXPECT_EQ(issues, QStringList { QStringLiteral("This key is not supported yet") });
        EXPECT_EQ(beeps, expected.beepsOnKeyRule);

        beeps = 0;
        answer = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("Shift+K"), QStringLiteral("Fix Grammar"));
        // Sent without a new begin(): the unsupported key above must have left the session
        // recording. Shift+K passes the key rule in each row, so the host's answer decides.
        keys.sendLocal(keyDown(keyK, ModifierFlag::shift));
        EXPECT_FALSE(session.isRecording());
        // No earlier key in this row was accepted, so the count belongs to this refused change.
        // The settings field expects 1: its value is written although the host said no.
        EXPECT_EQ(writes, expected.writesOnRefusedChange);
        EXPECT_EQ(beeps, expected.beepsOnHostRefusal);
        EXPECT_EQ(session.issue(), answer);

        // The host accepts from here on, so only the modifier rule can refuse the next two keys.
        answer.reset();
        for (const auto &[modifiers, accepted] : { std::pair { ModifierFlags(), expected.acceptsPlainK },
                 std::pair { ModifierFlags(ModifierFlag::command), expected.acceptsSuperK } }) {
            session.begin();
            keys.sendLocal(keyDown(keyK, modifiers));
            // An accepted key ends the recording and a refused one leaves it running, so
            // isRecording() is the opposite of accepted.
            EXPECT_EQ(session.isRecording(), !accepted) << int(modifiers);
            session.stop();
        }
        EXPECT_EQ(HotkeyCaptureShield::instance().depth(), 0);
    }
}
