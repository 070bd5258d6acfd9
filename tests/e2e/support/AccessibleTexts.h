#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillmot::test {

// What a window of another process shows, as it tells the accessibility bus: the names of its
// showing elements and the contents of its text elements, in the order of its tree. Empty while
// the process or the window (by its title) is not on the bus. The process must have started with
// the desktop's accessibility support on: programs look for the bus only when they start.
QStringList accessibleTexts(qint64 pid, const QString &windowTitle);
// The middle of the first showing element of that name (a button's caption) in the window, in
// screen coordinates: where a person clicks it. None while there is no such element.
std::optional<QPoint> accessibleElementCentre(qint64 pid, const QString &windowTitle, const QString &name);
// As `accessibleElementCentre`, once the element is there and has stayed in one place for a moment:
// a window just shown may still be placed by the window manager or lay its rows out again, and a
// click at where the element was a moment before lands beside it. None if that takes `timeoutMs`.
std::optional<QPoint> accessibleElementSettledCentre(
    qint64 pid, const QString &windowTitle, const QString &name, int timeoutMs = 5000);
// The middle of the first showing text element (a text field or area) whose contents start with
// `text`: where a person clicks to edit it. None while there is no such element.
std::optional<QPoint> accessibleTextCentre(qint64 pid, const QString &windowTitle, const QString &text);
// Where each showing element whose name starts with `name` is, in screen coordinates, in the order
// of the window's tree: several rows or buttons may share a caption, the place tells them apart.
// The description of the first showing element of that name (what a button says it does or shows
// now, such as a shortcut field's "Press shortcut..."); none while there is no such element.
std::optional<QString> accessibleElementDescription(qint64 pid, const QString &windowTitle, const QString &name);
QList<QRect> accessibleElementRects(qint64 pid, const QString &windowTitle, const QString &name);
// The contents of the first showing editable text element of that name (an editor or a field, not
// a label that reads the same), with the bus's paragraph and line separators given back as line
// feeds; none while there is no such element.
std::optional<QString> accessibleEditorText(qint64 pid, const QString &windowTitle, const QString &name);
// The middle of that element, in screen coordinates: where a person clicks to type in it.
std::optional<QPoint> accessibleEditorCentre(qint64 pid, const QString &windowTitle, const QString &name);

// One showing element as a screen reader meets it: its role as the bus names it ("heading",
// "paragraph", "link", "push button" …), its name, its text contents and the actions it offers.
struct AccessibleElement {
    QString role;
    QString name;
    QString text;
    QStringList actions;
    bool focused = false; // it has the keyboard now
    bool focusable = false; // it says it can take the keyboard
    bool enabled = true;
    bool checked = false; // the one on of a pair of switches, say
};
// Every showing element of the window, in the order of its tree.
QList<AccessibleElement> accessibleElements(qint64 pid, const QString &windowTitle);

// Presses the first showing element of that name through its own action ("Press", or "Toggle" for
// a switch that offers no press), as a screen reader does, with no pointer. False when there is
// no such element or it offers neither action.
bool accessiblePress(qint64 pid, const QString &windowTitle, const QString &name);
// Asks the first showing element of that name for the keyboard, as a screen reader moves the focus.
// False when there is no such element or it refuses.
bool accessibleFocus(qint64 pid, const QString &windowTitle, const QString &name);
// The name of the showing element that has the keyboard now; none when no element of the window has.
std::optional<QString> accessibleFocusedName(qint64 pid, const QString &windowTitle);
// The showing element that has the keyboard now, by its name, and where it is in screen
// coordinates; none when no element of the window has it.
struct AccessibleFocus {
    QString name;
    QRect rect;
};
std::optional<AccessibleFocus> accessibleFocusedElement(qint64 pid, const QString &windowTitle);

// Every text a screen reader can read of the window's showing elements: each one's name,
// description and text contents, in the order of its tree (empty ones left out).
QStringList accessibleReadableTexts(qint64 pid, const QString &windowTitle);

// Listens on the accessibility bus, for as long as it lives, to every event of the process a
// client can hear ("object:", "window:" and "focus:" ones: text changes and caret moves, name,
// description and value changes, states, children …), and keeps each text an event carries with
// the name, description and text contents of its source at that moment, as a client hears them.
// The bus's events arrive while the event loop runs.
class AccessibleEventTextsWatch {
public:
    explicit AccessibleEventTextsWatch(qint64 pid);
    ~AccessibleEventTextsWatch();
    AccessibleEventTextsWatch(const AccessibleEventTextsWatch &) = delete;
    AccessibleEventTextsWatch &operator=(const AccessibleEventTextsWatch &) = delete;

    // Each as "<event type>: <text>", in the order heard.
    QStringList texts() const;
    // How many events of that type ("object:text-changed:insert") were heard.
    int heard(const QString &eventType) const;

private:
    struct Listener;
    std::unique_ptr<Listener> m_listener;
};

// Watches the accessibility bus, for as long as it lives, for a row of a pop-up menu of the
// process taking the keyboard, as when a person moves through an open menu with the arrow keys.
// An open menu (the tray's, say) is no window of the application on the bus, so its rows are
// found from the row that takes the keyboard. The bus's events arrive while the event loop runs.
class AccessibleMenuWatch {
public:
    explicit AccessibleMenuWatch(qint64 pid);
    ~AccessibleMenuWatch();
    AccessibleMenuWatch(const AccessibleMenuWatch &) = delete;
    AccessibleMenuWatch &operator=(const AccessibleMenuWatch &) = delete;

    // The captions of the rows of the menu one of whose rows last took the keyboard, top to
    // bottom, separators left out; empty till one did, or since `forget`.
    QStringList rows() const;
    // The same menu with its separators in their places, each as "[separator]" followed by the
    // words it shows, if any (a heading of its own).
    QStringList rowsAndSeparators() const;
    void forget();

private:
    struct Listener;
    std::unique_ptr<Listener> m_listener;
};

} // namespace quillmot::test
