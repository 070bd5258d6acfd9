/*
 * Turns raw fields into a consistent Helper and answers questions about its shortcut, type and
 * file name. The constructor normalises names and keys first, then derives what was left out: the
 * key of the active mode, the universal flag and the storage file name. The shortcut methods build
 * on effectiveKey() and effectivePressModifiers(), which prefer the values of the mode and fall
 * back to the shared key and modifiers. Name tables at the top serve both toString() and
 * fromString(), and normalizedHelperOrder() sorts and renumbers a whole list.
 */
#include "model/Helper.h"

#include "model/ConfigValidation.h"
#include "model/EnumTable.h"
#include "model/LocalizedCompare.h"
#include "triggers/KeyMapper.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillmot {

namespace {

// The names in these tables are the stored form, so renaming one makes fromString() give nothing
// for text saved before. The count must match the rows: too many do not compile, but too few leave
// a pair with a null name.
constexpr detail::EnumNames<Helper::Source, 4> sourceNames = {
    { Helper::Source::selectedText, "selectedText" },
    { Helper::Source::voice, "voice" },
    { Helper::Source::assistant, "assistant" },
    { Helper::Source::screenshot, "screenshot" },
};
constexpr detail::EnumNames<Helper::Workflow, 2> workflowNames = {
    { Helper::Workflow::transform, "transform" },
    { Helper::Workflow::dictate, "dictate" },
};
constexpr detail::EnumNames<Helper::Kind, 2> kindNames = {
    { Helper::Kind::builtIn, "builtIn" },
    { Helper::Kind::custom, "custom" },
};
constexpr detail::EnumNames<Helper::HotkeyMode, 2> hotkeyModeNames = {
    { Helper::HotkeyMode::press, "press" },
    { Helper::HotkeyMode::hold, "hold" },
};
constexpr detail::EnumNames<Helper::Accent, 5> accentNames = {
    { Helper::Accent::blue, "blue" },
    { Helper::Accent::amber, "amber" },
    { Helper::Accent::lilac, "lilac" },
    { Helper::Accent::sage, "sage" },
    { Helper::Accent::stone, "stone" },
};
// The stored name of automatic is "auto", unlike the enumerator.
constexpr detail::EnumNames<Helper::OutputMode, 3> outputModeNames = {
    { Helper::OutputMode::automatic, "auto" },
    { Helper::OutputMode::autoPaste, "autoPaste" },
    { Helper::OutputMode::popupWindow, "popupWindow" },
};

// Only voice dictates. setDisplayType() sets source and workflow in the same pairs, so a change
// here has to be made there as well.
Helper::Workflow workflowFor(Helper::Source source)
{
    return source == Helper::Source::voice ? Helper::Workflow::dictate : Helper::Workflow::transform;
}

bool nameSaysUniversal(const QString &name)
{
    // Unicode word boundaries, so "Universality" and "éuniversal" do not count.
    static const QRegularExpression pattern(QStringLiteral("\\buniversal\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}

} // namespace

// Blank names become none, so later code can treat a present key as a real one.
// KeyMapper::storedName() receives the text already trimmed and lower-cased.
std::optional<QString> normalizedKeyName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    const QString normalized = name->trimmed().toLower();
    if (normalized.isEmpty())
        return std::nullopt;
    return KeyMapper::storedName(normalized);
}

// Delegates so that a default helper gets its derived values in the same way as any other.
Helper::Helper()
    : Helper(Fields {})
{
}

Helper::Helper(Fields fields)
    : id(fields.id)
    , name(fields.name.trimmed())
    , source(fields.source)
    , workflow(workflowFor(fields.source))
    , prompt(fields.prompt.trimmed())
    , kind(fields.kind)
    , key(normalizedKeyName(fields.key))
    , modifiers(std::move(fields.modifiers))
    , hotkeyMode(fields.hotkeyMode)
    , pressKey(normalizedKeyName(fields.pressKey))
    , pressModifiers(std::move(fields.pressModifiers))
    , holdKey(normalizedKeyName(fields.holdKey))
    , order(fields.order)
    , symbolName(std::move(fields.symbolName))
    , accent(fields.accent)
    , outputMode(fields.outputMode)
    , askLastInputMode(fields.askLastInputMode)
    , askLastCompactView(fields.askLastCompactView)
{
    // Only the active mode inherits the shared key. With key "k" in press mode and no press key,
    // pressKey becomes "k" and holdKey stays as given.
    if (!pressKey && hotkeyMode == HotkeyMode::press)
        pressKey = key;
    if (!holdKey && hotkeyMode == HotkeyMode::hold)
        holdKey = key;
    // An explicit flag wins over the name; without one, "Universal Editor" is universal. This line
    // and the next read the trimmed member, not the raw field.
    isUniversal = fields.isUniversal.value_or(nameSaysUniversal(name));
    storageFileName = fields.storageFileName ? std::move(fields.storageFileName) : defaultStorageFileName(name);
}

std::optional<QString> Helper::effectiveKey() const
{
    const std::optional<QString> &modeKey = hotkeyMode == HotkeyMode::hold ? holdKey : pressKey;
    return modeKey ? modeKey : key;
}

// Returns a reference to a member, valid only while the helper lives and is not assigned to. An
// empty press list means "use the shared modifiers", not "no modifiers".
const QList<HotkeyModifier> &Helper::effectivePressModifiers() const
{
    return pressModifiers.isEmpty() ? modifiers : pressModifiers;
}

// A hold shortcut needs just a key, a press shortcut needs a key and at least one modifier.
bool Helper::hasHotkey() const
{
    const std::optional<QString> effective = effectiveKey();
    if (!effective || effective->isEmpty())
        return false;
    if (hotkeyMode == HotkeyMode::hold)
        return true;
    return !effectivePressModifiers().isEmpty();
}

std::optional<QString> Helper::hotkeyDisplay() const
{
    const std::optional<QString> effective = effectiveKey();
    if (!effective || !hasHotkey())
        return std::nullopt;

    // Modifier keys have titles, so "right_option" shows as "Right Alt"; a key without one is
    // upper-cased, "f5" to "F5".
    if (hotkeyMode == HotkeyMode::hold)
        return holdKeyTitle(*effective).value_or(effective->toUpper());

    // Modifiers appear in their listed order, whereas the validation signature sorts them.
    QStringList parts;
    for (const HotkeyModifier modifier : effectivePressModifiers())
        parts.append(displayLabel(modifier));
    parts.append(effective->toUpper());
    return parts.join(QLatin1Char('+'));
}

// None means there is nothing to compare, and AppConfig::validate() then skips the helper. Hold
// mode reads holdKey alone, without the fallback to key that effectiveKey() has.
std::optional<QString> Helper::hotkeyValidationSignature() const
{
    if (hotkeyMode == HotkeyMode::hold) {
        if (!holdKey || holdKey->isEmpty())
            return std::nullopt;
        return holdKey->toLower();
    }
    const std::optional<QString> &effective = pressKey ? pressKey : key;
    if (!effective || effective->isEmpty())
        return std::nullopt;
    const QList<HotkeyModifier> &effectiveModifiers = effectivePressModifiers();
    // Without this test a press key alone would give the same bare text as a hold shortcut on that
    // key.
    if (effectiveModifiers.isEmpty())
        return std::nullopt;
    return pressHotkeySignature(*effective, effectiveModifiers);
}

QString Helper::sourceHistoryLabel() const
{
    // The flag is tested before the source, so a universal helper that listens to voice is still
    // labelled "Universal".
    if (isUniversal)
        return QStringLiteral("Universal");
    switch (source) {
    case Source::selectedText:
        return QStringLiteral("Selected Text");
    case Source::voice:
        return QStringLiteral("Voice");
    case Source::assistant:
        return QStringLiteral("Assistant");
    case Source::screenshot:
        return QStringLiteral("Screenshot");
    }
    Q_UNREACHABLE();
    return {};
}

// Selected text and screenshot both show as transform, so the source cannot be told from the
// result.
Helper::DisplayType Helper::displayType() const
{
    if (isUniversal)
        return DisplayType::universal;
    switch (source) {
    case Source::voice:
        return DisplayType::dictate;
    case Source::assistant:
        return DisplayType::assistant;
    case Source::selectedText:
    case Source::screenshot:
        return DisplayType::transform;
    }
    Q_UNREACHABLE();
    return DisplayType::transform;
}

// Keeps isUniversal, source and workflow in step. Choosing transform sets the source to selected
// text, even for a screenshot helper.
void Helper::setDisplayType(DisplayType type)
{
    switch (type) {
    case DisplayType::transform:
        isUniversal = false;
        source = Source::selectedText;
        workflow = Workflow::transform;
        break;
    case DisplayType::dictate:
        isUniversal = false;
        source = Source::voice;
        workflow = Workflow::dictate;
        break;
    case DisplayType::assistant:
        isUniversal = false;
        source = Source::assistant;
        workflow = Workflow::transform;
        break;
    case DisplayType::universal:
        isUniversal = true;
        // A universal helper keeps a selected text or voice source with its workflow; the other
        // two sources are replaced by selected text.
        if (source == Source::assistant || source == Source::screenshot) {
            source = Source::selectedText;
            workflow = Workflow::transform;
        }
        break;
    }
}

// Replaces the whole shortcut. The key goes into both holdKey and key, and all press data is
// cleared, so a later switch to press mode finds no modifiers and hasHotkey() is false. A blank
// name leaves the helper in hold mode without a shortcut.
void Helper::assignHoldHotkey(const QString &keyName)
{
    const std::optional<QString> normalized = normalizedKeyName(keyName);
    holdKey = normalized;
    key = normalized;
    hotkeyMode = HotkeyMode::hold;
    modifiers.clear();
    pressKey.reset();
    pressModifiers.clear();
}

// Lower-cases the name for the lookup but does not trim it. None means the key has no special
// title, and hotkeyDisplay() then makes its own text.
std::optional<QString> Helper::holdKeyTitle(const QString &keyName)
{
    static const QHash<QString, QString> titles = {
        { QStringLiteral("option"), QStringLiteral("Left Alt") },
        { QStringLiteral("right_option"), QStringLiteral("Right Alt") },
        { QStringLiteral("control"), QStringLiteral("Left Ctrl") },
        { QStringLiteral("right_control"), QStringLiteral("Right Ctrl") },
        { QStringLiteral("shift"), QStringLiteral("Left Shift") },
        { QStringLiteral("right_shift"), QStringLiteral("Right Shift") },
        { QStringLiteral("command"), QStringLiteral("Left Super") },
        { QStringLiteral("right_command"), QStringLiteral("Right Super") },
        { QStringLiteral("fn"), QStringLiteral("Fn") },
    };
    const auto it = titles.constFind(keyName.toLower());
    if (it == titles.cend())
        return std::nullopt;
    return it.value();
}

// Keeps letters, digits and combining marks, and turns each run of other characters into one dash.
// "Fix: my Text!" becomes "fix-my-text-", loses the dash at the end and gives "fix-my-text.md".
// Nothing here makes the result unique among helpers.
QString Helper::defaultStorageFileName(const QString &name)
{
    const QString lowered = name.toLower();
    QString slug;
    slug.reserve(lowered.size());
    bool inSeparatorRun = false;
    // Goes by whole code points, because a letter stored as a surrogate pair would fail the letter
    // test if its halves were looked at separately.
    for (const uint scalar : lowered.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar)) {
            const char32_t character = scalar;
            slug.append(QString::fromUcs4(&character, 1));
            inSeparatorRun = false;
        } else if (!inSeparatorRun) {
            slug.append(QLatin1Char('-'));
            inSeparatorRun = true;
        }
    }
    qsizetype begin = 0;
    qsizetype end = slug.size();
    while (begin < end && slug.at(begin) == QLatin1Char('-'))
        ++begin;
    while (end > begin && slug.at(end - 1) == QLatin1Char('-'))
        --end;
    slug = slug.mid(begin, end - begin);
    // A name without any letter or digit, such as "!!!", ends up empty here and gives "helper.md".
    if (slug.isEmpty())
        slug = QStringLiteral("helper");
    return slug + QStringLiteral(".md");
}

