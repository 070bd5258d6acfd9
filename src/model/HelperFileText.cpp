#include "model/HelperFileText.h"

#include "model/HelperMarkdownParser.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quillmot::HelperFileText {
namespace {

const QLatin1StringView delimiter("---");

struct HeaderLine {
    QString key; // lower case, as the reader compares keys
    QString line;
};

struct SerializedHelper {
    QList<HeaderLine> header;
    QString prompt;
};

QString keyOf(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? QString() : line.left(colon).trimmed().toLower();
}

SerializedHelper serialized(const Helper &helper)
{
    const QStringList lines = HelperMarkdownParser::serialize(helper).split(u'\n');
    SerializedHelper result;
    qsizetype index = 1;
    for (; index < lines.size() && lines.at(index) != delimiter; ++index)
        result.header.append({ keyOf(lines.at(index)), lines.at(index) });
    result.prompt = lines.mid(index + 1).join(u'\n');
    return result;
}

const HeaderLine *find(const QList<HeaderLine> &header, const QString &key)
{
    for (const HeaderLine &line : header) {
        if (line.key == key)
            return &line;
    }
    return nullptr;
}

QString withoutReturn(const QString &line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// The index of the closing "---" of a header that opens on the first line, or -1.
qsizetype closingDelimiter(const QStringList &lines)
{
    if (lines.isEmpty() || withoutReturn(lines.first()) != delimiter)
        return -1;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        if (withoutReturn(lines.at(index)) == delimiter)
            return index;
    }
    return -1;
}

} // namespace

bool differs(const Helper &before, const Helper &after)
{
    return HelperMarkdownParser::serialize(before) != HelperMarkdownParser::serialize(after);
}

bool hasHeader(const QString &fileText)
{
    return closingDelimiter(fileText.split(u'\n')) >= 0;
}

namespace {

// The file with every header line of `rewritten` keys replaced by the helper's (or dropped when it
// has none), the missing ones added before the closing line, and the prompt replaced when
// `promptChanged`.
QString rewrite(const QStringList &lines, qsizetype closing, const QString &returnMark, bool endsWithBreak,
    const SerializedHelper &now, const std::function<bool(const QString &key)> &rewritten, bool promptChanged)
{
    QStringList header;
    QStringList placed;
    for (qsizetype index = 1; index < closing; ++index) {
        const QString &line = lines.at(index);
        const QString key = keyOf(withoutReturn(line));
        if (key.isEmpty() || !rewritten(key)) {
            header.append(line);
            continue;
        }
        if (placed.contains(key))
            continue; // a repeated line of a rewritten key: the reader keeps the last, we write one
        placed.append(key);
        if (const HeaderLine *replacement = find(now.header, key))
            header.append(replacement->line + returnMark);
    }
    for (const HeaderLine &line : now.header) {
        if (!placed.contains(line.key) && rewritten(line.key))
            header.append(line.line + returnMark);
    }

    QStringList result;
    result.append(lines.first());
    result.append(header);
    result.append(lines.at(closing));
    if (!promptChanged) {
        result.append(lines.mid(closing + 1));
        return result.join(u'\n');
    }
    QStringList prompt = now.prompt.split(u'\n');
    for (qsizetype index = 0; index + 1 < prompt.size(); ++index)
        prompt[index].append(returnMark);
    // A file that ended with a line break keeps one.
    if (endsWithBreak)
        prompt.last().append(returnMark + QStringLiteral("\n"));
    result.append(prompt.join(u'\n'));
    return result.join(u'\n');
}

bool readsAs(const QString &text, const QString &fallbackName, const Helper &helper)
{
    try {
        Helper read = HelperMarkdownParser::parse(text, fallbackName);
        // The loader numbers the helpers afresh ("order: 5" read as the first is 0): only a changed
        // order is written, and the relative order of the files is what counts.
        read.order = helper.order;
        return HelperMarkdownParser::serialize(read) == HelperMarkdownParser::serialize(helper);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

std::optional<QString> update(
    const QString &fileText, const Helper &before, const Helper &after, const QString &fallbackName)
{
    // The file's line end is the one its first line ends with.
    const qsizetype firstBreak = fileText.indexOf(u'\n');
    const bool crlf = firstBreak > 0 && fileText.at(firstBreak - 1) == u'\r';
    const QString returnMark = crlf ? QStringLiteral("\r") : QString();
    const bool endsWithBreak = fileText.endsWith(u'\n');

    const QStringList lines = fileText.split(u'\n');
    const qsizetype closing = closingDelimiter(lines);
    if (closing < 0) {
        // The whole text was the prompt, and the prompt is part of what is written.
        QStringList written = HelperMarkdownParser::serialize(after).split(u'\n');
        for (qsizetype index = 0; index + 1 < written.size(); ++index)
            written[index].append(returnMark);
        return written.join(u'\n') + (endsWithBreak ? returnMark + QStringLiteral("\n") : QString());
    }

    const SerializedHelper old = serialized(before);
    const SerializedHelper now = serialized(after);
    const auto changed = [&](const QString &key) {
        const HeaderLine *a = find(old.header, key);
        const HeaderLine *b = find(now.header, key);
        return (a == nullptr) != (b == nullptr) || (a && b && a->line != b->line);
    };
    const bool promptChanged = old.prompt != now.prompt;
    const QString minimal = rewrite(lines, closing, returnMark, endsWithBreak, now, changed, promptChanged);
    if (readsAs(minimal, fallbackName, after))
        return minimal;

    // The file left a value to a rule (a name that makes a helper universal, a legacy shortcut
    // line) that no longer gives the same result: every line the app owns is written.
    const auto owned = [&](const QString &key) {
        return key == QLatin1String("hotkey") || find(old.header, key) || find(now.header, key);
    };
    const QString complete = rewrite(lines, closing, returnMark, endsWithBreak, now, owned, promptChanged);
    if (readsAs(complete, fallbackName, after))
        return complete;
    return std::nullopt;
}

} // namespace quillmot::HelperFileText
