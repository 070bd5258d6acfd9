#pragma once

#include "core/DebugLogger.h"

#include <QString>

namespace quillmot {

// Every debug-log line of the Settings window starts "settings: ".
inline void settingsLog(const QString &message)
{
    DebugLogger::log(QStringLiteral("settings: ") + message);
}

} // namespace quillmot
