#include "ui/SecureTextKeeper.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <algorithm>
#include <limits>
#include <utility>

namespace quillmot {

namespace {

bool onlyBullets(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == SecureTextKeeper::bullet; });
}

// Whether the field would put the key's text in itself: the rule of Qt's own line edits, so that
// the keeper takes exactly the keys the field would have typed (Ctrl with a letter is a command,
// AltGr with one a character).
bool typesText(const QKeyEvent &key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// The selection as positions in `kept`'s text, start before end; an empty one at the caret.
std::pair<int, int> selection(const KeptText &kept)
{
    const int length = int(kept.text.size());
    const int start = std::clamp(std::min(kept.selectionStart, kept.selectionEnd), 0, length);
    const int end = std::clamp(std::max(kept.selectionStart, kept.selectionEnd), start, length);
    if (start == end) {
        const int cursor = std::clamp(kept.cursor, 0, length);
        return { cursor, cursor };
    }
    return { start, end };
}

KeptText atCursor(QString text, int cursor)
{
    cursor = std::clamp(cursor, 0, int(text.size()));
    return { std::move(text), cursor, cursor, cursor };
}

} // namespace

std::optional<KeptText> withTyped(const KeptText &kept, const QString &typed, int maximumLength)
{
    const auto [start, end] = selection(kept);
    if (!typed.isEmpty() && kept.text.size() - (end - start) + typed.size() > maximumLength)
        return std::nullopt;
    QString text = kept.text;
    text.replace(start, end - start, typed);
    return atCursor(std::move(text), start + int(typed.size()));
}

std::optional<KeptText> withInputMethodEdit(
    const KeptText &kept, const QInputMethodEvent &event, const QString &composing, int maximumLength)
{
    const QString &commit = event.commitString();
    const int replacementStart = event.replacementStart();
    const int replacementLength = std::max(event.replacementLength(), 0);
    if (commit.isEmpty() && replacementLength == 0 && event.preeditString() == composing)
        return kept;

    const auto [start, end] = selection(kept);
    QString text = kept.text;
    text.remove(start, end - start);
    int cursor = std::clamp(kept.cursor, 0, int(kept.text.size()));
    if (cursor > start)
        cursor -= std::min(cursor, end) - start;

    // The range is counted from the caret. The caret ends after the commit; with nothing committed
    // it keeps its place among the characters left.
    const int at = std::clamp(cursor + replacementStart, 0, int(text.size()));
    const int replaced = std::min(at + replacementLength, int(text.size())) - at;
    if (!commit.isEmpty() && text.size() - replaced + commit.size() > maximumLength)
        return std::nullopt;
    text.replace(at, replaced, commit);
    if (!commit.isEmpty())
        cursor = at + int(commit.size());
    else if (replacementStart <= 0)
        cursor -= std::min(-replacementStart, replacementLength);
    return atCursor(std::move(text), cursor);
}

SecureTextKeeper::SecureTextKeeper(QObject *parent)
    : QObject(parent)
{
}

void SecureTextKeeper::setField(QQuickItem *field)
{
    if (m_field == field)
        return;
    if (m_field) {
        m_field->removeEventFilter(this);
        QObject::disconnect(m_textWatch);
    }
    m_field = field;
    if (m_field) {
        m_field->installEventFilter(this);
        m_textWatch = connect(m_field, SIGNAL(textChanged()), this, SLOT(fieldTextChanged()));
        showBullets(int(m_secret.size()));
    }
    Q_EMIT fieldChanged();
}

void SecureTextKeeper::setSecret(const QString &secret)
{
    if (m_secret == secret)
        return;
    m_secret = secret;
    showBullets(int(m_secret.size()));
    Q_EMIT secretChanged();
}

