#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringList>

namespace quillmot {

// An image file the Ask panel will not take: the message is the title a status shows, the advice
// the sentence under it.
class AskImageFileError : public Error {
public:
    AskImageFileError(QString title, QString advice);
    const QString &title() const noexcept { return message(); }
    const QString &advice() const noexcept { return m_advice; }

private:
    QString m_advice;
};

// Which files may be attached to an Ask instruction as its image.
namespace AskImageFilePolicy {

// 10 MiB: a file of exactly this size passes, one byte more is refused.
inline constexpr qint64 maximumFileBytes = 10'485'760;

// png, jpg, jpeg, webp, gif, tif, tiff, heic (compared trimmed and lower-cased).
const QStringList &allowedExtensions();
// The file dialog's filter: "Images (*.png *.jpg …)", each pattern also in upper case.
QStringList fileDialogNameFilters();
// "Choose an image file up to 10.5 MB."
QString fileDialogMessage();

AskImageFileError validationError(const QString &title, const QString &advice);

// Throws AskImageFileError unless `path` names a regular file with an allowed extension and a
// size within the limit. Reads only the file's metadata.
void validate(const QString &path);

} // namespace AskImageFilePolicy

} // namespace quillmot
