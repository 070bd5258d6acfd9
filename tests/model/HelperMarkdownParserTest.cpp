/*
 * Tests how a helper is read from and written to text made of a header of "key: value" lines
 * between two "---" lines, followed by the prompt. Tables of cases drive parse from text to
 * fields, parseHotkey on its own, and the two exception types for refused text. The writing tests
 * pin the exact text of serialize, and the remaining ones feed that text back into parse to show
 * that a save and a reload lose nothing. Text without an id line gets a new id at each parse, so
 * whole helpers are compared only after the ids are made equal.
 */
#include "model/HelperMarkdownParser.h"
#include "model/ConfigError.h"
#include "support/TestPaths.h"
#include "triggers/HotKeyError.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>

using namespace quillmot;

namespace {

using Mod = HotkeyModifier;
using Mode = Helper::HotkeyMode;
using Source = Helper::Source;

// Two helpers compared in every field but the two a file never carries: the id (fresh at each
// read) and the storage file name (set by the loader).
void expectSameHelper(Helper actual, const Helper &expected)
{
    // The parameter is a copy, so levelling these two members leaves the caller's helper alone,
    // and the comparison below still covers whatever else operator== looks at.
    actual.id = expected.id;
    actual.storageFileName = expected.storageFileName;
    EXPECT_EQ(actual, expected) << "name " << actual.name.toStdString() << " / " << expected.name.toStdString()
                                << "\nprompt " << actual.prompt.toStdString() << " / " << expected.prompt.toStdString();
}

// One row of the table below: the text, the name to use if the text gives none, and the helper
// that must come out.
struct ParseCase {
    const char *label;
    const char *text;
    const char *fallbackName;
    // A row names just the fields it cares about. The others keep their defaults and are compared
    // too, so { .name = "notes" } also demands that nothing else was set.
    Helper::Fields expected;
};

// Several rows pin a limit or an order of precedence. In the fallback name "fix-grammar_v2" both
// the hyphen and the underscore become blanks. 9223372036854775808 is one more than a qint64 can
// hold and gives 0 instead of being clamped, while the same digits with a minus sign are exactly
// the smallest value and are kept. In hold mode a holdKey line, even an empty one, makes the older
// hotkey line count for nothing, but a pressHotkey line does not, since it belongs to the other
// mode.
const ParseCase parseCases[] = {
    { "no front matter: the whole text is the prompt, the name comes from the file name",
        "\n  Rewrite this politely.\nThanks.  \n\n", "fix-grammar_v2",
        { .name = "fix grammar v2", .prompt = "Rewrite this politely.\nThanks." } },
    { "empty file", "", "notes", { .name = "notes" } },
    { "'--- ' with a blank is no delimiter: every line is prompt", "--- \nname: X\n---\nBody", "plain",
        { .name = "plain", .prompt = "--- \nname: X\n---\nBody" } },
    { "a '---' line inside the prompt stays in the prompt", "---\nname: Lines\n---\nAbove\n---\nBelow\n", "f",
        { .name = "Lines", .prompt = "Above\n---\nBelow" } },
    { "Windows line ends read the same", "---\r\nname: Crlf\r\norder: 2\r\n---\r\nOne\r\nTwo\r\n", "f",
        { .name = "Crlf", .prompt = "One\nTwo", .order = 2 } },
    { "the value runs from the first colon; keys ignore letter case", "---\nName: Fix: Grammar\nSOURCE: voice\n---\n",
        "f", { .name = "Fix: Grammar", .source = Source::voice } },
    { "an empty name falls back to the file name; the later of two lines wins",
        "---\nname: First\nNAME:\nsymbolName:\n---\n", "from-file", { .name = "from file" } },
    { "source and kind values are exact: Voice and builtin are not known", "---\nsource: Voice\nkind: builtin\n---\n",
        "f", { .name = "f", .source = Source::selectedText, .kind = Helper::Kind::custom } },
    { "the legacy source 'ask' is the assistant; builtIn is read", "---\nsource: ask\nkind: builtIn\n---\n", "f",
        { .name = "f", .source = Source::assistant, .kind = Helper::Kind::builtIn } },
    { "HOLD is not a mode: press", "---\nhotkeyMode: HOLD\n---\n", "f", { .name = "f", .hotkeyMode = Mode::press } },
    { "order 3.5 gives 0", "---\norder: 3.5\n---\n", "f", { .name = "f", .order = 0 } },
    { "order +7 gives 7", "---\norder: +7\n---\n", "f", { .name = "f", .order = 7 } },
    { "order -2 gives -2", "---\norder: -2\n---\n", "f", { .name = "f", .order = -2 } },
    { "order beyond the 64-bit range gives 0", "---\norder: 9223372036854775808\n---\n", "f",
        { .name = "f", .order = 0 } },
    { "order at the bottom of the range", "---\norder: -9223372036854775808\n---\n", "f",
        { .name = "f", .order = std::numeric_limits<qint64>::min() } },
    { "order of a sign alone, or with blanks inside, gives 0", "---\norder: - 4\n---\n", "f",
        { .name = "f", .order = 0 } },
    { "every field read", R"(---
name: Reply Kindly
source: selectedText
workflow: dictate
kind: builtIn
hotkeyMode: press
order: 4
symbolName: text.bubble
accent: sage
outputMode: popupWindow
universal: true
pressHotkey: Cmd + Shift + K
askLastInputMode: keyboard
askLastCompactView: false
id: not-a-uuid
prompt: ignored
---
Reply kindly.)",
        "f",
        { .name = "Reply Kindly",
            .prompt = "Reply kindly.",
            .kind = Helper::Kind::builtIn,
            .pressKey = "k",
            .pressModifiers = { Mod::command, Mod::shift },
            .order = 4,
            .symbolName = "text.bubble",
            .accent = Helper::Accent::sage,
            .outputMode = Helper::OutputMode::popupWindow,
            .isUniversal = true,
            .askLastInputMode = RuntimeInputMode::keyboard,
            .askLastCompactView = false } },
    { "values outside their sets fall back; an unknown output mode never pastes",
        "---\naccent: Blue\noutputMode: paste\nuniversal: TRUE\n"
        "askLastInputMode: Voice\naskLastCompactView: yes\n---\n",
        "My universal fixer",
        { .name = "My universal fixer",
            .accent = Helper::Accent::blue,
            .outputMode = Helper::OutputMode::popupWindow } },
    { "an empty output mode is the default", "---\noutputMode:\n---\n", "f",
        { .name = "f", .outputMode = Helper::OutputMode::automatic } },
    { "an explicit false wins over the name", "---\nname: Universal Fixer\nuniversal: false\n---\n", "f",
        { .name = "Universal Fixer", .isUniversal = false } },
    { "press shortcut ctl-alt-k", "---\npressHotkey: ctl-alt-k\n---\n", "f",
        { .name = "f", .pressKey = "k", .pressModifiers = { Mod::control, Mod::option } } },
    { "press shortcut k alone: a key without modifiers", "---\npressHotkey: k\n---\n", "f",
        { .name = "f", .pressKey = "k" } },
    { "press shortcut cmd alone is the key cmd", "---\npressHotkey: cmd\n---\n", "f",
        { .name = "f", .pressKey = "cmd" } },
    { "Super is the command modifier", "---\npressHotkey: super+shift+7\n---\n", "f",
        { .name = "f", .pressKey = "7", .pressModifiers = { Mod::command, Mod::shift } } },
    { "a legacy shortcut line alone: the press key falls back to it", "---\nhotkey: cmd+shift+k\n---\n", "f",
        { .name = "f", .key = "k", .modifiers = { Mod::command, Mod::shift } } },
    { "the mode's own line (even empty) drops the legacy shortcut",
        "---\nhotkeyMode: hold\nholdKey:\nhotkey: fn\n---\n", "f", { .name = "f", .hotkeyMode = Mode::hold } },
    { "a press line does not drop the legacy shortcut in hold mode",
        "---\nhotkeyMode: hold\npressHotkey: cmd+j\n"
        "hotkey: fn\n---\n",
        "f",
        { .name = "f", .key = "fn", .hotkeyMode = Mode::hold, .pressKey = "j", .pressModifiers = { Mod::command } } },
    { "hold key trimmed and lower-cased", "---\nhotkeyMode: hold\nholdKey:  Right_Control \n---\n", "f",
        { .name = "f", .hotkeyMode = Mode::hold, .holdKey = "right_control" } },
};

} // namespace

