#pragma once

// The desktop's URL opener as the tests see it: an `xdg-open` first on the application's PATH
// that writes down each link it is given, one per line, and opens nothing. Links leave the
// application only through the desktop's opener, so what this one wrote is all that left. Its
// exit code is the test's to choose: a real one exits 1 when no application takes the link.

#include "e2e/support/ApplicationUnderTest.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace quillmot::test {

class UrlOpenerStandIn {
public:
    // Put first on `app`'s PATH from its next start.
    explicit UrlOpenerStandIn(AppProcess &app, int exitCode = 0)
    {
        const QString script = m_folder.filePath(QStringLiteral("xdg-open"));
        writeFile(script,
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                .arg(linksFile())
                .arg(exitCode)
                .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        app.putFirstOnPath(m_folder.path());
    }

    // The links opened so far, in order.
    QList<QUrl> links() const
    {
        QList<QUrl> opened;
        const QStringList lines = QString::fromUtf8(readFile(linksFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            opened << QUrl(line);
        return opened;
    }

private:
    QString linksFile() const { return m_folder.filePath(QStringLiteral("opened-links")); }

    QTemporaryDir m_folder;
};

} // namespace quillmot::test
