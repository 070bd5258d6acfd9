#pragma once

// A folder nothing can be created in, renamed in or removed from, even by root: the immutable
// attribute (chattr). It stands for a disk that refuses the application's writes.

#include <QProcess>
#include <QString>

namespace quillmot::test {

// Sets or clears the attribute; whether the change took (it needs root, and a file system that
// has the attribute).
inline bool setFolderImmutable(const QString &folder, bool immutable)
{
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), { immutable ? QStringLiteral("+i") : QStringLiteral("-i"), folder });
    return chattr.waitForFinished(5000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

} // namespace quillmot::test
