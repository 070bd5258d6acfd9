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
    // The finish page's shortcut: `finishHotkeyDisplay` of the one above.
    Q_PROPERTY(QString finishHotkeyDisplay READ finishHotkeyDisplay CONSTANT FINAL)
    // The finish page's artwork; empty when there is no resources folder.
    Q_PROPERTY(QUrl finishArtworkURL READ finishArtworkURL CONSTANT FINAL)

public:
    // Where the provider's keys are made.
    static QUrl apiKeyPageURL() { return QUrl(QStringLiteral("https://platform.openai.com/api-keys")); }

    // `openURL` answers whether an application took the link.
    OnboardingViewContext(
        QString helpersPanelHotkeyDisplay, std::function<bool(const QUrl &)> openURL, QObject *parent = nullptr);

    const QString &helpersPanelHotkeyDisplay() const { return m_helpersPanelHotkeyDisplay; }
    QString finishHotkeyDisplay() const { return finishHotkeyDisplay(m_helpersPanelHotkeyDisplay); }
    QUrl finishArtworkURL() const;

    // A shortcut as the finish page's last sentence ends in it: trimmed, its spaces no-break
    // spaces, so that it never breaks across lines nor parts from the word before it.
    static QString finishHotkeyDisplay(const QString &display);
    // Where the finish artwork is looked for in `resourceRoot`: the PNG when it exists, else the
    // JPEG whether or not that exists (the page shows a placeholder for what it cannot read).
    static QUrl finishArtworkURL(const QString &resourceRoot);
    // "How to get key": the provider's key page in the default browser.
    Q_INVOKABLE void openAPIKeyPage();

private:
    QString m_helpersPanelHotkeyDisplay;
    std::function<bool(const QUrl &)> m_openURL;
};

} // namespace quillmot
