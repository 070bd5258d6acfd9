#pragma once

#include "storage/StorageError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillmot::storagejson {

// Identities are stored as the 36-character hyphenated form with upper-case digits.
QString uuidString(const QUuid &uuid);
// Accepts only the 36-character hyphenated form, in either letter case.
std::optional<QUuid> parseUuid(QStringView text);

// Dates are stored in UTC with whole seconds: "2026-03-05T14:07:09Z". Fractions are cut, not
// rounded, so a stored date never lies after the moment it records.
QString isoDateString(const QDateTime &date);
// An internet date-time: "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM" offset. Fractions of
// a second and dates without a zone are refused: the stores never write them.
std::optional<QDateTime> parseIsoDate(QStringView text);

// Reads the keys of one JSON object with the stores' strict rules: a key that is missing or
// null, or a value of the wrong type, throws JsonDecodingError.
class ObjectReader {
public:
    explicit ObjectReader(const QJsonObject &object)
        : m_object(object)
    {
    }

    QString requiredString(QLatin1StringView key) const;
    QUuid requiredUuid(QLatin1StringView key) const;
    double requiredDouble(QLatin1StringView key) const;
    int requiredInt(QLatin1StringView key) const;
    bool requiredBool(QLatin1StringView key) const;
    QJsonObject requiredObject(QLatin1StringView key) const;
    // None when the key is missing or null.
    std::optional<QString> optionalString(QLatin1StringView key) const;

    [[noreturn]] static void fail(QLatin1StringView key, const QString &problem);

private:
    // The value, or nothing when the key is missing or null.
    std::optional<QJsonValue> present(QLatin1StringView key) const;
    QJsonValue required(QLatin1StringView key) const;

    const QJsonObject &m_object;
};

// Writes a whole file atomically: the content goes to a temporary file beside it that then
// replaces the old file, so a failed write leaves the previous content as it was. Creates the
// folder first. `what` names the file in error messages ("the Activity Log file"). Nothing is
// written through a symbolic link at `path`.
void writeFileAtomically(const QString &path, const QByteArray &content, const QString &what);
// The whole file, read only when it is a regular file (a link or a FIFO there is refused, never
// followed or waited on); throws StorageError "Could not read <what>: <reason>".
QByteArray readWholeFile(const QString &path, const QString &what);

} // namespace quillmot::storagejson
