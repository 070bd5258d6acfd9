// A helper's Markdown file, as the loader reads it: UTF-8, then the front matter and the prompt.

#include "FuzzSupport.h"
#include "model/ConfigFileOperations.h"
#include "model/HelperFileText.h"
#include "model/HelperMarkdownParser.h"

namespace {

// Which stored fields differ, for the report of a broken round trip.
QStringList differingFields(const quillmot::Helper &a, const quillmot::Helper &b)
{
    QStringList fields;
#define QUILLMOT_COMPARE(field)                                                                                        \
    if (!(a.field == b.field))                                                                                         \
        fields.append(QStringLiteral(#field));
    QUILLMOT_COMPARE(name)
    QUILLMOT_COMPARE(source)
    QUILLMOT_COMPARE(workflow)
    QUILLMOT_COMPARE(prompt)
    QUILLMOT_COMPARE(kind)
    QUILLMOT_COMPARE(key)
    QUILLMOT_COMPARE(modifiers)
    QUILLMOT_COMPARE(hotkeyMode)
    QUILLMOT_COMPARE(pressKey)
    QUILLMOT_COMPARE(pressModifiers)
    QUILLMOT_COMPARE(holdKey)
    QUILLMOT_COMPARE(order)
    QUILLMOT_COMPARE(symbolName)
    QUILLMOT_COMPARE(accent)
    QUILLMOT_COMPARE(outputMode)
    QUILLMOT_COMPARE(isUniversal)
    QUILLMOT_COMPARE(askLastInputMode)
    QUILLMOT_COMPARE(askLastCompactView)
    QUILLMOT_COMPARE(storageFileName)
#undef QUILLMOT_COMPARE
    return fields;
}

quillmot::Helper withoutPressShortcutFields(quillmot::Helper helper)
{
    helper.key.reset();
    helper.modifiers.clear();
    helper.pressKey.reset();
    helper.pressModifiers.clear();
    return helper;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QString fallbackName = QStringLiteral("fuzzed-helper");
    Helper read;
    try {
        read = HelperMarkdownParser::parse(configfiles::decodeUtf8(fuzz::bytes(data, size)), fallbackName);
    } catch (const Error &error) {
        fuzz::checkRefusal(error);
        return 0;
    }

    // A save followed by a load gives the same helper: nothing the user wrote changes on the way.
    const QByteArray written = HelperMarkdownParser::serialize(read).toUtf8();
    Helper reread;
    try {
        reread = HelperMarkdownParser::parse(configfiles::decodeUtf8(written), fallbackName);
    } catch (const Error &error) {
        std::fprintf(stderr, "The written file was refused: %s\n", error.what());
        fuzz::check(false, "a file we wrote reads back");
    }
    reread.id = read.id; // ids are not written: each load of a file without one makes a new id
    // The writer writes the press shortcut in force ("pressHotkey"), not the legacy key and
    // modifiers it may come from, and none without modifiers: compare the shortcut in force.
    fuzz::check(HelperMarkdownParser::serializePressHotkey(reread) == HelperMarkdownParser::serializePressHotkey(read),
        "a helper written and read again keeps its press shortcut");
    const Helper expected = withoutPressShortcutFields(read);
    const Helper actual = withoutPressShortcutFields(reread);
    if (!(actual == expected)) {
        std::fprintf(stderr, "Written:\n%s\nDiffering fields: %s\n", written.constData(),
            qPrintable(differingFields(expected, actual).join(QStringLiteral(", "))));
    }
    fuzz::check(actual == expected, "a helper written and read again is the same helper");

    // A save into the user's own file changes what it must: the file then reads as the helper
    // that was saved.
    Helper changed = read;
    changed.name = QStringLiteral("Renamed in the app");
    changed.prompt = QStringLiteral("A new prompt.\nOn two lines.");
    changed.order = read.order == 7 ? 8 : 7;
    const QString original = configfiles::decodeUtf8(fuzz::bytes(data, size));
    const std::optional<QString> updated = HelperFileText::update(original, read, changed, fallbackName);
    // A change the file cannot take in place is refused rather than written over the user's
    // lines; a file without a header has none of its own, so it always takes the change.
    fuzz::check(updated.has_value() || HelperFileText::hasHeader(original), "a file without a header is updated");
    if (!updated)
        return 0;
    Helper saved;
    try {
        saved = HelperMarkdownParser::parse(*updated, fallbackName);
    } catch (const Error &error) {
        std::fprintf(stderr, "The updated file was refused: %s\n%s\n", error.what(), qPrintable(*updated));
        fuzz::check(false, "a file we updated reads back");
    }
    saved.id = changed.id;
    saved.storageFileName = changed.storageFileName; // derived from the name when a file gives none
    if (!(withoutPressShortcutFields(saved) == withoutPressShortcutFields(changed))) {
        std::fprintf(stderr, "Updated:\n%s\nDiffering fields: %s\n", qPrintable(*updated),
            qPrintable(differingFields(withoutPressShortcutFields(changed), withoutPressShortcutFields(saved))
                           .join(QStringLiteral(", "))));
    }
    fuzz::check(withoutPressShortcutFields(saved) == withoutPressShortcutFields(changed),
        "a file updated with a helper reads as that helper");
    return 0;
}
