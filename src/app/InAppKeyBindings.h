#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>

#include <functional>

namespace quillmot {

// Keys that act in every window of the application and in the open tray menu, as a menu bar's
// key equivalents would; X11 has no global menu bar to carry them. A key acts only while no
// shortcut recorder is taking keys.
class InAppKeyBindings : public QObject {
public:
    struct Binding {
        QKeyCombination keys;
        std::function<void()> action;
    };

    // Watches the whole application from now until it is destroyed.
    explicit InAppKeyBindings(QList<Binding> bindings, QObject *parent = nullptr);
    ~InAppKeyBindings() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Binding> m_bindings;
};

} // namespace quillmot
