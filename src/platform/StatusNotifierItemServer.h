#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace quillmot {

class StatusNotifierItemAdaptor;
class StatusNotifierItemAnswers;

// The tray icon's StatusNotifier item as a host reads it, answered on a thread of its own.
//
// A host reads the icon again after every new frame (its theme path, its images, its name: three
// calls), and Qt's tray icon answers each call on the main thread: an icon animating while the
// user dictates woke the main thread some twenty times a second for those answers alone. This
// item takes the place of Qt's on Qt's own connection (Qt keeps the bus name, the registration
// with the watcher and the menu) and answers from the images and tool tip it was last given. What
// the host asks the item to do comes back on the main thread.
class StatusNotifierItemServer : public QObject {
    Q_OBJECT
public:
    // Takes the place of the item Qt registered for its latest tray icon; none, with the reason in
    // `why`, when Qt registered none or ours could not take its place (Qt's stays then).
    static std::unique_ptr<StatusNotifierItemServer> takeOver(QString *why);
    ~StatusNotifierItemServer() override;

    // The icon's images, square, one per size; the host is told a new icon is there.
    void setIcon(const QList<QImage> &images);
    void setToolTip(const QString &toolTip);
    // The sides of the images a host is offered: the tray's own sizes and the small and medium
    // ones hosts look for first.
    static QList<int> iconSides() { return { 16, 22, 32, 44 }; }

Q_SIGNALS:
    // The host activated the item (a click on the icon).
    void activated();

private:
    explicit StatusNotifierItemServer(QString connectionName);

    QString m_connectionName; // Qt's connection of the tray icon
    QThread m_thread;
    StatusNotifierItemAnswers *m_answers = nullptr; // lives on m_thread, deleted when it ends
    StatusNotifierItemAdaptor *m_adaptor = nullptr; // m_answers' interface
};

} // namespace quillmot
