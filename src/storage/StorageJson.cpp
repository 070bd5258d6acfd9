/*
 * Converts UUIDs and dates to and from their stored text, reads typed values out of JSON objects,
 * and moves whole files to and from disk. The typed readers share one lookup that treats a missing
 * key and a null alike, and they report through one throwing function, so a message names the key
 * at fault. The UUID and date parsers instead return nothing on bad text and leave the error to
 * the caller. The two file functions turn a failure from the core helpers into a StorageError.
 */
#include "storage/StorageJson.h"

#include "core/AtomicFile.h"
#include "core/PrivateFolders.h"
#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <climits>
#include <cmath>

namespace quillmot::storagejson {
namespace {

// Only ASCII digits and letters pass; QChar's own digit test would also accept digits of other
// scripts.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Reads `count` ASCII digits at `position`; -1 when any is not a digit.
int digits(QStringView text, qsizetype position, int count)
{
    // Nothing here checks the bounds, so the caller must know that `position + count` lies inside
    // the text. "07" gives 0, then 0 * 10 + 7 = 7.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t u = text[position + i].unicode();
        if (u < '0' || u > '9')
            return -1;
        value = value * 10 + (u - '0');
    }
    return value;
}

QString quoted(QLatin1StringView key)
{
    return QLatin1Char('"') + QString(key) + QLatin1Char('"');
}

} // namespace

QString uuidString(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    // The length test keeps out the braced 38-character form and makes the fixed hyphen positions
    // below valid indexes.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? text[i] != QLatin1Char('-') : !isHexDigit(text[i]))
            return std::nullopt;
    }
    // QUuid::fromString reports bad text only by returning a null UUID, so the shape is checked
    // beforehand.
    return QUuid::fromString(text);
}

QString isoDateString(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // Zero padding gives the fixed columns that parseIsoDate reads by position.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
        time.minute(), time.second());
}

std::optional<QDateTime> parseIsoDate(QStringView text)
{
    // YYYY-MM-DDTHH:MM:SS is 19 characters; then "Z" or an offset.
    if (text.size() < 20)
        return std::nullopt;
    // The separators are checked before the numbers, because the digit reads below rely on each
    // field standing in its fixed column.
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[13] != QLatin1Char(':')
        || text[16] != QLatin1Char(':'))
        return std::nullopt;
    if (text[10] != QLatin1Char('T') && text[10] != QLatin1Char('t'))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;

    int offsetSeconds = 0;
    // At least one character is left here, since the text has 20 or more. The size tests below
    // come before any index into the zone.
    const QStringView zone = text.mid(19);
    if (zone == u"Z" || zone == u"z") {
        offsetSeconds = 0;
    } else if ((zone.size() == 6 || zone.size() == 5) && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))) {
        // The offset is also accepted without its colon: "+0530" has its minutes at index 3,
        // "+05:30" at index 4.
        const bool withColon = zone.size() == 6;
        if (withColon && zone[3] != QLatin1Char(':'))
            return std::nullopt;
        const int offsetHours = digits(zone, 1, 2);
        const int offsetMinutes = digits(zone, withColon ? 4 : 3, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-05:30" gives -19800.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
    } else {
        return std::nullopt;
    }

    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone do not make a date: 30 February and the second 60 are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The fields are first taken as UTC and then moved back by the offset: 14:07:09+02:00 becomes
    // 12:07:09 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<QString> ObjectReader::optionalString(QLatin1StringView key) const
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        fail(key, QStringLiteral("is not a string"));
    return value->toString();
}

std::optional<QJsonValue> ObjectReader::present(QLatin1StringView key) const
{
    const QJsonValue value = m_object.value(key);
    // QJsonObject::value returns an undefined value for an absent key, which is how a missing key
    // is recognised.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QJsonValue ObjectReader::required(QLatin1StringView key) const
{
    auto value = present(key);
    // `fail` throws and never returns, so the optional holds a value when it is dereferenced
    // below.
    if (!value)
        fail(key, QStringLiteral("is missing"));
    return *value;
}

void ObjectReader::fail(QLatin1StringView key, const QString &problem)
{
    throw JsonDecodingError(QStringLiteral("the key ") + quoted(key) + QLatin1Char(' ') + problem);
}

QString ObjectReader::requiredString(QLatin1StringView key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        fail(key, QStringLiteral("is not a string"));
    return value.toString();
}

QUuid ObjectReader::requiredUuid(QLatin1StringView key) const
{
    const QString text = requiredString(key);
    const auto uuid = parseUuid(text);
    if (!uuid)
        fail(key, QStringLiteral("is not a UUID: \"") + text + QLatin1Char('"'));
    return *uuid;
}

double ObjectReader::requiredDouble(QLatin1StringView key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        fail(key, QStringLiteral("is not a finite number"));
    return value.toDouble();
}

int ObjectReader::requiredInt(QLatin1StringView key) const
{
    const QJsonValue value = required(key);
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number || number < INT_MIN
        || number > INT_MAX)
        fail(key, QStringLiteral("is not a whole number"));
    return static_cast<int>(number);
}

bool ObjectReader::requiredBool(QLatin1StringView key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        fail(key, QStringLiteral("is not true or false"));
    return value.toBool();
}

QJsonObject ObjectReader::requiredObject(QLatin1StringView key) const
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        fail(key, QStringLiteral("is not an object"));
    return value.toObject();
}

void writeFileAtomically(const QString &path, const QByteArray &content, const QString &what)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A result that tests true means failure here, as it does for the core write and read calls
    // below.
    if (createPrivateFolders(folder))
        throw StorageError(QStringLiteral("Could not create the folder ") + folder + QStringLiteral(" for ") + what
            + QLatin1Char('.'));
    // The qualified name picks the core function of the same name, which hands back a reason
    // instead of throwing.
    if (const auto reason = quillmot::writeFileAtomically(path, content, LinkHandling::refuseLinks))
        throw StorageError(
            QStringLiteral("Could not write ") + what + QStringLiteral(" at ") + path + QStringLiteral(": ") + *reason);
}

QByteArray readWholeFile(const QString &path, const QString &what)
{
    QByteArray content;
    if (const auto reason = readRegularFile(path, content))
        throw StorageError(QStringLiteral("Could not read ") + what + QStringLiteral(": ") + *reason);
    return content;
}

} // namespace quillmot::storagejson
