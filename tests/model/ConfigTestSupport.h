#pragma once

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "model/Helper.h"
#include "support/FixedBuildMode.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmot::test {


// A temporary home whose debug log starts afresh in it, with helpers to read the log and to look
// at folders.
class ConfigFolderTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }
    void TearDown() override
    {
        DebugLogger::flush();
        AppRuntimeMetadata::setProvider(nullptr);
    }

    // What the debug log holds so far.
    static QString debugLog()
    {
        DebugLogger::flush();
        QFile file(DebugLogger::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The folder's entries (hidden ones included), sorted by exact name.
    static QStringList entries(const QString &folder)
    {
        QStringList names
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end());
        return names;
    }

    static QStringList helperNames(const QList<Helper> &helpers)
    {
        QStringList names;
        for (const Helper &helper : helpers)
            names.append(helper.name);
        return names;
    }
};

} // namespace quillmot::test
