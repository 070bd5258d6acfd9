/*
 * Picks which of a clipboard owner's formats a copy should keep. One text target and one image
 * encoding are settled first, then a pass over the offered names adds the other MIME types in the
 * owner's order, so text comes first in the result.
 */
#include "platform/ClipboardTargets.h"

#include <QSet>

namespace quillmot {
namespace {

const QString plainText = QStringLiteral("text/plain");

bool isPlainTextName(const QString &name)
{
    return name == QLatin1String("UTF8_STRING") || name == QLatin1String("STRING") || name == QLatin1String("TEXT")
        || name == QLatin1String("COMPOUND_TEXT") || name.compare(plainText, Qt::CaseInsensitive) == 0
        || name.startsWith(QLatin1String("text/plain;"), Qt::CaseInsensitive);
}

// Made up by the clipboard layer from an image: comes back by itself when the image does.
bool isSynthesized(const QString &name)
{
    return name == QLatin1String("application/x-qt-image");
}

} // namespace

QStringList preferredTextTargets()
{
    return { QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"), plainText,
        QStringLiteral("STRING") };
}

QList<KeptClipboardTarget> clipboardTargetsWorthKeeping(const QStringList &offered)
{
    QList<KeptClipboardTarget> kept;
    for (const QString &target : preferredTextTargets()) {
        if (offered.contains(target)) {
            // Stops at the first match: with STRING and UTF8_STRING both offered, only UTF8_STRING
            // is kept, written back as text/plain with latin1 false.
            kept.append({ target, plainText, target == QLatin1String("STRING") });
            break;
        }
    }

    const QString png = QStringLiteral("image/png");
    QString image;
    if (offered.contains(png)) {
        image = png;
    } else {
        // Without PNG, the owner's first image type stands in.
        for (const QString &name : offered) {
            if (name.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) {
                image = name;
                break;
            }
        }
    }

    QSet<QString> seen;
    for (const QString &name : offered) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        // A name without a slash, such as TARGETS, is no MIME type; plain text names were already
        // dealt with above.
        if (!name.contains(QLatin1Char('/')) || isPlainTextName(name) || isSynthesized(name))
            continue;
        if (name.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) {
            // Offered image/bmp and image/png, only image/png passes.
            if (name == image)
                kept.append({ name, name, false });
            continue;
        }
        kept.append({ name, name, false });
    }
    return kept;
}

} // namespace quillmot
