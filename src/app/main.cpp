#include "app/AppRuntimeMetadata.h"
#include "app/DebugLogger.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    quillmot::DebugLogger::log(QStringLiteral("Build info: ") + quillmot::AppRuntimeMetadata::logSummary());
    const int status = app.exec();
    quillmot::DebugLogger::flush();
    return status;
}
