#pragma once

// The small formatters of debug-log lines, one spelling for every file: flags as true/false, ids
// in upper case without braces ("nil" when absent), durations with a fixed number of decimals in
// the C locale.

#include <QDebug>
#include <QElapsedTimer>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// What QDebug prints for `value` (a rectangle, a screen, a colour), without quotes or spaces.
template <typename T> QString debugText(const T &value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

inline QString idText(const std::optional<QUuid> &id)
{
    return id ? idText(*id) : QStringLiteral("nil");
}

// "1.234"
inline QString seconds3(double value)
{
    return QString::asprintf("%.3f", value);
}

// The milliseconds since the timer started, "12.3".
inline QString ms(const QElapsedTimer &timer)
{
    return QString::asprintf("%.1f", double(timer.nsecsElapsed()) / 1e6);
}

} // namespace quillmot
