#include "model/HelperMarkdownParser.h"

#include "core/DebugLogger.h"

#include "model/ConfigError.h"
#include "triggers/HotKeyError.h"
#include "triggers/KeyMapper.h"

#include <QHash>
#include <QStringList>

#include <limits>

namespace quillmot {

namespace {

const QString delimiter = QStringLiteral("---");

std::optional<HotkeyModifier> modifierForWord(const QString &word)
{
    static const QHash<QString, HotkeyModifier> words = {
        { QStringLiteral("command"), HotkeyModifier::command },
        { QStringLiteral("cmd"), HotkeyModifier::command },
        // What the Super key is called on this desktop; written back as "command".
        { QStringLiteral("super"), HotkeyModifier::command },
        { QStringLiteral("shift"), HotkeyModifier::shift },
        { QStringLiteral("option"), HotkeyModifier::option },
        { QStringLiteral("opt"), HotkeyModifier::option },
        { QStringLiteral("alt"), HotkeyModifier::option },
        { QStringLiteral("control"), HotkeyModifier::control },
        { QStringLiteral("ctrl"), HotkeyModifier::control },
        { QStringLiteral("ctl"), HotkeyModifier::control },
    };
    const auto it = words.constFind(word);
    if (it == words.cend())
        return std::nullopt;
    return it.value();
}

// A decimal integer of the 64-bit range with an optional sign and nothing else; 0 otherwise
// ("3.5", "1e3", "0x10" and numbers beyond the range all give 0).
qint64 parseOrder(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype digitsStart = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    if (digitsStart == text.size())
        return 0;
    for (qsizetype i = digitsStart; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 value = QStringView(text).mid(digitsStart).toLongLong(&ok);
    if (!ok) {
        // "-9223372036854775808" does not fit as a positive number but is in range.
        if (text.front() == u'-' && QStringView(text).mid(1) == u"9223372036854775808")
            return std::numeric_limits<qint64>::min();
        return 0;
    }
    return text.front() == u'-' ? -value : value;
}

std::optional<bool> parseBool(const std::optional<QString> &text)
{
    if (text == QStringLiteral("true"))
        return true;
    if (text == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

QString fallbackHelperName(QString fallbackName)
{
    fallbackName.replace(u'-', u' ').replace(u'_', u' ');
    return fallbackName.trimmed();
}

// A header value on a single line: each line break (a CR LF pair counting as one) becomes a
// blank. The reader splits only at line feeds, but editors also break at the others.
QString singleLine(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'\r':
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            result.append(u' ');
            break;
        case u'\n':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            result.append(u' ');
            break;
        default:
            result.append(c);
        }
    }
    return result;
}

// Line ends as the reader sees them: carriage returns just before a line feed belong to the
// line end and go (one or more, so a CR CR LF written by a confused editor reads as one line
// end too). The writer applies the same rule to the prompt, so a saved prompt reads back
// exactly as it was saved and nothing is lost one character per save.
QString withLineFeedEnds(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype pendingReturns = 0;
    for (const QChar c : text) {
        if (c == u'\r') {
            ++pendingReturns;
            continue;
        }
        if (c != u'\n')
            result.append(QString(pendingReturns, u'\r'));
        pendingReturns = 0;
        result.append(c);
    }
    result.append(QString(pendingReturns, u'\r'));
    return result;
}

bool nameRuleSaysUniversal(const QString &name)
{
    // The same construction a reader goes through when the file has no "universal" line.
    return Helper(Helper::Fields { .id = QUuid(), .name = name, .storageFileName = QString() }).isUniversal;
}

} // namespace

HelperMarkdownParser::Hotkey HelperMarkdownParser::parseHotkey(const QString &text)
{
    QString normalized = text.trimmed().toLower();
    normalized.replace(u'+', u' ').replace(u'-', u' ');
    // simplified() turns every run of white space (tabs included) into one blank.
    QStringList pieces = normalized.simplified().split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};

    const QString keyName = pieces.takeLast();
    if (!KeyMapper::keyCode(keyName))
        throw HotKeyError::unsupportedKey(keyName);

