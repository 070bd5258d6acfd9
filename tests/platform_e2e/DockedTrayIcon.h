#pragma once

#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <optional>

namespace quillmot::test {

// An XEmbed tray icon docked in trayer: the window of the program `instance` that the tray has
// reparented (not a top-level), on the display of `environment`; none while it is not docked.
std::optional<QRect> dockedIconGeometry(const QString &instance = QStringLiteral("quillmot"),
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace quillmot::test
