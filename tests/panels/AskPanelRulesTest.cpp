// The Ask panel's rules: submitting, dictation joining the typed text, the clock, the selected-text
// hint, the controls' labels and states, the panel's keys and what an image drop carries.
#include "panels/Ask/AskPanelRules.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::AskPanelRules;

namespace {

// The defaults describe a plain key press, so most rows of the key table name just the key and its
// modifiers.
KeyEvent askRulesKey(quint16 keyCode, ModifierFlags modifiers = {}, KeyEvent::Type type = KeyEvent::Type::keyDown)
{
    KeyEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    return event;
}

} // namespace

TEST(AskPanelRulesTest, Submitting)
{
    using Kind = SubmitDecision::Kind;
    // Two answers are kept for each state because they can differ: canSubmit is the plain yes or
    // no, and the decision also says whether a refusal beeps or stays silent.
    struct Case {
        const char *why;
        QString instruction;
        bool running, recording, voiceStartPending;
        bool canSubmit;
        SubmitDecision decision;
    };
    // A blank text beeps when the panel is idle, whereas a busy panel ignores the key even though
    // "x" could be sent.
    const Case cases[] = {
        { "the trimmed text goes out", QStringLiteral("  Summarize\n"), false, false, false, true,
            { Kind::submit, QStringLiteral("Summarize") } },
        { "a blank instruction beeps", QStringLiteral(" \n\t "), false, false, false, false, { Kind::beep, {} } },
        { "an empty instruction beeps", QString(), false, false, false, false, { Kind::beep, {} } },
        { "nothing while running", QStringLiteral("x"), true, false, false, false, { Kind::ignore, {} } },
        { "nothing while recording", QStringLiteral("x"), false, true, false, false, { Kind::ignore, {} } },
        { "nothing while a voice start is on its way", QStringLiteral("x"), false, false, true, true,
            { Kind::ignore, {} } },
    };
    for (const Case &c : cases) {
        // A pending voice start is not an argument here, so the last row gives true while
        // submitDecision still ignores the request. A caller that looks at canSubmit alone would
        // miss that state.
        EXPECT_EQ(canSubmit(c.instruction, c.running, c.recording), c.canSubmit) << c.why;
        EXPECT_EQ(submitDecision(c.instruction, c.running, c.recording, c.voiceStartPending), c.decision) << c.why;
    }
}

TEST(AskPanelRulesTest, SubmitShortcutFollowsThePanelState)
{
    using enum SubmitKeyAction;
    // The fields stand in the order of submitKeyAction's arguments, with the expected action last.
    struct Case {
        bool recording;
        RuntimeInputMode input;
        bool running, pending;
        SubmitKeyAction action;
    };
    // Recording is decided first and wins even over a run in keyboard input. Next, keyboard input
    // gives submit, also during a run, for which submitDecision answers ignore. Voice input starts
    // a recording only when there is neither a run nor a pending start, so a second press cannot
    // start another.
    const Case cases[] = {
        { true, RuntimeInputMode::voice, false, false, submitRecording },
        { true, RuntimeInputMode::keyboard, true, false, submitRecording },
        { false, RuntimeInputMode::keyboard, true, false, submit },
        { false, RuntimeInputMode::voice, false, false, startVoice },
        { false, RuntimeInputMode::voice, true, false, nothing },
        { false, RuntimeInputMode::voice, false, true, nothing },
    };
    for (const Case &c : cases)
        EXPECT_EQ(submitKeyAction(c.recording, c.input, c.running, c.pending), c.action)
            << c.recording << toString(c.input).toStdString() << c.running << c.pending;
}

