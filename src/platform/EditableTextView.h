#pragma once

#include <QString>

namespace quillmot {

// A text view of one of the application's own windows, as dictation into it sees it: a view
// that may close, or stop being editable, while the recording is transcribed.
class EditableTextView {
public:
    virtual ~EditableTextView() = default;
    virtual bool isEditable() const = 0;
    // Shown in a window (a view taken out of its window cannot take text).
    virtual bool hasWindow() const = 0;
    // Gives the view the keyboard focus of its window.
    virtual void makeFirstResponder() = 0;
    // Replaces the selection with `text`, or inserts it at the caret when nothing is selected.
    virtual void insertText(const QString &text) = 0;
};

} // namespace quillmot
