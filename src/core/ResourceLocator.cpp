/*
 * Takes the resource folder from the environment, else the first existing candidate near the
 * executable or from the build, and joins relative names to it; nothing is cached, so each lookup
 * searches again.
 */
#include "core/ResourceLocator.h"

#include "BuildPaths.h" // generated into the build folder

#include <QDir>
#include <QFileInfo>

namespace quillmot {
namespace {

QString executableFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

} // namespace

QString ResourceLocator::resourceRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("QUILLMOT_RESOURCE_DIR");
    // Taken without checking that it exists, so the candidates below are not tried.
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);

    const QString exeFolder = executableFolder();
    QStringList candidates;
    if (!exeFolder.isEmpty()) {
        // For a program in /opt/q/bin: /opt/q/bin/share/quillmot, then /opt/q/share/quillmot once
        // cleaned.
        candidates << exeFolder + QStringLiteral("/share/quillmot")
                   << exeFolder + QStringLiteral("/../share/quillmot");
    }
#ifdef QUILLMOT_BUILD_RESOURCE_DIR
    // Test and benchmark programs live in sub-folders of the build; they use the build's copy.
    candidates << QStringLiteral(QUILLMOT_BUILD_RESOURCE_DIR);
#endif
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString ResourceLocator::path(const QString &relativePath)
{
    const QString root = resourceRoot();
    // Joined to an empty root, "sounds" would become "/sounds", at the filesystem's root.
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + relativePath;
}

} // namespace quillmot