TEST(HelperMarkdownParserTest, ParsesFilesAsWritten)
{
    for (const ParseCase &testCase : parseCases) {
        // The comparison sits in a shared function, so a failure there would report the same line
        // for each row; the label tells which row it was.
        SCOPED_TRACE(testCase.label);
        Helper::Fields fields = testCase.expected;
        expectSameHelper(
            HelperMarkdownParser::parse(QString::fromUtf8(testCase.text), QString::fromUtf8(testCase.fallbackName)),
            Helper(fields));
    }
}

TEST(HelperMarkdownParserTest, IdLineKeepsTheIdentityAndEveryOtherReadGetsAFreshOne)
{
    // The id is written without braces, and reading it must give back the same value and not a new
    // one.
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c1a52-6c2b-4a53-9b0e-8b9a0b6f1c2d"));
    EXPECT_EQ(HelperMarkdownParser::parse(
                  QStringLiteral("---\nid: ") + id.toString(QUuid::WithoutBraces) + QStringLiteral("\n---\n"),
                  QStringLiteral("f"))
                  .id,
        id);
    // Equal text and an equal fallback name must still give two ids. The parser has no memory of
    // earlier reads; carrying an id over to the next read is the work of keepHelperIdentities,
    // which goes by the storage file name.
    const Helper first = HelperMarkdownParser::parse(QStringLiteral("Body"), QStringLiteral("f"));
    const Helper second = HelperMarkdownParser::parse(QStringLiteral("Body"), QStringLiteral("f"));
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
}

