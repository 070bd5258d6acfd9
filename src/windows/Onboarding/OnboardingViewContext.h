#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quillmot {

// What the wizard's pages need beyond its model: the helpers panel's shortcut as the last page
// names it, and the way out to the desktop for the key page's link.
class OnboardingViewContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The setup wizard's controller makes its view context.")
    Q_PROPERTY(QString helpersPanelHotkeyDisplay READ helpersPanelHotkeyDisplay CONSTANT FINAL)

public:
    // Where the provider's keys are made.
    static QUrl apiKeyPageURL() { return QUrl(QStringLiteral("https://platform.openai.com/api-keys")); }

    // `openURL` answers whether an application took the link.
    OnboardingViewContext(
        QString helpersPanelHotkeyDisplay, std::function<bool(const QUrl &)> openURL, QObject *parent = nullptr);

    const QString &helpersPanelHotkeyDisplay() const { return m_helpersPanelHotkeyDisplay; }
    // "How to get key": the provider's key page in the default browser.
    Q_INVOKABLE void openAPIKeyPage();

private:
    QString m_helpersPanelHotkeyDisplay;
    std::function<bool(const QUrl &)> m_openURL;
};

} // namespace quillmot