// Sorts by order, then by name, and the stable sort leaves full ties as they came. Renumbering
// from 0 closes gaps and removes duplicates: B with order 5, C with 2 and A with 2 come out as A
// 0, C 1, B 2.
QList<Helper> normalizedHelperOrder(QList<Helper> helpers)
{
    const LocalizedCaseInsensitiveCompare compareNames;
    std::stable_sort(helpers.begin(), helpers.end(), [&](const Helper &a, const Helper &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return compareNames(a.name, b.name) < 0;
    });
    for (qsizetype index = 0; index < helpers.size(); ++index)
        helpers[index].order = index;
    return helpers;
}

// Each toString() shares its table with the matching fromString() below, so a new enumerator needs
// a row there to be stored and read back.
QString toString(Helper::Source value)
{
    return detail::enumName(sourceNames, value);
}
QString toString(Helper::Workflow value)
{
    return detail::enumName(workflowNames, value);
}
QString toString(Helper::Kind value)
{
    return detail::enumName(kindNames, value);
}
QString toString(Helper::HotkeyMode value)
{
    return detail::enumName(hotkeyModeNames, value);
}
QString toString(Helper::Accent value)
{
    return detail::enumName(accentNames, value);
}
QString toString(Helper::OutputMode value)
{
    return detail::enumName(outputModeNames, value);
}

template <> std::optional<Helper::Source> fromString<Helper::Source>(const QString &text)
{
    return detail::enumValue(sourceNames, text);
}
template <> std::optional<Helper::Workflow> fromString<Helper::Workflow>(const QString &text)
{
    return detail::enumValue(workflowNames, text);
}
template <> std::optional<Helper::Kind> fromString<Helper::Kind>(const QString &text)
{
    return detail::enumValue(kindNames, text);
}
template <> std::optional<Helper::HotkeyMode> fromString<Helper::HotkeyMode>(const QString &text)
{
    return detail::enumValue(hotkeyModeNames, text);
}
template <> std::optional<Helper::Accent> fromString<Helper::Accent>(const QString &text)
{
    return detail::enumValue(accentNames, text);
}
template <> std::optional<Helper::OutputMode> fromString<Helper::OutputMode>(const QString &text)
{
    return detail::enumValue(outputModeNames, text);
}

} // namespace quillmot