TEST(HelperMarkdownParserTest, ParsesShortcutTexts)
{
    // The expected split of one shortcut text. A missing key is std::nullopt, which is distinct
    // from an empty string.
    struct Case {
        const char *text;
        std::optional<QString> key;
        QList<HotkeyModifier> modifiers;
    };
    // Plus signs, hyphens, blanks and tabs all separate names, in runs of any mix. The last name
    // is the key and those before it are modifiers, so "option\t+\tcontrol  7" gives option and
    // control with the key 7, and "cmd" alone is a key. Modifiers keep the order and the repeats
    // of the text: "cmd+command+k" holds command twice. "  + - " has separators but no name, so
    // there is no key.
    const Case cases[] = {
        { "Cmd + Shift + K", "k", { Mod::command, Mod::shift } },
        { "ctl-alt-k", "k", { Mod::control, Mod::option } },
        { "k", "k", {} },
        { "cmd", "cmd", {} },
        { "", std::nullopt, {} },
        { "  + - ", std::nullopt, {} },
        { "option\t+\tcontrol  7", "7", { Mod::option, Mod::control } },
        { "cmd+command+k", "k", { Mod::command, Mod::command } },
        { "opt+OPTION+right_option", "right_option", { Mod::option, Mod::option } },
        { "Super+Ctrl+Shift+A", "a", { Mod::command, Mod::control, Mod::shift } },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // Called directly here, without a header around the text, so that the key and the
        // modifiers can be checked apart from the mode rules of parse.
        const HelperMarkdownParser::Hotkey hotkey = HelperMarkdownParser::parseHotkey(QString::fromUtf8(testCase.text));
        EXPECT_EQ(hotkey.key, testCase.key);
        EXPECT_EQ(hotkey.modifiers, testCase.modifiers);
    }
}

