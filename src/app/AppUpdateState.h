/*
 * Holds the outcome of an update check as a small value and builds the status menu's and the
 * tooltip's text from it. The factories pair a kind with its version and the text functions read
 * the two back, so no finished text has to be kept in step with the state.
 */
#pragma once

#include <QString>

namespace quillmot {

// What the update check last reported. Equal when the case and the version text are equal.
struct AppUpdateState {
    enum class Kind { none, available, downloaded };

    Kind kind = Kind::none;
    QString version;

    static AppUpdateState none() { return {}; }
    static AppUpdateState available(QString version) { return { Kind::available, std::move(version) }; }
    static AppUpdateState downloaded(QString version) { return { Kind::downloaded, std::move(version) }; }

    bool isNone() const { return kind == Kind::none; }
    friend bool operator==(const AppUpdateState &a, const AppUpdateState &b)
    {
        // The version is ignored when both kinds are none, so two such states are equal whatever
        // text they hold; available "1.2" and downloaded "1.2" still differ.
        return a.kind == b.kind && (a.kind == Kind::none || a.version == b.version);
    }

    // The status menu's header line.
    QString menuLineText(const QString &appName) const
    {
        switch (kind) {
        case Kind::none:
            return appName + QStringLiteral(" is ready");
        case Kind::available:
            return QStringLiteral("Update ") + version + QStringLiteral(" available");
        case Kind::downloaded:
            return QStringLiteral("Update ") + version + QStringLiteral(" ready to install");
        }
        // Reached only if the kind holds a value outside the enum, since each enumerator returns
        // above.
        return {};
    }

    // The tray icon's tooltip.
    QString tooltipText() const
    {
        switch (kind) {
        case Kind::none:
            return QStringLiteral("Quillmot");
        case Kind::available:
            return QStringLiteral("Quillmot update ") + version + QStringLiteral(" available");
        case Kind::downloaded:
            return QStringLiteral("Quillmot update ") + version + QStringLiteral(" ready to install");
        }
        return {};
    }
};

} // namespace quillmot
