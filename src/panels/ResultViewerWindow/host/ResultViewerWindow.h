#pragma once

#include "panels/ResultViewerWindow/ResultViewerController.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QTemporaryFile;
class QWebEngineView;

namespace quillmot {

class ResultViewerHost;
class ResultViewerPage;

// What the page's script calls: one method for the eight named messages.
class ResultViewerBridge : public QObject {
    Q_OBJECT
public:
    explicit ResultViewerBridge(std::function<void(const QString &, const QJsonValue &)> handler, QObject *parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

public slots:
    void post(const QString &name, const QJsonValue &payload) { m_handler(name, payload); }

private:
    std::function<void(const QString &, const QJsonValue &)> m_handler;
};

// One result viewer: a floating window with the result page in a web view. It sizes itself to
// the page until the user resizes it, closes on Escape, and hands the page's messages to its
// controller.
class ResultViewerWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int id = 0;
        QString filePath;
        QString themeMode;
    };

    ResultViewerWindow(const Options &options, ResultViewerHost &host);
    ~ResultViewerWindow() override;

    int id() const { return m_id; }
    // Shows the window in front with the keyboard focus.
    void present();
    void setThemeMode(const QString &themeMode);
    // Closes even when the pending edit cannot be written (the application is going away).
    void closeForShutdown();
    void evaluate(int requestID, const QString &script);

signals:
    void closed(int id);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reloadPage();
    void applyAppearanceColor();
    void applyContentHeight(double contentHeight);
    void chooseExportPath(const QString &suggestedFileName, std::function<void(std::optional<QString>)> done);
    QSize decorationSize() const;

    int m_id;
    ResultViewerHost &m_host;
    std::unique_ptr<ResultViewerController> m_controller;
    QWebEngineView *m_view = nullptr;
    ResultViewerPage *m_page = nullptr;
    std::unique_ptr<QTemporaryFile> m_largePageFile;
    QElapsedTimer m_openedAt;
    QTimer m_storeWidthTimer;
    QSize m_requestedSize;
    bool m_userResized = false;
    bool m_didApplyContentHeight = false;
    bool m_reportedShown = false;
    bool m_closing = false;
    bool m_forceClose = false;
};

} // namespace quillmot
