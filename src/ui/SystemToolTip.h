#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// The desktop's own tooltip for a QML control: a window of its own, so it shows in full beside a
// panel too small to hold a hint drawn inside it (the Ask panel's compact bar). It opens at the
// pointer `delay` ms after `shown` turns true and closes as soon as it turns false.
class SystemToolTip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged FINAL)

public:
    explicit SystemToolTip(QObject *parent = nullptr);
    ~SystemToolTip() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    int delay() const { return m_timer.interval(); }
    void setDelay(int delay);

Q_SIGNALS:
    void textChanged();
    void shownChanged();
    void delayChanged();

private:
    void open();
    void close();

    QString m_text;
    bool m_shown = false;
    bool m_open = false; // this tooltip is the one on screen
    QTimer m_timer;
};

} // namespace quillmot
