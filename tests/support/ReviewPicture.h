#pragma once

// Where QUILLMOT_SCREENSHOT_DIR names a folder (scripts/screenshots), a window's picture is kept
// there for a person to look at, named by what it shows, the appearance and the screen's scale.

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickWindow>
#include <QString>

namespace quillmot::test {

// Keeps the window as drawn as <prefix>-<name>-<light|dark>@<scale>x.png.
inline void keepReviewPicture(QQuickWindow *window, const QString &prefix, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    EXPECT_TRUE(window->grabWindow().save(
        QStringLiteral("%1/%2-%3-%4@%5x.png")
            .arg(folder, prefix, name, Theme::instance()->isDark() ? QStringLiteral("dark") : QStringLiteral("light"))
            .arg(window->devicePixelRatio())))
        << "could not keep the picture " << name.toStdString();
}

} // namespace quillmot::test