TEST(AskPanelRulesTest, DictationJoinsTheTypedTextAfterABlankLine)
{
    struct Case {
        QString current;
        QString dictated;
        // No value means there was nothing to add, which differs from a joined text that happens
        // to equal the old one.
        std::optional<QString> joined;
    };
    // The blank line appears only between two texts: with a blank current text the result is just
    // "Hello", without leading newlines. Blank dictation gives no value, so the caller keeps what
    // it has.
    const Case cases[] = {
        { QStringLiteral("Translate this  \n"), QStringLiteral(" into French. "),
            QStringLiteral("Translate this\n\ninto French.") },
        { QStringLiteral(" \n"), QStringLiteral(" Hello\n"), QStringLiteral("Hello") },
        { QStringLiteral("kept"), QStringLiteral(" \n "), std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(appendedInstruction(c.current, c.dictated), c.joined) << qPrintable(c.current + c.dictated);
}

TEST(AskPanelRulesTest, RecordingClock)
{
    // Fractions are cut, so 75.9 is 1 minute and 15 seconds. The limit on the right does not cap
    // the time on the left: 600 reads 10:00. Negative and NaN input read as zero; NaN has to be
    // caught before any conversion to an integer, which C++ leaves undefined for it.
    const std::pair<double, const char *> cases[] = {
        { 0, "0:00 / 5:00" },
        { 59.99, "0:59 / 5:00" },
        { 75.9, "1:15 / 5:00" },
        { 300, "5:00 / 5:00" },
        { 600, "10:00 / 5:00" },
        { -3, "0:00 / 5:00" },
        { std::nan(""), "0:00 / 5:00" },
    };
    for (const auto &[seconds, line] : cases)
        EXPECT_EQ(recordingClockLine(seconds), QString::fromUtf8(line)) << seconds;
}

TEST(AskPanelRulesTest, SelectedTextHint)
{
    // Exactly the longest text that is shown uncut.
    const QString eighty(80, QLatin1Char('a'));
    // The different last letter lies in the part that is cut, so it must not turn up in the hint.
    const QString eightyOne = eighty + QLatin1Char('b');
    // Nine family emoji (several code points each) and 72 letters: 81 characters on screen.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // Each family is three emoji held together by two joiners, 8 UTF-16 units in a QString, so the
    // whole text has 9 * 8 + 72 = 144 units but 81 visible characters. The cut keeps 79 of those,
    // 9 families and 70 letters; counting units would keep just 7 letters.
    const QString wide = family.repeated(9) + QString(72, QLatin1Char('c'));
    struct Case {
        const char *why;
        AskSelectedTextState state;
        QString preview;
        QString hint;
    };
    // With the ellipsis a cut hint is again 80 characters long: 79 + 1. Trimming comes before
    // counting, and a found selection that is blank falls back to a general sentence instead of an
    // empty hint. Without a found selection the preview is ignored, as the "abc" row shows.
    const Case cases[] = {
        { "80 characters are shown whole", AskSelectedTextState::found(80), eighty, eighty },
        { "81 become 79 and an ellipsis", AskSelectedTextState::found(81), eightyOne,
            QString(79, QLatin1Char('a')) + QStringLiteral("…") },
        { "the selection is trimmed first", AskSelectedTextState::found(3), QStringLiteral("\n  abc \n"),
            QStringLiteral("abc") },
        { "a blank selection", AskSelectedTextState::found(2), QStringLiteral(" \n"),
            QStringLiteral("Selected text will be used as context") },
        { "characters are counted as the user sees them", AskSelectedTextState::found(81), wide,
            family.repeated(9) + QString(70, QLatin1Char('c')) + QStringLiteral("…") },
        { "nothing found", AskSelectedTextState::none(), QStringLiteral("abc"),
            QStringLiteral("Select text before running the helper to include it as context") },
        { "still checking", AskSelectedTextState::checking(), QString(),
            QStringLiteral("Select text before running the helper to include it as context") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectedTextHint(c.state, c.preview), c.hint) << c.why;
    // Keeping one character less than the limit would give -1 here; the result must be the bare
    // ellipsis.
    EXPECT_EQ(selectedTextFoundHint(eightyOne, 0), QStringLiteral("…"));
}

TEST(AskPanelRulesTest, SelectedTextStatesCompareTheirCounts)
{
    EXPECT_EQ(AskSelectedTextState::found(3), AskSelectedTextState::found(3));
    // The count takes part in the comparison, so a selection of another length is a different
    // state.
    EXPECT_NE(AskSelectedTextState::found(3), AskSelectedTextState::found(4));
    // A found selection of no characters is still a result, not the state before any check.
    EXPECT_NE(AskSelectedTextState::found(0), AskSelectedTextState::idle());
    // For a state other than found a stray count is ignored, so none with 7 equals plain none.
    EXPECT_EQ(AskSelectedTextState::none(), (AskSelectedTextState { AskSelectedTextState::Kind::none, 7 }));
}

TEST(AskPanelRulesTest, Controls)
{
    struct Case {
        bool running, recording;
        QString instruction;
        const char *submitLabel;
        bool submitEnabled;
        const char *compactLabel;
        bool compactEnabled;
    };
    // The full button works when nothing runs and there is either a recording or text that is not
    // blank, hence the enabled row with an empty instruction. The compact button has no typed text
    // to send, so it needs the recording: "x" alone leaves it off. The labels differ in the last
    // row too: without a recording a run reads "Running" in the full panel but "Sending" in the
    // bar.
    const Case cases[] = {
        { false, false, QStringLiteral("x"), "Send", true, "Send", false },
        { false, false, QStringLiteral(" "), "Send", false, "Send", false },
        { false, true, QString(), "Send", true, "Send", true },
        { true, true, QString(), "Sending", false, "Sending", false },
        { true, false, QStringLiteral("x"), "Running", false, "Sending", false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(submitLabel(c.running, c.recording), QString::fromUtf8(c.submitLabel));
        EXPECT_EQ(submitEnabled(c.instruction, c.running, c.recording), c.submitEnabled)
            << c.running << c.recording << qPrintable(c.instruction);
        EXPECT_EQ(compactSendLabel(c.running), QString::fromUtf8(c.compactLabel));
        EXPECT_EQ(compactSendEnabled(c.running, c.recording), c.compactEnabled) << c.running << c.recording;
    }

    using Mode = AskCaptureInstructionMode;
    // The flag, the Ask mode and voice input are all required; each of the next three lines
    // changes one of them and loses the bar.
    EXPECT_TRUE(showsCompactLayout(true, Mode::ask, RuntimeInputMode::voice));
    EXPECT_FALSE(showsCompactLayout(true, Mode::ask, RuntimeInputMode::keyboard));
    EXPECT_FALSE(showsCompactLayout(true, Mode::capture, RuntimeInputMode::voice));
    EXPECT_FALSE(showsCompactLayout(false, Mode::ask, RuntimeInputMode::voice));
    // The toggle is on just for this combination, and each line below changes a single argument to
    // show that it is enough to turn it off.
    EXPECT_TRUE(compactToggleEnabled(false, RuntimeInputMode::voice, false));
    EXPECT_FALSE(compactToggleEnabled(true, RuntimeInputMode::voice, false));
    EXPECT_FALSE(compactToggleEnabled(false, RuntimeInputMode::keyboard, false));
    EXPECT_FALSE(compactToggleEnabled(false, RuntimeInputMode::voice, true));
}

TEST(AskPanelRulesTest, KeyTable)
{
    // Code 0 is an ordinary letter here, so a zero code must not be read as "no key".
    constexpr quint16 escape = 53, returnKey = 36, enter = 76, k = 40, m = 46, a = 0;
    // Named so that the last row can reach the helper's third argument, the event type, without
    // adding a modifier.
    const ModifierFlags none;
    const ModifierFlags ctrl = ModifierFlag::control, alt = ModifierFlag::option, super = ModifierFlag::command,
                        shift = ModifierFlag::shift, fn = ModifierFlag::function;
    using enum KeyAction;
    struct Case {
        const char *why;
        KeyEvent event;
        bool compact;
        KeyAction action;
    };
    // For Return and Enter, Shift is looked at first and leaves the key to the editor even with
    // Ctrl; after that, no modifier or Ctrl submits, while Alt, Super or Fn alone passes the key
    // on. The letter shortcuts need Ctrl and reject Alt or Super, but Ctrl+K tolerates Shift. The
    // compact flag changes the answer for Escape but not for Return.
    const Case cases[] = {
        { "Escape closes the full panel", askRulesKey(escape), false, close },
        { "Escape in the compact bar is the application's", askRulesKey(escape), true, passOn },
        { "Return submits", askRulesKey(returnKey), false, submit },
        { "keypad Enter submits", askRulesKey(enter), false, submit },
        { "Return submits in the compact bar too", askRulesKey(returnKey), true, submit },
        { "Ctrl+Return submits", askRulesKey(returnKey, ctrl), false, submit },
        { "Ctrl+Alt+Return submits (Ctrl is held)", askRulesKey(returnKey, ctrl | alt), false, submit },
        { "Shift+Return is a line break", askRulesKey(returnKey, shift), false, passOn },
        { "Ctrl+Shift+Return is a line break", askRulesKey(enter, ctrl | shift), false, passOn },
        { "Alt+Return is left alone", askRulesKey(returnKey, alt), false, passOn },
        { "Super+Return is left alone", askRulesKey(returnKey, super), false, passOn },
        { "Fn+Return is left alone", askRulesKey(returnKey, fn), false, passOn },
        { "Ctrl+K switches the input mode", askRulesKey(k, ctrl), false, toggleInputMode },
        { "Ctrl+Shift+K too", askRulesKey(k, ctrl | shift), true, toggleInputMode },
        { "a bare K is typed", askRulesKey(k), false, passOn },
        { "Super+K is not the panel's", askRulesKey(k, super), false, passOn },
        { "Ctrl+Alt+K is not the panel's", askRulesKey(k, ctrl | alt), false, passOn },
        { "Ctrl+M switches to voice", askRulesKey(m, ctrl), false, switchToVoiceInput },
        { "Ctrl+Super+M is not the panel's", askRulesKey(m, ctrl | super), false, passOn },
        { "other keys are typed", askRulesKey(a, ctrl), false, passOn },
        { "a key going up does nothing", askRulesKey(returnKey, none, KeyEvent::Type::keyUp), false, passOn },
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyAction(c.event, c.compact), c.action) << c.why;
}

TEST(AskPanelRulesTest, DropTakesTheFirstLocalFile)
{
    // QUrl parses the text as given, so a row can hold a web address, a host or an escape exactly
    // as a drag would deliver it.
    const auto url = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
    struct Case {
        const char *why;
        QList<QUrl> urls;
        QString text;
        // No value means the drop is refused; an accepted one carries a decoded local path, not a
        // URL.
        std::optional<QString> path;
    };
    // The scheme alone does not settle it, since QUrl calls every file URL local, even one that
    // names a server, so the host counts as well: empty or localhost. In the text form a leading #
    // marks a comment, and this is judged on the raw line: "%23" becomes # only afterwards, which
    // gives "/tmp/a#b.png". Lines end in CRLF and may have spaces around them. A refused entry
    // does not end the search, so the second URL is still found after a web address.
    const Case cases[] = {
        { "a file URL", { url("file:///home/u/shot.png") }, {}, QStringLiteral("/home/u/shot.png") },
        { "the first of two files", { url("file:///a.png"), url("file:///b.png") }, {}, QStringLiteral("/a.png") },
        { "a web URL is skipped for a later file", { url("https://example.com/a.png"), url("file:///b.png") }, {},
            QStringLiteral("/b.png") },
        { "a web URL alone is refused", { url("https://example.com/a.png") }, {}, std::nullopt },
        { "a file on another host is refused", { url("file://server/share/a.png") }, {}, std::nullopt },
        { "localhost is this machine", { url("file://localhost/tmp/a.png") }, {}, QStringLiteral("/tmp/a.png") },
        { "escapes are decoded", { url("file:///tmp/my%20shot.png") }, {}, QStringLiteral("/tmp/my shot.png") },
        { "a URI list as text, comments and blanks skipped", {},
            QStringLiteral("# dragged\r\n\r\n  file:///tmp/a%23b.png  \r\nfile:///tmp/c.png\r\n"),
            QStringLiteral("/tmp/a#b.png") },
        { "the URLs come before the text", { url("file:///first.png") }, QStringLiteral("file:///second.png"),
            QStringLiteral("/first.png") },
        { "a plain path or word is no URL", {}, QStringLiteral("shot.png\nhello world"), std::nullopt },
        { "nothing dropped", {}, {}, std::nullopt },
    };
    // Both sources go in together, because the function itself puts the URL list before the text.
    for (const Case &c : cases)
        EXPECT_EQ(droppedImageFilePath(c.urls, c.text), c.path) << c.why;
}