TEST(HelperMarkdownParserTest, RefusesFilesItCannotRead)
{
    // One refused text with its full message, which is compared word for word.
    struct Case {
        const char *text;
        const char *message;
        bool hotKeyError; // HotKeyError rather than ConfigError
    };
    // The place of a bad name decides the exception: "hyper" before the last name is an unknown
    // modifier and gives a ConfigError, while "f13" in last place is an unknown key and gives a
    // HotKeyError. Names appear in the messages in lower case, as "Space" shows. A lone "---"
    // already opens a header and so needs a closing line. In the last row the holdKey line
    // outranks the older hotkey line, yet that line is still checked and its bad key refuses the
    // whole text.
    const Case cases[] = {
        { "---\nname: Open\nBody", "Invalid helper markdown file: Missing closing front matter separator", false },
        { "---", "Invalid helper markdown file: Missing closing front matter separator", false },
        { "---\npressHotkey: cmd+hyper+k\n---\n", "Invalid helper markdown file: Unsupported hotkey modifier: hyper",
            false },
        { "---\npressHotkey: cmd+f13\n---\n", "Unsupported hotkey key: f13", true },
        { "---\npressHotkey: Cmd+Space\n---\n", "Unsupported hotkey key: space", true },
        { "---\nhotkey: meta+k\n---\n", "Invalid helper markdown file: Unsupported hotkey modifier: meta", false },
        { "---\nhotkeyMode: hold\nholdKey: fn\nhotkey: cmd+F13\n---\n", "Unsupported hotkey key: f13", true },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        try {
            HelperMarkdownParser::parse(QString::fromUtf8(testCase.text), QStringLiteral("f"));
            // Reached only when parse returns; without it, text that is wrongly accepted would
            // pass the test unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const HotKeyError &error) {
            // Both exception types are caught, so the type itself has to be checked against the
            // row; the other handler does the same the other way round.
            EXPECT_TRUE(testCase.hotKeyError);
            EXPECT_EQ(error.kind(), HotKeyError::Kind::unsupportedKey);
            EXPECT_EQ(error.message(), QString::fromUtf8(testCase.message));
        } catch (const ConfigError &error) {
            EXPECT_FALSE(testCase.hotKeyError);
            EXPECT_EQ(error.kind(), ConfigError::Kind::invalidHelperFile);
            EXPECT_EQ(error.message(), QString::fromUtf8(testCase.message));
        }
    }
}

TEST(HelperMarkdownParserTest, WritesTheFileFormat)
{
    // The prompt has blanks and line feeds at both ends and an empty line in the middle. The
    // written text must lose the former and keep the latter.
    const Helper helper({
        .name = "Fix Grammar",
        .prompt = "  Correct the text.\n\nKeep its tone.  \n",
        .kind = Helper::Kind::builtIn,
        .pressKey = "g",
        .pressModifiers = { Mod::command, Mod::shift },
        .order = 3,
        .symbolName = "checkmark.seal",
        .outputMode = Helper::OutputMode::autoPaste,
        .askLastInputMode = RuntimeInputMode::voice,
        .askLastCompactView = true,
    });
    // The whole text is compared, so the order of the lines counts as well. Values such as the
    // accent are written even when the helper does not set them, while the header has no universal
    // or holdKey line because this helper needs neither. The shortcut is written with full
    // modifier names and the key last, whatever spelling it was once read from.
    EXPECT_EQ(HelperMarkdownParser::serialize(helper),
        QStringLiteral("---\n"
                       "name: Fix Grammar\n"
                       "source: selectedText\n"
                       "workflow: transform\n"
                       "kind: builtIn\n"
                       "hotkeyMode: press\n"
                       "order: 3\n"
                       "symbolName: checkmark.seal\n"
                       "accent: blue\n"
                       "outputMode: autoPaste\n"
                       "pressHotkey: command + shift + g\n"
                       "askLastInputMode: voice\n"
                       "askLastCompactView: true\n"
                       "---\n"
                       "Correct the text.\n\nKeep its tone."));

    // The counterpart in hold mode: holdKey takes the place of pressHotkey, and the voice source
    // alone turns the workflow line into "dictate". The name does not contain the word
    // "universal", so the flag has to be written out. The two askLast lines are left out because
    // those values are not set.
    const Helper dictation({ .name = "Dictation",
        .source = Source::voice,
        .hotkeyMode = Mode::hold,
        .holdKey = "right_control",
        .isUniversal = true });
    EXPECT_EQ(HelperMarkdownParser::serialize(dictation),
        QStringLiteral("---\nname: Dictation\nsource: voice\nworkflow: dictate\nkind: custom\nhotkeyMode: hold\n"
                       "order: 0\nsymbolName: sparkles\naccent: blue\noutputMode: auto\nuniversal: true\n"
                       "holdKey: right_control\n---\n"))
        << "an empty prompt ends the text with the closing delimiter and one line feed";
}

