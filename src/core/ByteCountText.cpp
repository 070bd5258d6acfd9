/*
 * Turns a byte count into a short size text. Zero and magnitudes under 1000 are answered directly;
 * anything larger is divided by 1000, unit by unit, until its rounded value fits.
 */
#include "core/ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace quillmot {

QString fileByteCountText(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000)
        return QString::number(bytes) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    struct Unit {
        const char *name;
        int decimals;
    };
    static constexpr std::array<Unit, 5> units { { { "KB", 0 }, { "MB", 1 }, { "GB", 2 }, { "TB", 2 }, { "PB", 2 } } };
    double value = double(bytes);
    // 10,500,000 is 10500 as KB, so it goes on to 10.5 as MB. PB takes whatever is left, however
    // large.
    for (std::size_t index = 0; index < units.size(); ++index) {
        value /= 1000.0;
        const Unit &unit = units[index];
        const double scale = std::pow(10.0, unit.decimals);
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes is "1 MB", not "1000 KB".
        if (std::abs(rounded) < 1000.0 || index + 1 == units.size()) {
            QString number = QLocale::c().toString(rounded, 'f', unit.decimals);
            // "2.0" loses its zero and then the bare point, giving "2". Without a point the text
            // is left alone, so "640" keeps its zero.
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            return number + QLatin1Char(' ') + QLatin1String(unit.name);
        }
    }
    return QString();
}

} // namespace quillmot