bool SecureTextKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            if (editable())
                pasteFrom(QClipboard::Clipboard);
            return true;
        }
        // The field's history holds bullets: undoing a deletion would bring back bullets, not
        // the characters deleted.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))
            return true;
        if (editable() && typesText(*key)) {
            if (const std::optional<KeptText> after = withTyped(kept(), key->text(), maximumLength()))
                keep(*after);
            return true;
        }
        return false;
    }
    case QEvent::InputMethod: {
        // What an input method commits, and the composed text it replaces, is edited here; what it
        // composes is never shown, as in the desktop's own password fields.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        if (editable()) {
            if (const std::optional<KeptText> after = withInputMethodEdit(kept(), *input, m_composing, maximumLength()))
                keep(*after);
        }
        m_composing = input->preeditString();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The middle button pastes the selection where the press put the caret.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton)
            return false;
        if (editable() && QGuiApplication::clipboard()->supportsSelection())
            pasteFrom(QClipboard::Selection);
        return true;
    }
    default:
        return false;
    }
}

void SecureTextKeeper::pasteFrom(QClipboard::Mode mode)
{
    if (!editable())
        return;
    const QString text = QGuiApplication::clipboard()->text(mode);
    const KeptText now = kept();
    // Like the field's own paste: nothing to paste still replaces a selection. A paste too long for
    // the field changes nothing (the field has no way to say more), where the field's own would
    // keep its beginning.
    if (text.isEmpty() && now.selectionStart == now.selectionEnd)
        return;
    if (const std::optional<KeptText> after = withTyped(now, text, maximumLength()))
        keep(*after);
}

KeptText SecureTextKeeper::kept() const
{
    return { m_secret, fieldInt("cursorPosition"), fieldInt("selectionStart"), fieldInt("selectionEnd") };
}

int SecureTextKeeper::maximumLength() const
{
    const QVariant maximum = m_field ? m_field->property("maximumLength") : QVariant();
    return maximum.isValid() ? maximum.toInt() : std::numeric_limits<int>::max();
}

void SecureTextKeeper::keep(const KeptText &after)
{
    if (!m_field)
        return;
    // An input method's event that brings no input leaves the caret and selection alone.
    if (after == kept())
        return;
    const bool edited = after.text != m_secret;
    m_secret = after.text;
    showBullets(after.cursor);
    if (edited) {
        Q_EMIT secretChanged();
        Q_EMIT secretEdited();
    }
}

void SecureTextKeeper::fieldTextChanged()
{
    if (m_writing || !m_field)
        return;
    const QString shown = m_field->property("text").toString();
    if (shown.size() == m_secret.size() && onlyBullets(shown))
        return;
    if (shown.size() < m_secret.size() && onlyBullets(shown)) {
        // A deletion (a key, a cut, a selection typed over) leaves the caret where the deleted
        // characters began.
        const qsizetype start = std::clamp<qsizetype>(fieldInt("cursorPosition"), 0, shown.size());
        m_secret.remove(start, m_secret.size() - shown.size());
    } else {
        // Characters reached the field by a way not taken above (an accessibility client writing
        // it, say): they join the secret where they stand, and the field shows bullets again.
        qsizetype lead = 0;
        while (lead < shown.size() && lead < m_secret.size() && shown.at(lead) == bullet)
            ++lead;
        qsizetype trail = 0;
        while (trail < shown.size() - lead && trail < m_secret.size() - lead
            && shown.at(shown.size() - 1 - trail) == bullet)
            ++trail;
        m_secret = m_secret.left(lead) + shown.mid(lead, shown.size() - lead - trail) + m_secret.right(trail);
        showBullets(fieldInt("cursorPosition"));
    }
    Q_EMIT secretChanged();
    Q_EMIT secretEdited();
}

void SecureTextKeeper::showBullets(int cursorPosition)
{
    if (!m_field)
        return;
    m_writing = true;
    m_field->setProperty("text", QString(m_secret.size(), bullet));
    // Also ends a selection the text did not change (one character typed over another).
    m_field->setProperty("cursorPosition", std::clamp(cursorPosition, 0, int(m_secret.size())));
    m_writing = false;
}

bool SecureTextKeeper::editable() const
{
    return m_field && m_field->isEnabled() && !m_field->property("readOnly").toBool();
}

int SecureTextKeeper::fieldInt(const char *name) const
{
    return m_field ? m_field->property(name).toInt() : 0;
}

} // namespace quillmot
