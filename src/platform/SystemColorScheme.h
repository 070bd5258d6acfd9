#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace quillmot {

// Whether the desktop asks for dark colours: the portal's "color-scheme" setting where a portal
// answers, else the lightness of the application palette's window colour.
class SystemColorScheme {
public:
    static bool prefersDark();
    // The portal's answer alone: none without a portal or when it states no preference.
    static std::optional<bool> desktopPrefersDark();
};

// Reports changes of the desktop's colour scheme (the portal's setting) and of the application
// palette. Nothing is polled: the portal's signal and Qt's palette event wake it.
class SystemColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SystemColorSchemeWatcher(QObject *parent = nullptr);
    ~SystemColorSchemeWatcher() override;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void portalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

} // namespace quillmot