TEST(HelperMarkdownParserTest, WhatIsWrittenReadsBackTheSame)
{
    // Each helper carries something a round trip could damage: letters outside ASCII, a "---" line
    // inside the prompt, which must not be taken for the end of the header, and the modifier
    // option listed twice, which must come back twice and in place. The last two have no shortcut
    // and must not gain one.
    const Helper helpers[] = {
        Helper({ .name = "Über Café",
            .source = Source::assistant,
            .prompt = "Line one\n---\nLine three",
            .pressKey = "7",
            .pressModifiers = { Mod::option, Mod::control, Mod::option },
            .order = 12,
            .accent = Helper::Accent::stone,
            .askLastInputMode = RuntimeInputMode::keyboard }),
        Helper({ .name = "Talk",
            .source = Source::voice,
            .hotkeyMode = Mode::hold,
            .holdKey = "fn",
            .symbolName = "mic",
            .outputMode = Helper::OutputMode::popupWindow }),
        Helper({ .name = "Universal helper", .prompt = "Do it." }),
        Helper({ .name = "No shortcut", .prompt = "Plain" }),
    };
    for (const Helper &helper : helpers) {
        SCOPED_TRACE(helper.name.toStdString());
        // The fallback name "x" matches none of the helpers, so a name line that got lost in
        // writing would show up as a difference.
        expectSameHelper(
            HelperMarkdownParser::parse(HelperMarkdownParser::serialize(helper), QStringLiteral("x")), helper);
    }
}

