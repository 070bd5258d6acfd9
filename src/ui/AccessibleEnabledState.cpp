#include "ui/AccessibleEnabledState.h"

#include "ui/WindowView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QLatin1String>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>

#include <cmath>

namespace quillmot::AccessibleEnabledState {

namespace {

// Qt Quick's own node for an item, with the item's enabled state added. Qt's node stays in the
// accessibility cache under its own id (the cache is private, so there is no taking it out), and
// goes with this one, or with the item, whichever the cache lets go of first.
class EnabledAwareNode final : public QAccessibleInterface,
                               public QAccessibleActionInterface,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface,
                               public QAccessibleValueInterface {
public:
    EnabledAwareNode(QQuickItem *item, QAccessibleInterface *inner)
        : m_item(item)
        , m_inner(inner)
        , m_innerId(QAccessible::uniqueId(inner))
    {
        m_enabledWatch = QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
        // Qt Quick puts a control's `Accessible.checked` on the bus but never says it changed: a
        // screen reader would not hear the other switch of a pair turn on. Changes made at once
        // (one switch off, the other on) are told together, once the control has settled.
        m_checkedHeard.setSingleShot(true);
        m_checkedHeard.setInterval(0);
        QObject::connect(&m_checkedHeard, &QTimer::timeout, item, [item] {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
        const int start = QTimer::staticMetaObject.indexOfSlot("start()");
        for (QObject *child : item->children()) {
            const int checkedChanged = child->metaObject()->indexOfSignal("checkedChanged(bool)");
            if (child->inherits("QQuickAccessibleAttached") && checkedChanged >= 0)
                QMetaObject::connect(child, checkedChanged, &m_checkedHeard, start);
        }
    }

    ~EnabledAwareNode() override
    {
        QObject::disconnect(m_enabledWatch);
        if (innerAlive())
            QAccessible::deleteAccessibleInterface(m_innerId);
    }

    bool isValid() const override { return m_item && innerAlive() && m_inner->isValid(); }
    // Answered from our own pointer: the cache may have deleted Qt's node already when it asks.
    QObject *object() const override { return m_item; }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text type) const override
    {
        const QString text = m_inner->text(type);
        // Qt Quick hides a password field's name along with its text. The name is what the label
        // beside the field says (the kit's text field keeps it in `label`), no secret, and without
        // it a screen reader cannot tell what the field is for.
        if (type == QAccessible::Name && text.isEmpty() && m_item && m_inner->state().passwordEdit)
            return m_item->property("label").toString();
        return text;
    }
    void setText(QAccessible::Text type, const QString &text) override { m_inner->setText(type, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }

    QAccessible::State state() const override
    {
        QAccessible::State state = m_inner->state();
        if (!enabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (isLabel())
            state.focusable = false;
        // A control dimmed with the keyboard keeps it (the window holds it for the control, Qt
        // gave it to the scope around): the control has the focus, not the scope.
        if (const auto *view = m_item ? dynamic_cast<const WindowView *>(m_item->window()) : nullptr) {
            if (const QQuickItem *kept = view->keyboardKeptFor())
                state.focused = m_item == kept && view->isActive();
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        case QAccessible::ActionInterface:
            return m_inner->actionInterface() ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
        case QAccessible::TextInterface:
            return m_inner->textInterface() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
        case QAccessible::EditableTextInterface:
            return m_inner->editableTextInterface() ? static_cast<QAccessibleEditableTextInterface *>(this) : nullptr;
        case QAccessible::ValueInterface:
            // The bus offers Increase and Decrease on whatever has a value, and answers them by
            // writing the value, whatever the control's own actions say: a disabled spin box or
            // slider has no value to step (the kit's spin box still says it in its description).
            return enabled() && m_inner->valueInterface() && !wordsItsValueOnly()
                ? static_cast<QAccessibleValueInterface *>(this)
                : nullptr;
        default:
            return m_inner->interface_cast(type);
        }
    }

    // A disabled control offers nothing to do, so a press through the bus fails instead of
    // reporting a success that changed nothing.
    QStringList actionNames() const override
    {
        if (!enabled())
            return {};
        QStringList names = m_inner->actionInterface()->actionNames();
        if (isLabel())
            names.removeAll(QAccessibleActionInterface::setFocusAction());
        return names;
    }
    QString localizedActionName(const QString &name) const override
    {
        return m_inner->actionInterface()->localizedActionName(name);
    }
    QString localizedActionDescription(const QString &name) const override
    {
        return m_inner->actionInterface()->localizedActionDescription(name);
    }
    void doAction(const QString &name) override
    {
        if (enabled() && !(isLabel() && name == QAccessibleActionInterface::setFocusAction()))
            m_inner->actionInterface()->doAction(name);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return m_inner->actionInterface()->keyBindingsForAction(name);
    }

    void selection(int index, int *start, int *end) const override { texts()->selection(index, start, end); }
    int selectionCount() const override { return texts()->selectionCount(); }
    void addSelection(int start, int end) override { texts()->addSelection(start, end); }
    void removeSelection(int index) override { texts()->removeSelection(index); }
    void setSelection(int index, int start, int end) override { texts()->setSelection(index, start, end); }
    int cursorPosition() const override { return texts()->cursorPosition(); }
    void setCursorPosition(int position) override { texts()->setCursorPosition(position); }
    QString text(int start, int end) const override { return texts()->text(start, end); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return texts()->textBeforeOffset(offset, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return texts()->textAfterOffset(offset, boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return texts()->textAtOffset(offset, boundary, start, end);
    }
    int characterCount() const override { return texts()->characterCount(); }
    QRect characterRect(int offset) const override { return texts()->characterRect(offset); }
    int offsetAtPoint(const QPoint &point) const override { return texts()->offsetAtPoint(point); }
    void scrollToSubstring(int start, int end) override { texts()->scrollToSubstring(start, end); }
    QString attributes(int offset, int *start, int *end) const override
    {
        return texts()->attributes(offset, start, end);
    }

    void deleteText(int start, int end) override
    {
        if (enabled())
            m_inner->editableTextInterface()->deleteText(start, end);
    }
    void insertText(int offset, const QString &text) override
    {
        if (enabled())
            m_inner->editableTextInterface()->insertText(offset, text);
    }
    void replaceText(int start, int end, const QString &text) override
    {
        if (enabled())
            m_inner->editableTextInterface()->replaceText(start, end, text);
    }

    QVariant currentValue() const override { return m_inner->valueInterface()->currentValue(); }
    void setCurrentValue(const QVariant &value) override
    {
        if (!enabled())
            return;
        // Qt writes the item's `value`, which undoes what the owner bound there and stores
        // nothing; a control that takes a written number itself says so.
        if (m_item->metaObject()->indexOfMethod("accessibleSetValue(double)") >= 0)
            QMetaObject::invokeMethod(m_item, "accessibleSetValue", Q_ARG(double, value.toDouble()));
        else
            m_inner->valueInterface()->setCurrentValue(value);
    }
    QVariant maximumValue() const override { return m_inner->valueInterface()->maximumValue(); }
    QVariant minimumValue() const override { return m_inner->valueInterface()->minimumValue(); }
    QVariant minimumStepSize() const override { return m_inner->valueInterface()->minimumStepSize(); }

private:
    bool innerAlive() const { return QAccessible::accessibleInterface(m_innerId) == m_inner; }
    bool enabled() const { return m_item && m_item->isEnabled(); }
    // Qt makes every text with the label's role focusable, so a tool that asks the first node of
    // a name for the keyboard lands on the label beside the control. A label is read, not focused.
    bool isLabel() const { return m_item && !m_item->activeFocusOnTab() && m_inner->role() == QAccessible::StaticText; }
    QAccessibleTextInterface *texts() const { return m_inner->textInterface(); }
    // A spin button whose owner words its value without a number (the kit's `value` left NaN) has
    // no value for the bus to read or write; its description says it.
    bool wordsItsValueOnly() const
    {
        const QVariant value = m_item ? m_item->property("value") : QVariant();
        return value.typeId() == QMetaType::Double && std::isnan(value.toDouble());
    }

    QPointer<QQuickItem> m_item;
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
    QMetaObject::Connection m_enabledWatch;
    QTimer m_checkedHeard;
};

bool askingQtQuick = false;

QAccessibleInterface *enabledAwareNode(const QString &className, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // Asked once per class of the item's hierarchy: the first answers for all of them. A web view
    // keeps the node its own module makes for it, which the module may take for its own type.
    if (!item || askingQtQuick || className != QLatin1String(object->metaObject()->className())
        || object->inherits("QQuickWebEngineView"))
        return nullptr;
    askingQtQuick = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    askingQtQuick = false;
    return inner ? new EnabledAwareNode(item, inner) : nullptr;
}

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Asked before the factories installed earlier, Qt Quick's among them.
    QAccessible::installFactory(&enabledAwareNode);
}

} // namespace quillmot::AccessibleEnabledState
