#pragma once

#include "panels/ResultViewerWindow/ResultViewerController.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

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
//
// A window is made before anyone asks for it: its page loads while it waits hidden, so the
// viewer that takes it only hands the page its result.
class ResultViewerWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int id = 0;
        QString filePath;
        QString themeMode;
        // When the application asked for the viewer (milliseconds since the epoch; 0 unknown).
        qint64 requestedAtMs = 0;
    };

    explicit ResultViewerWindow(ResultViewerHost &host);
    ~ResultViewerWindow() override;

    int id() const { return m_id; }
    // Takes a result and shows it in front with the keyboard focus.
    void open(const Options &options);
    void setThemeMode(const QString &themeMode);
    // Closes even when the pending edit cannot be written (the application is going away).
    void closeForShutdown();
    void evaluate(int requestID, const QString &script);

signals:
    void closed(int id);
    // The page's first height report for its result: the answer is on screen.
    void shown(int id);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageLoaded(bool ok);
    void showResult();
    void markStep(const char *name);
    void applyAppearanceColor();
    void applyContentHeight(double contentHeight);
    void chooseExportPath(const QString &suggestedFileName, std::function<void(std::optional<QString>)> done);
    QSize decorationSize() const;
    void readEditorThenClose();

    int m_id = 0;
    ResultViewerHost &m_host;
    std::unique_ptr<ResultViewerController> m_controller;
    QWebEngineView *m_view = nullptr;
    ResultViewerPage *m_page = nullptr;
    QElapsedTimer m_openedAt;
    qint64 m_requestedAtMs = 0;
    QString m_steps;
    bool m_pageLoaded = false;
    bool m_pageFailed = false;
    bool m_resultWaitsForPage = false;
    QTimer m_storeWidthTimer;
    QSize m_requestedSize;
    bool m_userResized = false;
    bool m_didApplyContentHeight = false;
    bool m_reportedShown = false;
    bool m_closing = false;
    bool m_forceClose = false;
    bool m_readingEditor = false;
    bool m_editorRead = false;
    int m_editorReads = 0;
};

} // namespace quillmot
