#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillmot::test {

// What the accessibility bus says of one showing element of a window of another process: whether
// it can be used now, has the keyboard, and is the selected item of its list. None while there is
// no showing element of that name.
struct AccessibleElementStates {
    bool enabled = false; // sensitive: a press would act
    bool focused = false;
    bool selected = false;
    bool checked = false; // a switch or a choice that is on
    bool pressed = false; // a toggle button that is down
};
std::optional<AccessibleElementStates> accessibleElementStates(
    qint64 pid, const QString &windowTitle, const QString &name);
// The names of the window's showing elements that say they are selected, in the order of its tree.
QStringList accessibleSelectedNames(qint64 pid, const QString &windowTitle);

// Listens on the bus, for as long as it lives, for elements of the process becoming selected or no
// longer selected, as a screen reader hears a list's highlight move. The bus's events arrive while
// the event loop runs.
class AccessibleSelectionWatch {
public:
    explicit AccessibleSelectionWatch(qint64 pid);
    ~AccessibleSelectionWatch();
    AccessibleSelectionWatch(const AccessibleSelectionWatch &) = delete;
    AccessibleSelectionWatch &operator=(const AccessibleSelectionWatch &) = delete;

    // Each change heard so far: the element's name and whether it is selected now.
    QList<QPair<QString, bool>> heard() const;

private:
    struct Listener;
    std::unique_ptr<Listener> m_listener;
};

// Listens on the bus, for as long as it lives, for elements of the process whose `state` ("checked",
// "pressed" …) turns on or off, as a screen reader hears a switch change.
class AccessibleStateWatch {
public:
    AccessibleStateWatch(qint64 pid, const QString &state);
    ~AccessibleStateWatch();
    AccessibleStateWatch(const AccessibleStateWatch &) = delete;
    AccessibleStateWatch &operator=(const AccessibleStateWatch &) = delete;

    // Each change heard so far: the element's name and whether the state is on now.
    QList<QPair<QString, bool>> heard() const;

private:
    struct Listener;
    std::unique_ptr<Listener> m_listener;
};

} // namespace quillmot::test
