#pragma once

#include <QObject>
#include <QTimer>

namespace quillmot {

// Lets text carets stop blinking once nobody has typed, clicked or moved the focus for a while, as
// the desktop's own text fields do: a caret blinks twice a second, and a window left open with its
// field focused would otherwise wake the app that often for as long as it stays open. The caret
// stays shown while it rests, and blinks again at the next key, click or focus change.
class CaretBlinkRest final : public QObject {
    Q_OBJECT
public:
    // `rest`: how long the caret blinks after the last input. Watches every window of the
    // application from then on; one is enough.
    explicit CaretBlinkRest(int restMs = 10000, QObject *parent = nullptr);
    ~CaretBlinkRest() override;

    bool resting() const { return m_resting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QTimer m_rest; // single shot: nothing runs while the caret rests
    int m_flashTimeMs;
    bool m_resting = false;
};

} // namespace quillmot
