/*
 * Writes a prompt to the first free name beside the helper's file and returns either the path or
 * the reason, turning a std::exception from the file calls into failure text.
 */
#include "model/HelperPromptOtherVersion.h"

#include "model/ConfigFileOperations.h"

#include <QFileInfo>

namespace quillmot {

KeptPromptVersion keepOtherPromptVersion(const QString &helperFilePath, const QString &prompt)
{
    const QFileInfo helperFile(helperFilePath);
    // Only the last suffix is dropped: "a.b.md" gives the stem "a.b.other-version".
    const QString stem = helperFile.absolutePath() + QLatin1Char('/') + helperFile.completeBaseName()
        + QStringLiteral(".other-version");
    try {
        // Tries the plain name first, then "-2" up to "-999".
        for (int counter = 1; counter < 1000; ++counter) {
            const QString path = stem + (counter == 1 ? QString() : QLatin1Char('-') + QString::number(counter))
                + QStringLiteral(".txt");
            if (configfiles::entryExists(path))
                continue;
            configfiles::writeRegularFileAtomically(path, (prompt + QLatin1Char('\n')).toUtf8());
            return { path, {} };
        }
        return { std::nullopt, QStringLiteral("Every name for it beside '%1' is taken.").arg(helperFilePath) };
    } catch (const std::exception &error) {
        return { std::nullopt, QString::fromUtf8(error.what()) };
    }
}

} // namespace quillmot