// The Super keys of this desktop are accepted wherever the command key is: as a key of a press
// shortcut (as "cmd" is) and as hold keys, which are stored under the command keys' names and
// shown with their Linux titles.
TEST(HelperMarkdownParserTest, SuperNamesReadAsTheCommandKeys)
{
    // One header with what must come of it at three points: the key in memory, the title shown to
    // the user and the line written back.
    struct Case {
        const char *header;
        std::optional<QString> key; // the press key in press mode, the hold key in hold mode
        std::optional<QString> display;
        const char *writtenLine;
    };
    // Both "super" and "left_super" are stored as "command", and only "right_super" keeps its
    // side, as "right_command". The same stored name is shown differently by mode: "COMMAND" as
    // the key of a press shortcut, "Left Super" as a hold key. The first row has a key but no
    // modifier, so there is nothing to display.
    const Case cases[] = {
        { "pressHotkey: super", "command", std::nullopt, "" }, // a key without modifiers, as with "cmd"
        { "pressHotkey: shift + super", "command", "Shift+COMMAND", "pressHotkey: shift + command" },
        { "hotkeyMode: hold\nholdKey: right_super", "right_command", "Right Super", "holdKey: right_command" },
        { "hotkeyMode: hold\nholdKey: Left_Super", "command", "Left Super", "holdKey: command" },
        { "hotkeyMode: hold\nholdKey: super", "command", "Left Super", "holdKey: command" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        const Helper helper = HelperMarkdownParser::parse(
            QStringLiteral("---\n") + QString::fromUtf8(c.header) + QStringLiteral("\n---\nPrompt"), "f");
        // The parser keeps the two keys in separate fields, so the mode decides which one the row
        // is about.
        EXPECT_EQ(helper.hotkeyMode == Mode::hold ? helper.holdKey : helper.pressKey, c.key);
        EXPECT_EQ(helper.hotkeyDisplay(), c.display);
        EXPECT_TRUE(HelperMarkdownParser::serialize(helper).contains(QString::fromUtf8(c.writtenLine)));
    }
}

// Reading turns the carriage returns of line ends into nothing, and writing applies the same
// rule, so a prompt that was read is saved and read back unchanged, however often.
TEST(HelperMarkdownParserTest, LineEndsReadAndWriteTheSame)
{
    // A fixture file and the prompt that must be read from it.
    struct Case {
        const char *fixture;
        QString prompt;
    };
    // Carriage returns go only where they lead up to a line feed. In the last row one stands in
    // the middle of a line and one directly after a line feed; neither ends a line, so both stay
    // in the prompt.
    const Case cases[] = {
        { "helper-cr-cr-lf.md", QStringLiteral("a\nb") },
        { "helper-crlf.md", QStringLiteral("line one\nline two") },
        { "helper-stray-cr.md", QStringLiteral("keep\rthis\n\rand this") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // The line ends under test live in files, and the path is built from the source tree, so
        // the test does not depend on the directory it is started from.
        QFile file(test::testSourcePath(QStringLiteral("tests/model/fixtures/")) + QLatin1String(c.fixture));
        // Opened without QIODevice::Text, because that flag makes Qt translate line ends while
        // reading and the carriage returns would be gone before the parser saw them.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Helper read = HelperMarkdownParser::parse(QString::fromUtf8(file.readAll()), "f");
        EXPECT_EQ(read.prompt, c.prompt);
        const QString saved = HelperMarkdownParser::serialize(read);
        const Helper reread = HelperMarkdownParser::parse(saved, "f");
        EXPECT_EQ(reread.prompt, c.prompt);
        // The second save must equal the first to the last character, so that repeated loading and
        // saving cannot make a file drift.
        EXPECT_EQ(HelperMarkdownParser::serialize(reread), saved);
    }
    // A prompt typed with Windows line ends is saved as it will read back.
    const Helper typed({ .name = "Typed", .prompt = "one\r\ntwo" });
    EXPECT_EQ(HelperMarkdownParser::parse(HelperMarkdownParser::serialize(typed), "f").prompt, QString("one\ntwo"));
}

// A name with a line break must not add header lines: "x\nsource: voice" would otherwise turn
// a text helper into a dictation helper at the next read.
TEST(HelperMarkdownParserTest, LineBreaksInHeaderValuesCannotInjectHeaderLines)
{
    Helper helper({ .name = "x", .prompt = "Body" });
    // The values are assigned after construction, so the breaks stand in the fields as they are
    // when serialize gets them.
    helper.name = QStringLiteral("x\nsource: voice\r\nhotkeyMode: hold");
    helper.symbolName = QStringLiteral("star\npressHotkey: cmd+q");
    const QString text = HelperMarkdownParser::serialize(helper);
    // Each break becomes one blank, and the pair "\r\n" counts as a single break, so there is one
    // blank and not two before "hotkeyMode". The real source line must follow directly after the
    // name.
    EXPECT_TRUE(text.startsWith(QStringLiteral("---\nname: x source: voice hotkeyMode: hold\nsource: selectedText\n")))
        << text.toStdString();

    // A value runs from the first colon to the end of its line, so the text that looks like
    // further header lines comes back as part of the name and the symbol name, and the source,
    // mode and press key stay at what the helper had.
    const Helper read = HelperMarkdownParser::parse(text, QStringLiteral("f"));
    EXPECT_EQ(read.name, QStringLiteral("x source: voice hotkeyMode: hold"));
    EXPECT_EQ(read.source, Source::selectedText);
    EXPECT_EQ(read.hotkeyMode, Mode::press);
    EXPECT_EQ(read.symbolName, QStringLiteral("star pressHotkey: cmd+q"));
    EXPECT_EQ(read.pressKey, std::nullopt);
}

// A hand-written value holding a break that is no line feed (a lone CR, a line separator) reads
// as the writer will write it, so the first save does not change the name.
TEST(HelperMarkdownParserTest, OtherLineBreaksInAHeaderValueReadAsTheyAreWritten)
{
    // The lone carriage return and the line separator U+2028 each turn into a blank inside the
    // name. The two carriage returns after "star" belong to the line end and vanish without
    // leaving a blank behind.
    const Helper read = HelperMarkdownParser::parse(
        QStringLiteral("---\r\nname: Windows\r-notes\u2028draft\r\nsymbolName: star\r\r\n---\nBody"), "f");
    EXPECT_EQ(read.name, QStringLiteral("Windows -notes draft"));
    EXPECT_EQ(read.symbolName, QStringLiteral("star"));
    Helper reread = HelperMarkdownParser::parse(HelperMarkdownParser::serialize(read), "f");
    // The written text has no id line, so the second read drew a new id; with that made equal, the
    // rest must match in full.
    reread.id = read.id;
    EXPECT_EQ(reread, read);
}

// An older file's single shortcut line keeps working in memory; the rewrite must keep it too.
TEST(HelperMarkdownParserTest, ALegacyPressShortcutSurvivesARewrite)
{
    const Helper legacy = HelperMarkdownParser::parse(
        QStringLiteral("---\nname: Old\nhotkey: cmd+shift+k\n---\nBody"), QStringLiteral("old"));
    // The display has to be right before the rewrite, or the comparisons further down would prove
    // nothing, so a failure here ends the test.
    ASSERT_EQ(legacy.hotkeyDisplay(), QStringLiteral("Super+Shift+K"));
    EXPECT_EQ(HelperMarkdownParser::serializePressHotkey(legacy), QStringLiteral("command + shift + k"));

    // After the rewrite the shortcut comes from a pressHotkey line and no longer from the older
    // one, so the test compares what is displayed and the validation signature, not the helpers
    // field by field.
    const Helper rewritten
        = HelperMarkdownParser::parse(HelperMarkdownParser::serialize(legacy), QStringLiteral("old"));
    EXPECT_EQ(rewritten.hotkeyDisplay(), QStringLiteral("Super+Shift+K"));
    EXPECT_EQ(rewritten.hotkeyValidationSignature(), legacy.hotkeyValidationSignature());

    // A hold helper's legacy line is its hold key, not a press shortcut.
    const Helper hold = HelperMarkdownParser::parse(
        QStringLiteral("---\nhotkeyMode: hold\nhotkey: cmd+right_control\n---\n"), QStringLiteral("h"));
    // The older line "cmd+right_control" names a hold key through its last part, right_control.
    // Written as a press shortcut it would change meaning, so nothing is returned here and the key
    // must come back through the holdKey line instead.
    EXPECT_EQ(HelperMarkdownParser::serializePressHotkey(hold), std::nullopt);
    EXPECT_EQ(HelperMarkdownParser::parse(HelperMarkdownParser::serialize(hold), QStringLiteral("h")).holdKey,
        QStringLiteral("right_control"));

    // A press key without any modifier is no usable shortcut and writes no line.
    EXPECT_EQ(HelperMarkdownParser::serializePressHotkey(Helper({ .pressKey = "k" })), std::nullopt);
}

// The name rule makes a helper named "… universal …" universal when the file says nothing; a
// helper the user made non-universal must stay so after a reload.
TEST(HelperMarkdownParserTest, ANonUniversalHelperNamedUniversalStaysNonUniversal)
{
    // The name contains the whole word "universal", so leaving the line out would make the helper
    // universal at the next read. "Universality" further down merely begins with those letters;
    // the name rule does not apply to it, and the line can be left out.
    const Helper helper({ .name = "My universal fixer", .isUniversal = false });
    const QString text = HelperMarkdownParser::serialize(helper);
    // The line feeds on both sides make sure that a complete header line is found and not a piece
    // of some other value.
    EXPECT_TRUE(text.contains(QStringLiteral("\nuniversal: false\n"))) << text.toStdString();
    EXPECT_FALSE(HelperMarkdownParser::parse(text, QStringLiteral("f")).isUniversal);

    // Where the name says nothing, no line is needed.
    EXPECT_FALSE(
        HelperMarkdownParser::serialize(Helper({ .name = "Universality" })).contains(QStringLiteral("universal:")));
}
