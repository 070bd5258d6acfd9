#pragma once

#include "core/Clock.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;

namespace quillmot {

// What a result viewer's controller asks of its window and of the application.
struct ResultViewerHooks {
    // The window: show `ResultViewerController::showResultScript()` afresh, close (the close path calls
    // `prepareToClose`), follow the page's height.
    std::function<void()> reloadPage;
    std::function<void()> closeWindow;
    std::function<void(double contentHeight)> applyContentHeight;
    // Asks where to export; `done` gets the chosen path, or nothing when the user cancelled.
    std::function<void(const QString &suggestedFileName, std::function<void(std::optional<QString>)> done)>
        chooseExportPath;
    // The application: put a text on the clipboard and confirm it, confirm an export, hand a
    // text to the chat service, open a web link, show a failure, write the debug log.
    std::function<void(const QString &text, const QString &confirmation)> copy;
    std::function<void()> htmlSaved;
    std::function<void(const QString &markdown, const QString &filePath)> continueInChat;
    std::function<void(const QUrl &url)> openURL;
    std::function<void(const QString &title, const QString &detail)> failure;
    std::function<void(const QString &message)> log;
};

// One result viewer, without its window: the text it shows, the messages of its page, and the
// writing of edits back to the result file.
//
// An edit is written 700 ms after the last change and when the viewer closes. A write that
// fails keeps the text: the next change and the close try again, and the user is told each
// time. When even the close cannot write, the viewer stays open so the edit can still be copied.
class ResultViewerController {
public:
    static constexpr std::chrono::milliseconds saveDelay { 700 };

    // Reads the file; an unreadable file opens as an empty text.
    ResultViewerController(
        QString filePath, QString themeMode, ResultViewerHooks hooks, Clock &clock = Clock::system());
    ~ResultViewerController();
    ResultViewerController(const ResultViewerController &) = delete;
    ResultViewerController &operator=(const ResultViewerController &) = delete;

    const QString &filePath() const { return m_filePath; }
    // "Quillmot Result - " and the file's name without extension.
    QString windowTitle() const;
    QString themeMode() const { return m_themeMode; }
    const QString &currentMarkdown() const { return m_currentMarkdown; }
    const std::optional<QString> &pendingMarkdown() const { return m_pendingMarkdown; }

    // The script that shows the current text and theme in the page, with the images of the
    // file's folder inlined.
    QString showResultScript() const;
    QString baseFolder() const;

    // Reloads the page when the theme ("light", "dark", "system") changed.
    void setThemeMode(const QString &themeMode);

    // One message of the page, by its name; payloads of the wrong type are ignored.
    void handlePageMessage(const QString &name, const QJsonValue &payload);

    // Writes what is pending. Nothing on success (or with nothing to write), else the reason;
    // the text then stays pending.
    std::optional<QString> saveNow();
    // The close path: drops the delayed write and writes at once. False when the write failed
    // and the window should stay open.
    bool prepareToClose();
    // The editor's text as the page holds it when the window closes: keys typed just before the
    // close may not have reached us as change messages yet.
    void takeTextAtClose(const QString &text);

private:
    void textChanged(const QString &text);
    void cancelDelayedSave();
    // The content when the text has a header, else the whole text.
    QString copyableText() const;
    void copyAsPlainText();
    void copyAsMarkdown();
    void exportHTML(const QJsonObject &payload);
    void continueInChat();
    QString baseName() const;

    QString m_filePath;
    QString m_themeMode;
    ResultViewerHooks m_hooks;
    Clock &m_clock;
    QString m_currentMarkdown;
    std::optional<QString> m_pendingMarkdown;
    Clock::TimerId m_saveTimer = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