    Hotkey hotkey { .key = keyName, .modifiers = {} };
    for (const QString &word : std::as_const(pieces)) {
        const std::optional<HotkeyModifier> modifier = modifierForWord(word);
        if (!modifier)
            throw ConfigError::invalidHelperFile(QStringLiteral("Unsupported hotkey modifier: ") + word);
        hotkey.modifiers.append(*modifier);
    }
    return hotkey;
}

namespace {

// A value this version does not know (a typo, or a file from a newer version) must not end in
// results pasted over the user's text: such a helper shows its results in a window, which never
// overwrites anything.
Helper::OutputMode parseOutputMode(const std::optional<QString> &raw, const QString &fileBaseName)
{
    if (!raw || raw->isEmpty())
        return Helper::OutputMode::automatic;
    if (const auto mode = fromString<Helper::OutputMode>(*raw))
        return *mode;
    DebugLogger::log(QStringLiteral("Helper file %1.md has an unknown outputMode \"%2\"; its results are shown in "
                                    "the result window")
                         .arg(fileBaseName, *raw));
    return Helper::OutputMode::popupWindow;
}

} // namespace

Helper HelperMarkdownParser::parse(const QString &text, const QString &fallbackName)
{
    const QStringList lines = withLineFeedEnds(text).split(u'\n');

    QHash<QString, QString> header;
    qsizetype bodyStart = 0;
    if (lines.first() == delimiter) {
        qsizetype closing = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines.at(i) == delimiter) {
                closing = i;
                break;
            }
        }
        if (closing < 0)
            throw ConfigError::invalidHelperFile(QStringLiteral("Missing closing front matter separator"));
        for (qsizetype i = 1; i < closing; ++i) {
            const QString &line = lines.at(i);
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0)
                continue;
            // A break inside a value that is no line feed reads as the blank the writer makes of
            // it, so a save does not change the value.
            header.insert(line.left(colon).trimmed().toLower(), singleLine(line.mid(colon + 1)).trimmed());
        }
        bodyStart = closing + 1;
    }
    const QString body = lines.mid(bodyStart).join(u'\n').trimmed();

    const auto value = [&header](const char16_t *key) -> std::optional<QString> {
        const auto it = header.constFind(QString::fromUtf16(key));
        if (it == header.cend())
            return std::nullopt;
        return it.value();
    };

    Helper::Source source = Helper::Source::selectedText;
    if (const std::optional<QString> raw = value(u"source")) {
        if (*raw == QStringLiteral("ask") || *raw == QStringLiteral("assistant"))
            source = Helper::Source::assistant;
        else
            source = fromString<Helper::Source>(*raw).value_or(Helper::Source::selectedText);
    }

    const QString name = value(u"name").value_or(QString());
    const Hotkey legacy = parseHotkey(value(u"hotkey").value_or(QString()));
    const QUuid parsedID = QUuid::fromString(value(u"id").value_or(QString()));
    const Helper::Kind kind
        = value(u"kind") == QStringLiteral("builtIn") ? Helper::Kind::builtIn : Helper::Kind::custom;
    const Helper::HotkeyMode mode
        = value(u"hotkeymode") == QStringLiteral("hold") ? Helper::HotkeyMode::hold : Helper::HotkeyMode::press;
    const Hotkey press = parseHotkey(value(u"presshotkey").value_or(QString()));
    const std::optional<QString> holdKey = normalizedKeyName(value(u"holdkey"));

    // A file that names the shortcut of its mode (even as an empty line) has moved on from the
    // single legacy shortcut line; the legacy one is then ignored.
    const bool ownShortcutLine = mode == Helper::HotkeyMode::hold ? header.contains(QStringLiteral("holdkey"))
                                                                  : header.contains(QStringLiteral("presshotkey"));

    const QString symbolName = value(u"symbolname").value_or(QString());
    const std::optional<QString> askInputMode = value(u"asklastinputmode");

    return Helper(Helper::Fields {
        .id = parsedID.isNull() ? QUuid::createUuid() : parsedID,
        .name = name.isEmpty() ? fallbackHelperName(fallbackName) : name,
        .source = source,
        .prompt = body,
        .kind = kind,
        .key = ownShortcutLine ? std::nullopt : legacy.key,
        .modifiers = ownShortcutLine ? QList<HotkeyModifier>() : legacy.modifiers,
        .hotkeyMode = mode,
        .pressKey = press.key,
        .pressModifiers = press.modifiers,
        .holdKey = holdKey,
        .order = parseOrder(value(u"order").value_or(QString())),
        .symbolName = symbolName.isEmpty() ? QStringLiteral("sparkles") : symbolName,
        .accent = fromString<Helper::Accent>(value(u"accent").value_or(QString())).value_or(Helper::Accent::blue),
        .outputMode = parseOutputMode(value(u"outputmode"), fallbackName),
        .isUniversal = parseBool(value(u"universal")),
        .askLastInputMode = askInputMode ? fromString<RuntimeInputMode>(*askInputMode) : std::nullopt,
        .askLastCompactView = parseBool(value(u"asklastcompactview")),
        .storageFileName = std::nullopt,
    });
}

