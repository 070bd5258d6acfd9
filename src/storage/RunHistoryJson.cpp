/*
 * Reads and writes the whole run history as JSON text, going straight between bytes and entries
 * without a QJsonDocument in between. Decoding checks the UTF-8 first, then parses each object
 * into one FieldValue per known key and lets `entryFromFields` apply the typing rules; its errors
 * are rethrown with the entry's number and the source. Encoding sends each entry through an
 * EntryWriter into a shared OutputBuffer, in a fixed key order. The number of a Field links the
 * parts: it indexes both the key names and the field values.
 */
#include "storage/RunHistoryJson.h"

#include "storage/StorageError.h"
#include "storage/StorageJson.h"

#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>

namespace quillmot::runhistoryjson {
namespace {

using Type = FieldValue::Type;

// Rows must follow the numbers of Field: `keyName` indexes this table, and the row that
// `fieldIndex` finds becomes the slot in FieldValues. A row out of place would store one key's
// value under another field.
constexpr std::array<QLatin1StringView, fieldCount> keyNames { {
    QLatin1StringView("artifactFilePaths"),
    QLatin1StringView("audioDurationSeconds"),
    QLatin1StringView("audioFilePath"),
    QLatin1StringView("createdAt"),
    QLatin1StringView("helperName"),
    QLatin1StringView("id"),
    QLatin1StringView("inputText"),
    QLatin1StringView("kind"),
    QLatin1StringView("outputFilePath"),
    QLatin1StringView("outputText"),
    QLatin1StringView("pipelineState"),
    QLatin1StringView("prompt"),
    QLatin1StringView("recoveryEntryID"),
    QLatin1StringView("sourceImageDisplayDetail"),
    QLatin1StringView("sourceImageFilePath"),
    QLatin1StringView("sourceLabel"),
    QLatin1StringView("transcript"),
    QLatin1StringView("userPromptText"),
} };

// ---- the entry's typing rules -------------------------------------------------------------

[[noreturn]] void fail(Field field, const QString &problem)
{
    // The problem text continues a sentence that starts with the key, as in: the key "id" is
    // missing. It should therefore begin with a verb and carry no full stop, which the reader
    // adds.
    throw JsonDecodingError(QStringLiteral("the key \"") + QString(keyName(field)) + QStringLiteral("\" ") + problem);
}

FieldValue &at(FieldValues &values, Field field)
{
    return values[static_cast<size_t>(field)];
}

// An explicit null counts as no value at all: an optional field stays unset, and a required one is
// reported as missing.
bool isAbsent(const FieldValue &value)
{
    return value.type == Type::missing || value.type == Type::null;
}

// Moves the text out of its slot to spare a copy of long inputs and outputs. The slot keeps its
// type but no longer its text, so a field can be fetched only once.
QString requiredString(FieldValues &values, Field field)
{
    FieldValue &value = at(values, field);
    if (isAbsent(value))
        fail(field, QStringLiteral("is missing"));
    if (value.type != Type::string)
        fail(field, QStringLiteral("is not a string"));
    return std::move(value.string);
}

// Only a missing or null value gives nullopt. An empty string is returned as a present value, and
// a value of another type is an error, not an absence. The text is moved out here as well.
std::optional<QString> optionalString(FieldValues &values, Field field)
{
    FieldValue &value = at(values, field);
    if (isAbsent(value))
        return std::nullopt;
    if (value.type != Type::string)
        fail(field, QStringLiteral("is not a string"));
    return std::move(value.string);
}

// The field is passed along only to name the key in the error, since both the entry's own id and
// its recovery id come through here.
QUuid toUuid(Field field, const QString &text)
{
    const auto uuid = storagejson::parseUuid(text);
    if (!uuid)
        fail(field, QStringLiteral("is not a UUID: \"") + text + QLatin1Char('"'));
    return *uuid;
}

// ---- writing ------------------------------------------------------------------------------

char hexDigit(unsigned value)
{
    // Expects a value from 0 to 15; callers mask or shift down to four bits first.
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

// The file's bytes, grown geometrically by hand: QByteArray::resize on every string costs more
// than the writing itself.
class OutputBuffer {
public:
    // The size of m_bytes acts as the capacity and its contents start out unset; only the first
    // m_size bytes are real output. The minimum of 64 keeps doubling effective even for a tiny
    // estimate.
    explicit OutputBuffer(qsizetype expected)
        : m_bytes(std::max<qsizetype>(expected, 64), Qt::Uninitialized)
    {
    }

    // Room for at least `count` bytes at the write position.
    char *reserve(qsizetype count)
    {
        // Grows to twice the size or to what is needed, whichever is larger. With 100 bytes used
        // of 128, a request for 50 gives 256. Growing may move the bytes, so a pointer from an
        // earlier call must not be used after this.
        if (m_size + count > m_bytes.size())
            m_bytes.resize(std::max(m_size + count, m_bytes.size() * 2));
        return m_bytes.data() + m_size;
    }
    // Takes the position just past the last byte written, which must lie in the room returned by
    // the latest `reserve`. Until this call the new bytes do not count and the next append would
    // overwrite them.
    void commit(const char *end) { m_size = end - m_bytes.constData(); }

    void append(const char *text, qsizetype length)
    {
        std::memcpy(reserve(length), text, length);
        m_size += length;
    }
    void append(const char *text) { append(text, static_cast<qsizetype>(std::strlen(text))); }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }

    // The last call on a buffer: it cuts off the unwritten tail, which holds unset bytes, and
    // gives the storage away.
    QByteArray take()
    {
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// Appends `text` as a JSON string, escaping as QJsonDocument does: the two-letter escapes,
// "\u00XX" for other control characters, "\uXXXX" for unpaired surrogates, UTF-8 for the rest.
void appendString(OutputBuffer &out, const QString &text)
{
    // Six bytes per unit is the worst case ("\uXXXX").
    char *const begin = out.reserve(text.size() * 6 + 2);
    char *cursor = begin;
    *cursor++ = '"';
    // Works on raw UTF-16 units, so a character outside the basic plane arrives as two of them and
    // has to be joined below.
    const char16_t *source = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = source + text.size();
    while (source != end) {
        const char16_t u = *source++;
        if (u < 0x80) {
            // The common case, copied as one byte. The quote, the backslash and everything below
            // 0x20 fall through to the escapes, since JSON forbids them raw in a string.
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *cursor++ = static_cast<char>(u);
                continue;
            }
            *cursor++ = '\\';
            switch (u) {
            case u'"':
                *cursor++ = '"';
                break;
            case u'\\':
                *cursor++ = '\\';
                break;
            case u'\b':
                *cursor++ = 'b';
                break;
            case u'\f':
                *cursor++ = 'f';
                break;
            case u'\n':
                *cursor++ = 'n';
                break;
            case u'\r':
                *cursor++ = 'r';
                break;
            case u'\t':
                *cursor++ = 't';
                break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = hexDigit(u >> 4);
                *cursor++ = hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            *cursor++ = static_cast<char>(0xc0 | (u >> 6));
            *cursor++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *cursor++ = static_cast<char>(0xe0 | (u >> 12));
            *cursor++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *cursor++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && source != end && QChar::isLowSurrogate(*source)) {
            // Consumes the second half too, so that the loop does not meet it again as an unpaired
            // one. The pair D83D DE00 joins to 1F600 and is written as the bytes F0 9F 98 80. A
            // half without its partner has no valid UTF-8 form and goes to the escape in the last
            // branch.
            const char32_t c = QChar::surrogateToUcs4(u, *source++);
            *cursor++ = static_cast<char>(0xf0 | (c >> 18));
            *cursor++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *cursor++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *cursor++ = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            *cursor++ = '\\';
            *cursor++ = 'u';
            *cursor++ = hexDigit((u >> 12) & 0xf);
            *cursor++ = hexDigit((u >> 8) & 0xf);
            *cursor++ = hexDigit((u >> 4) & 0xf);
            *cursor++ = hexDigit(u & 0xf);
        }
    }
    *cursor++ = '"';
    // The room was reserved for the worst case; this gives back what the text did not need.
    out.commit(cursor);
}

// Numbers as QJsonValue writes them: whole numbers that a double holds exactly as integers,
// the rest in the shortest form that reads back the same.
void appendNumber(OutputBuffer &out, double value)
{
    // Up to this limit every whole number has an exact double, so the conversion to an integer
    // loses nothing and 3.0 is written as 3. Beyond it the shortest floating form is used, as for
    // 2.5.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    // JSON has no form for infinity or NaN. The null written instead reads back as an absent
    // duration, not as an error. This test must come first, because converting such a value to an
    // integer is undefined.
    if (!std::isfinite(value))
        out.append("null");
    else if (std::trunc(value) == value && std::fabs(value) <= exactLimit)
        out.append(QByteArray::number(static_cast<qint64>(value)));
    else
        out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

// Writes the keys of one entry at a fixed indentation. It remembers whether a key has been written
// yet, so each entry needs a fresh writer.
class EntryWriter {
public:
    explicit EntryWriter(OutputBuffer &out)
        : m_out(out)
    {
    }

    void key(Field field)
    {
        // The comma goes before a key rather than after a value. Optional fields can thus be
        // skipped anywhere without leaving a stray comma at the end of the object.
        m_out.append(m_first ? "        \"" : ",\n        \"");
        m_first = false;
        const QLatin1StringView name = keyName(field);
        m_out.append(name.data(), name.size());
        m_out.append("\": ");
    }
    void string(Field field, const QString &value)
    {
        key(field);
        appendString(m_out, value);
    }
    // An unset value writes neither key nor null; a set one goes to the overload above, even when
    // it is empty.
    void string(Field field, const std::optional<QString> &value)
    {
        if (value)
            string(field, *value);
    }

private:
    OutputBuffer &m_out;
    bool m_first = true;
};

// ---- reading ------------------------------------------------------------------------------

constexpr int maximumDepth = 256;

// Offset of the first byte that breaks UTF-8 (overlong forms and encoded surrogates included),
// or -1 when the text is valid.
qsizetype firstInvalidUtf8(const unsigned char *begin, const unsigned char *end)
{
    const unsigned char *p = begin;
    while (p < end) {
        // Passes over ASCII eight bytes at a time: in ASCII no byte has its top bit set, so one
        // mask tests the whole word. The copy through memcpy allows for any alignment.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        // The fast loop can stop exactly at the end, where there is no byte left to read.
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int continuation = 0;
        // The range allowed for the second byte. Some lead bytes narrow it: after E0 and F0 a
        // lower value would be an overlong form, after ED a higher one a surrogate, and after F4 a
        // higher one would lie beyond U+10FFFF. ED A0 80, which would be U+D800, fails because A0
        // is above 9F.
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        // C0 and C1 are left out, since they could only start overlong forms of ASCII.
        if (c >= 0xc2 && c <= 0xdf) {
            continuation = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            continuation = 2;
            if (c == 0xe0)
                low = 0xa0;
            else if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            continuation = 3;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f;
        } else {
            // Not a lead byte: a stray continuation byte, C0, C1 or anything above F4.
            return p - begin;
        }
        // The length test stands first so that p[1] is never read past the end. E2 82 as the last
        // two bytes needs two continuation bytes and has one, so the offset of E2 is returned.
        if (end - p <= continuation || p[1] < low || p[1] > high)
            return p - begin;
        // Bytes after the second have no special limits, only the continuation pattern.
        for (int i = 2; i <= continuation; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return p - begin;
        }
        p += continuation + 1;
    }
    return -1;
}

bool hasZeroByte(quint64 word)
{
    // Subtracting 1 from a zero byte borrows and sets its top bit, and `~word` discards bytes that
    // had the bit set already. A borrow can also mark the byte above a zero byte, but only when a
    // real zero lies below it. The yes or no for the whole word is therefore exact, though the
    // position of the marks is not.
    return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
}

// A byte that ends the plain run of a string: a quote, a backslash or a control character.
bool hasStringStop(quint64 word)
{
    // The XOR turns the sought character into a zero byte. The last part marks bytes below 0x20 by
    // the same borrow: 0x1f minus 0x20 gives 0xff, while 0x41 gives 0x21. Bytes from 0x80 up are
    // not marked, so non-ASCII text does not slow the scan.
    return hasZeroByte(word ^ 0x2222222222222222ull) || hasZeroByte(word ^ 0x5c5c5c5c5c5c5c5cull)
        || ((word - 0x2020202020202020ull) & ~word & 0x8080808080808080ull) != 0;
}

// QString::fromUtf8 drops a byte order mark at the start of its input; inside a stored string
// that character is text and must survive.
QString fromUtf8KeepingMarks(const char *data, qsizetype size)
{
    qsizetype marks = 0;
    // Counts all marks at the front, not just one, because the remainder handed to fromUtf8 must
    // not begin with a mark again. They are put back as U+FEFF below.
    while (size - marks * 3 >= 3 && std::memcmp(data + marks * 3, "\xEF\xBB\xBF", 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(data, size);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(data + marks * 3, size - marks * 3);
}

// The -1 lets `scanString` reject bad digits; `decodeString` relies on that check and combines the
// results without testing them.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A parser that walks once through the content, with m_pos moving only forward. It keeps pointers
// into the content and a reference to the source name, so both must outlive it. The reading
// methods start on the first character of their item and stop right after its last one; whitespace
// around it is the caller's affair.
class Reader {
public:
    Reader(QByteArrayView content, const QString &source)
        : m_begin(content.data())
        , m_pos(content.data())
        , m_end(content.data() + content.size())
        , m_source(source)
    {
    }

    // All or nothing: the first problem throws, and no entries read before it are returned.
    QList<RunHistoryEntry> read()
    {
        // Skips a byte order mark. m_begin stays where it is, so offsets in errors still count
        // from the first byte of the content.
        if (m_end - m_pos >= 3 && std::memcmp(m_pos, "\xEF\xBB\xBF", 3) == 0)
            m_pos += 3;
        // Checked once for the whole text before any parsing. `scanString` can then pass over
        // bytes from 0x80 up without looking at them, and fromUtf8 has nothing to replace.
        const qsizetype invalid = firstInvalidUtf8(
            reinterpret_cast<const unsigned char *>(m_pos), reinterpret_cast<const unsigned char *>(m_end));
        if (invalid >= 0)
            syntaxError("invalid UTF-8", m_pos + invalid);

        skipWhitespace();
        if (atEnd())
            syntaxError("no content", m_pos);
        if (*m_pos != '[')
            fileError(QStringLiteral("it does not hold a list of entries."));
        ++m_pos;

        QList<RunHistoryEntry> entries;
        skipWhitespace();
        // An empty list is handled apart because the loop insists on an entry. A text that ends
        // right after the bracket goes into the loop, which reports the end.
        if (!atEnd() && *m_pos == ']') {
            ++m_pos;
        } else {
            for (;;) {
                skipWhitespace();
                if (atEnd())
                    syntaxError("unexpected end", m_pos);
                // Errors count entries from 1.
                const qsizetype number = entries.size() + 1;
                if (*m_pos != '{')
                    fileError(
                        QStringLiteral("entry ") + QString::number(number) + QStringLiteral(" is not an object."));
                FieldValues values = readEntryObject();
                // The typing rules know the key but not the entry or the source, so both are added
                // here. Syntax errors arise outside this block and already carry their offset.
                try {
                    entries.append(entryFromFields(values));
                } catch (const JsonDecodingError &error) {
                    fileError(QStringLiteral("entry ") + QString::number(number) + QStringLiteral(": ")
                        + error.message() + QLatin1Char('.'));
                }
                skipWhitespace();
                if (atEnd())
                    syntaxError("unexpected end", m_pos);
                if (*m_pos == ',') {
                    ++m_pos;
                    // The next round demands an object, so a comma right before the closing
                    // bracket is an error.
                    continue;
                }
                if (*m_pos == ']') {
                    ++m_pos;
                    break;
                }
                syntaxError("expected \",\" or \"]\"", m_pos);
            }
        }
        skipWhitespace();
        // Catches a second list or leftover text after the closing bracket; only whitespace may
        // follow.
        if (!atEnd())
            syntaxError("unexpected text after the list", m_pos);
        return entries;
    }

private:
    // The bytes between the quotes, still undecoded and owned by the content. `escaped` records
    // whether a backslash was seen, which lets plain strings skip the decoding loop.
    struct RawString {
        const char *begin;
        const char *end;
        bool escaped;
    };

    bool atEnd() const { return m_pos >= m_end; }

    [[noreturn]] void fileError(const QString &problem) const
    {
        throw StorageError(QStringLiteral("Could not read ") + m_source + QStringLiteral(": ") + problem);
    }

    [[noreturn]] void syntaxError(const char *problem, const char *where) const
    {
        // The offset counts bytes, not characters.
        fileError(QStringLiteral("it is not valid JSON (") + QLatin1String(problem) + QStringLiteral(" at offset ")
            + QString::number(where - m_begin) + QStringLiteral(")."));
    }

    void skipWhitespace()
    {
        while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\r' || *m_pos == '\t'))
            ++m_pos;
    }

    void expect(char c, const char *problem)
    {
        // Whitespace is skipped on both sides, so the caller can go straight on to the value.
        skipWhitespace();
        if (atEnd() || *m_pos != c)
            syntaxError(problem, m_pos);
        ++m_pos;
        skipWhitespace();
    }

    // At the opening quote; leaves the position after the closing one.
    RawString scanString()
    {
        ++m_pos;
        // The end is filled in when the closing quote is found.
        RawString raw { m_pos, nullptr, false };
        for (;;) {
            // Skips eight plain bytes at a time. A word with a stop in it, and a tail shorter than
            // eight, are left to the single steps below.
            while (m_end - m_pos >= 8) {
                quint64 word;
                std::memcpy(&word, m_pos, 8);
                if (hasStringStop(word))
                    break;
                m_pos += 8;
            }
            // Reports the opening quote, since the end of the text says nothing about which string
            // was left open.
            if (atEnd())
                syntaxError("unterminated string", raw.begin - 1);
            // Unsigned, because a plain char may be negative for non-ASCII bytes, which the
            // control character test would then reject.
            const unsigned char c = static_cast<unsigned char>(*m_pos);
            if (c == '"') {
                raw.end = m_pos++;
                return raw;
            }
            if (c == '\\') {
                raw.escaped = true;
                if (m_end - m_pos < 2)
                    syntaxError("unterminated string", raw.begin - 1);
                const char e = m_pos[1];
                if (e == 'u') {
                    if (m_end - m_pos < 6)
                        syntaxError("unterminated string", raw.begin - 1);
                    for (int i = 2; i < 6; ++i) {
                        if (hexValue(m_pos[i]) < 0)
                            syntaxError("invalid escape sequence", m_pos);
                    }
                    // Passes the whole escape, so nothing inside it is examined again. Surrogate
                    // halves are not matched up here: a lone one is accepted, which `appendString`
                    // needs for the text it escapes that way.
                    m_pos += 6;
                } else if (std::strchr("\"\\/bfnrt", e) && e != '\0') {
                    // Also steps over an escaped quote, which must not end the string. The extra
                    // test for a zero byte is needed because strchr finds the terminator of its
                    // own list.
                    m_pos += 2;
                } else {
                    syntaxError("invalid escape sequence", m_pos);
                }
                continue;
            }
            if (c < 0x20)
                syntaxError("control character in a string", m_pos);
            ++m_pos;
        }
    }

    // Needs a string that `scanString` has accepted: it reads the characters after a backslash
    // without checking bounds or digits.
    static QString decodeString(const RawString &raw)
    {
        if (!raw.escaped)
            return fromUtf8KeepingMarks(raw.begin, raw.end - raw.begin);
        QString text;
        // Enough for any input, as no byte yields more than one UTF-16 unit and every escape
        // shrinks.
        text.reserve(raw.end - raw.begin);
        // `run` marks the start of plain bytes not yet appended. They are converted in one piece
        // when an escape or the end is reached.
        const char *run = raw.begin;
        const char *p = raw.begin;
        while (p < raw.end) {
            // Stepping by bytes is sound in UTF-8, since a backslash byte never occurs inside a
            // longer character.
            if (*p != '\\') {
                ++p;
                continue;
            }
            if (p > run)
                text.append(fromUtf8KeepingMarks(run, p - run));
            const char e = p[1];
            switch (e) {
            case 'b':
                text.append(QChar(u'\b'));
                break;
            case 'f':
                text.append(QChar(u'\f'));
                break;
            case 'n':
                text.append(QChar(u'\n'));
                break;
            case 'r':
                text.append(QChar(u'\r'));
                break;
            case 't':
                text.append(QChar(u'\t'));
                break;
            case 'u': {
                const int code
                    = (hexValue(p[2]) << 12) | (hexValue(p[3]) << 8) | (hexValue(p[4]) << 4) | hexValue(p[5]);
                text.append(QChar(static_cast<char16_t>(code)));
                // The four digits; the backslash and the letter are added below, as for every
                // escape.
                p += 4;
                break;
            }
            default: // '"', '\\' and '/'
                text.append(QLatin1Char(e));
            }
            p += 2;
            run = p;
        }
        if (p > run)
            text.append(fromUtf8KeepingMarks(run, p - run));
        return text;
    }

    // Walks the JSON grammar first, since from_chars is more lenient and would take forms such as
    // "1." that JSON forbids. Errors point at the start of the number.
    double readNumber()
    {
        const char *start = m_pos;
        const auto digit = [this] { return !atEnd() && *m_pos >= '0' && *m_pos <= '9'; };
        if (*m_pos == '-')
            ++m_pos;
        if (!digit())
            syntaxError("invalid number", start);
        // A leading zero stands alone. In 012 the number ends after the 0, and the caller then
        // fails on the 1 where it expects a comma or a bracket.
        if (*m_pos == '0') {
            ++m_pos;
        } else {
            while (digit())
                ++m_pos;
        }
        if (!atEnd() && *m_pos == '.') {
            ++m_pos;
            if (!digit())
                syntaxError("invalid number", start);
            while (digit())
                ++m_pos;
        }
        if (!atEnd() && (*m_pos == 'e' || *m_pos == 'E')) {
            ++m_pos;
            if (!atEnd() && (*m_pos == '+' || *m_pos == '-'))
                ++m_pos;
            if (!digit())
                syntaxError("invalid number", start);
            while (digit())
                ++m_pos;
        }
        double value = 0.0;
        const auto result = std::from_chars(start, m_pos, value);
        // from_chars leaves `value` untouched in this case, so returning it would turn a huge
        // number into 0.
        if (result.ec == std::errc::result_out_of_range)
            return nearestDouble(start, m_pos);
        return value;
    }

    // A number too small or too large for from_chars: whether it is either can only be told from
    // its value, not its spelling ("0.000…25" underflows without any exponent). The C library's
    // reader rounds to the nearest double, a subnormal or 0 for an underflow and infinity for an
    // overflow, as JSON readers do; the C locale keeps "." as the decimal point.
    static double nearestDouble(const char *begin, const char *end)
    {
        // Created on first use and kept for later calls.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // strtod_l needs a terminated string, and the number is a slice of the content. For 1e999
        // the result is infinity, which `entryFromFields` refuses as a duration.
        const std::string text(begin, end);
        return strtod_l(text.c_str(), nullptr, cLocale);
    }

    void readLiteral(const char *literal)
    {
        const size_t length = std::strlen(literal);
        // The length comes first so that the comparison stays within the content. What follows is
        // not looked at: in "truex" the caller meets the x and reports it.
        if (static_cast<size_t>(m_end - m_pos) < length || std::memcmp(m_pos, literal, length) != 0)
            syntaxError("unexpected character", m_pos);
        m_pos += length;
    }

    // Reads any value; keeps it only when `capture` is set (values of unknown keys are checked
    // and dropped).
    FieldValue readValue(int depth, bool capture)
    {
        // Each nested value is a further call, so the limit bounds the stack used by hostile or
        // damaged input. An entry's fields start at depth 1; depth 256 is still read and 257 is
        // not.
        if (depth > maximumDepth)
            syntaxError("too deeply nested", m_pos);
        if (atEnd())
            syntaxError("unexpected end", m_pos);
        FieldValue value;
        switch (*m_pos) {
        case '"': {
            // Scanned even when the value is dropped, because this is what checks the syntax and
            // moves the position.
            const RawString raw = scanString();
            value.type = Type::string;
            if (capture)
                value.string = decodeString(raw);
            return value;
        }
        case '{':
            ++m_pos;
            skipWhitespace();
            // Handled apart so that the loop can demand a key each time, which also rejects a
            // comma before the closing brace.
            if (!atEnd() && *m_pos == '}') {
                ++m_pos;
            } else {
                for (;;) {
                    if (atEnd() || *m_pos != '"')
                        syntaxError("expected a key", m_pos);
                    // Keys inside nested objects are checked but not kept, as no field of an entry
                    // takes an object.
                    scanString();
                    expect(':', "expected \":\"");
                    readValue(depth + 1, false);
                    skipWhitespace();
                    if (!atEnd() && *m_pos == ',') {
                        ++m_pos;
                        skipWhitespace();
                        continue;
                    }
                    if (!atEnd() && *m_pos == '}') {
                        ++m_pos;
                        break;
                    }
                    syntaxError("expected \",\" or \"}\"", m_pos);
                }
            }
            value.type = Type::other;
            return value;
        case '[':
            ++m_pos;
            skipWhitespace();
            // Starts as a string array and is downgraded by the first element of another type. An
            // empty array therefore counts as an array of strings.
            value.type = Type::stringArray;
            if (!atEnd() && *m_pos == ']') {
                ++m_pos;
                return value;
            }
            for (;;) {
                const bool isString = !atEnd() && *m_pos == '"';
                // Elements that are not strings are read without capture, since one of them
                // already rules the array out.
                FieldValue element = readValue(depth + 1, capture && isString);
                if (!isString)
                    value.type = Type::other;
                else if (capture && value.type == Type::stringArray)
                    value.strings.append(std::move(element.string));
                skipWhitespace();
                if (!atEnd() && *m_pos == ',') {
                    ++m_pos;
                    skipWhitespace();
                    continue;
                }
                if (!atEnd() && *m_pos == ']') {
                    ++m_pos;
                    break;
                }
                syntaxError("expected \",\" or \"]\"", m_pos);
            }
            // For ["a", 1, "b"] the 1 changes the type, "b" is no longer appended, and the "a"
            // kept so far is dropped here.
            if (value.type != Type::stringArray)
                value.strings.clear();
            return value;
        case 't':
            readLiteral("true");
            value.type = Type::boolean;
            value.boolean = true;
            return value;
        case 'f':
            readLiteral("false");
            value.type = Type::boolean;
            return value;
        case 'n':
            readLiteral("null");
            value.type = Type::null;
            return value;
        default:
            // Only a minus or a digit can start a number; a plus or a point is an unexpected
            // character.
            if (*m_pos == '-' || (*m_pos >= '0' && *m_pos <= '9')) {
                value.type = Type::number;
                value.number = readNumber();
                return value;
            }
            syntaxError("unexpected character", m_pos);
        }
    }

    // At "{"; a key that appears twice keeps its last value, as in QJsonDocument.
    FieldValues readEntryObject()
    {
        FieldValues values;
        ++m_pos;
        skipWhitespace();
        if (!atEnd() && *m_pos == '}') {
            ++m_pos;
            return values;
        }
        for (;;) {
            if (atEnd() || *m_pos != '"')
                syntaxError("expected a key", m_pos);
            const RawString key = scanString();
            const int index = key.escaped ? fieldIndex(decodeString(key).toUtf8())
                                          : fieldIndex(QByteArrayView(key.begin, key.end - key.begin));
            expect(':', "expected \":\"");
            // The assignment replaces the whole slot, type included, so nothing of an earlier
            // duplicate remains. Unknown keys are still parsed in the other branch, which means a
            // syntax error inside them fails the read.
            if (index >= 0)
                values[static_cast<size_t>(index)] = readValue(1, true);
            else
                readValue(1, false);
            skipWhitespace();
            if (!atEnd() && *m_pos == ',') {
                ++m_pos;
                skipWhitespace();
                continue;
            }
            if (!atEnd() && *m_pos == '}') {
                ++m_pos;
                return values;
            }
            syntaxError("expected \",\" or \"}\"", m_pos);
        }
    }

    // Kept only to compute the offsets in error messages.
    const char *m_begin;
    const char *m_pos;
    const char *m_end;
    const QString &m_source;
};

} // namespace

// Sorts values into the same types as `Reader::readValue`, so entries from a QJsonObject and from
// raw text meet the same rules in `entryFromFields`.
FieldValue FieldValue::fromJson(const QJsonValue &json)
{
    FieldValue value;
    switch (json.type()) {
    case QJsonValue::Undefined:
        value.type = Type::missing;
        break;
    case QJsonValue::Null:
        value.type = Type::null;
        break;
    case QJsonValue::Bool:
        value.type = Type::boolean;
        value.boolean = json.toBool();
        break;
    case QJsonValue::Double:
        value.type = Type::number;
        value.number = json.toDouble();
        break;
    case QJsonValue::String:
        value.type = Type::string;
        value.string = json.toString();
        break;
    case QJsonValue::Array:
        value.type = Type::stringArray;
        for (const QJsonValue &element : json.toArray()) {
            // One element of another type makes the whole array `other`, and the strings gathered
            // before it are dropped. This break leaves the loop, not the switch.
            if (!element.isString()) {
                value.type = Type::other;
                value.strings.clear();
                break;
            }
            value.strings.append(element.toString());
        }
        break;
    case QJsonValue::Object:
        value.type = Type::other;
        break;
    }
    return value;
}

QLatin1StringView keyName(Field field)
{
    return keyNames[static_cast<size_t>(field)];
}

// An exact, case-sensitive match; -1 means the key is unknown and its value can be skipped.
int fieldIndex(QByteArrayView key)
{
    // Few keys, all short: a linear scan beats hashing here.
    for (size_t i = 0; i < fieldCount; ++i) {
        // Comparing sizes first keeps memcmp within both texts and rules out a match on a mere
        // prefix.
        if (key.size() == keyNames[i].size() && std::memcmp(key.data(), keyNames[i].data(), key.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Applies the typing rules in a fixed order and throws at the first field that breaks one. It
// moves strings out of `values`, so the same values cannot be used for a second entry.
RunHistoryEntry entryFromFields(FieldValues &values)
{
    RunHistoryEntry entry;
    entry.id = toUuid(Field::id, requiredString(values, Field::id));
    // The text is kept in a variable because the error below quotes it.
    const QString created = requiredString(values, Field::createdAt);
    const auto date = storagejson::parseIsoDate(created);
    if (!date)
        fail(Field::createdAt,
            QStringLiteral("is not an ISO 8601 date such as 2026-03-05T14:07:09Z: \"") + created + QLatin1Char('"'));
    entry.createdAt = *date;

    // A missing kind leaves the default `workflow`; a kind that is present but unknown is an
    // error.
    if (const auto kind = optionalString(values, Field::kind)) {
        const auto parsed = entryKindFromString(*kind);
        if (!parsed)
            fail(Field::kind, QStringLiteral("has the unknown value \"") + *kind + QLatin1Char('"'));
        entry.kind = *parsed;
    }
    if (const auto state = optionalString(values, Field::pipelineState)) {
        // An unknown state must not slip through as unset: a workflow entry without a state counts
        // as completed in `countsAsCompletedHelperActivity`.
        entry.pipelineState = pipelineStateFromString(*state);
        if (!entry.pipelineState)
            fail(Field::pipelineState, QStringLiteral("has the unknown value \"") + *state + QLatin1Char('"'));
    }

    entry.helperName = requiredString(values, Field::helperName);
    entry.sourceLabel = requiredString(values, Field::sourceLabel);
    entry.inputText = requiredString(values, Field::inputText);
    entry.userPromptText = optionalString(values, Field::userPromptText);
    entry.prompt = requiredString(values, Field::prompt);
    entry.outputText = requiredString(values, Field::outputText);
    entry.outputFilePath = optionalString(values, Field::outputFilePath);
    entry.sourceImageFilePath = optionalString(values, Field::sourceImageFilePath);
    entry.sourceImageDisplayDetail = optionalString(values, Field::sourceImageDisplayDetail);
    entry.transcript = optionalString(values, Field::transcript);
    entry.audioFilePath = optionalString(values, Field::audioFilePath);

    const FieldValue &duration = at(values, Field::audioDurationSeconds);
    if (!isAbsent(duration)) {
        // The finite test matters even for valid JSON, since a number like 1e999 is read as
        // infinity.
        if (duration.type != Type::number || !std::isfinite(duration.number))
            fail(Field::audioDurationSeconds, QStringLiteral("is not a finite number"));
        entry.audioDurationSeconds = duration.number;
    }
    if (const auto recovery = optionalString(values, Field::recoveryEntryID))
        entry.recoveryEntryID = toUuid(Field::recoveryEntryID, *recovery);

    FieldValue &artifacts = at(values, Field::artifactFilePaths);
    // A missing or null list stays unset, while an empty array gives a present, empty list;
    // `encode` keeps the two apart as well.
    if (!isAbsent(artifacts)) {
        if (artifacts.type != Type::stringArray)
            fail(Field::artifactFilePaths, QStringLiteral("is not an array of strings"));
        entry.artifactFilePaths = std::move(artifacts.strings);
    }
    return entry;
}

QByteArray encode(const QList<RunHistoryEntry> &entries)
{
    // A shortcut that gives the same bytes as the code below would for no entries.
    if (entries.isEmpty())
        return QByteArrayLiteral("[\n]\n");

    qsizetype estimate = 16;
    for (const RunHistoryEntry &entry : entries) {
        // Counts the long texts in UTF-16 units and allows 700 for keys, indentation and short
        // values. An eighth is added below for escapes and longer characters: 1000 units of text
        // in one entry give 1716, then 1930. It is only a starting size, as the buffer grows when
        // needed.
        estimate += 700 + entry.helperName.size() + entry.sourceLabel.size() + entry.inputText.size()
            + entry.prompt.size() + entry.outputText.size();
        if (entry.transcript)
            estimate += entry.transcript->size();
    }
    OutputBuffer out(estimate + estimate / 8);
    out.append("[\n");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RunHistoryEntry &entry = entries.at(i);
        out.append("    {\n");
        // A new writer for each entry, so that its first key gets no comma. The keys follow the
        // order of keyNames; keep new ones in that order so the output stays sorted.
        EntryWriter writer(out);
        if (entry.artifactFilePaths) {
            writer.key(Field::artifactFilePaths);
            if (entry.artifactFilePaths->isEmpty()) {
                // An empty list still takes two lines, with the closing bracket at the indentation
                // of the key.
                out.append("[\n        ]");
            } else {
                out.append("[\n");
                for (qsizetype j = 0; j < entry.artifactFilePaths->size(); ++j) {
                    // As with keys, the separator goes before every element but the first.
                    out.append(j == 0 ? "            " : ",\n            ");
                    appendString(out, entry.artifactFilePaths->at(j));
                }
                out.append("\n        ]");
            }
        }
        if (entry.audioDurationSeconds) {
            writer.key(Field::audioDurationSeconds);
            appendNumber(out, *entry.audioDurationSeconds);
        }
        writer.string(Field::audioFilePath, entry.audioFilePath);
        writer.string(Field::createdAt, storagejson::isoDateString(entry.createdAt));
        writer.string(Field::helperName, entry.helperName);
        writer.string(Field::id, storagejson::uuidString(entry.id));
        writer.string(Field::inputText, entry.inputText);
        writer.string(Field::kind, toString(entry.kind));
        writer.string(Field::outputFilePath, entry.outputFilePath);
        writer.string(Field::outputText, entry.outputText);
        // Tested here because `toString` needs an actual state; optional strings are tested inside
        // the writer.
        if (entry.pipelineState)
            writer.string(Field::pipelineState, toString(*entry.pipelineState));
        writer.string(Field::prompt, entry.prompt);
        if (entry.recoveryEntryID)
            writer.string(Field::recoveryEntryID, storagejson::uuidString(*entry.recoveryEntryID));
        writer.string(Field::sourceImageDisplayDetail, entry.sourceImageDisplayDetail);
        writer.string(Field::sourceImageFilePath, entry.sourceImageFilePath);
        writer.string(Field::sourceLabel, entry.sourceLabel);
        writer.string(Field::transcript, entry.transcript);
        writer.string(Field::userPromptText, entry.userPromptText);
        // Every entry but the last is followed by a comma, which the reader would reject before
        // the closing bracket.
        out.append(i + 1 < entries.size() ? "\n    },\n" : "\n    }\n");
    }
    out.append("]\n");
    return out.take();
}

QList<RunHistoryEntry> decode(QByteArrayView content, const QString &source)
{
    // The reader lives only for this call. The entries hold converted copies of the text, so the
    // content may be released afterwards.
    return Reader(content, source).read();
}

} // namespace quillmot::runhistoryjson