Helper HelperMarkdownParser::readBack(Helper helper)
{
    helper.name = singleLine(helper.name).trimmed();
    helper.symbolName = singleLine(helper.symbolName).trimmed();
    helper.prompt = withLineFeedEnds(helper.prompt).trimmed();
    return helper;
}

std::optional<QString> HelperMarkdownParser::serializePressHotkey(const Helper &helper)
{
    // In press mode a missing press key falls back to the legacy key, as everywhere a shortcut
    // is evaluated; in hold mode the legacy key is the hold key's and is not a press shortcut.
    std::optional<QString> key = helper.pressKey;
    if (!key && helper.hotkeyMode == Helper::HotkeyMode::press)
        key = helper.key;
    const QList<HotkeyModifier> &modifiers = helper.effectivePressModifiers();
    if (!key || key->isEmpty() || modifiers.isEmpty())
        return std::nullopt;

    QStringList parts;
    for (const HotkeyModifier modifier : modifiers)
        parts.append(toString(modifier));
    parts.append(*key);
    return parts.join(QStringLiteral(" + "));
}

QString HelperMarkdownParser::serialize(const Helper &helper)
{
    QStringList lines;
    lines.reserve(18);
    lines.append(delimiter);
    lines.append(QStringLiteral("name: ") + singleLine(helper.name));
    lines.append(QStringLiteral("source: ") + toString(helper.source));
    lines.append(QStringLiteral("workflow: ") + toString(helper.workflow));
    lines.append(QStringLiteral("kind: ") + toString(helper.kind));
    lines.append(QStringLiteral("hotkeyMode: ") + toString(helper.hotkeyMode));
    lines.append(QStringLiteral("order: ") + QString::number(helper.order));
    lines.append(QStringLiteral("symbolName: ") + singleLine(helper.symbolName));
    lines.append(QStringLiteral("accent: ") + toString(helper.accent));
    lines.append(QStringLiteral("outputMode: ") + toString(helper.outputMode));
    if (helper.isUniversal)
        lines.append(QStringLiteral("universal: true"));
    else if (nameRuleSaysUniversal(singleLine(helper.name)))
        // Without this line the name would make the helper universal again when it is read.
        lines.append(QStringLiteral("universal: false"));
    if (const std::optional<QString> press = serializePressHotkey(helper))
        lines.append(QStringLiteral("pressHotkey: ") + singleLine(*press));
    if (helper.holdKey && !helper.holdKey->isEmpty())
        lines.append(QStringLiteral("holdKey: ") + singleLine(*helper.holdKey));
    if (helper.askLastInputMode)
        lines.append(QStringLiteral("askLastInputMode: ") + toString(*helper.askLastInputMode));
    if (helper.askLastCompactView)
        lines.append(QStringLiteral("askLastCompactView: ")
            + (*helper.askLastCompactView ? QStringLiteral("true") : QStringLiteral("false")));
    lines.append(delimiter);
    lines.append(withLineFeedEnds(helper.prompt).trimmed());
    return lines.join(u'\n');
}

} // namespace quillmot
