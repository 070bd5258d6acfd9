#pragma once

// Hands an Ask answer that was already saved and recorded to the Ask action's output mode:
// pasted into whatever field has the keyboard now, copied when that fails, or shown in the
// result viewer; every path ends with exactly one final status. Text and images follow different
// rules: an image is pasted only in autoPaste mode. A delivery never says "Result copied" when
// the clipboard did not take the text, and never pastes an image it could not put on the
// clipboard first (what would go in is whatever was there before). An image answer that could
// not be saved is put on the clipboard with a warning, never announced as ready.

#include "model/Helper.h"
#include "triggers/ClipboardImage.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace quillmot {

// The desktop and the status panel, as the delivery uses them.
class AskDeliveryPorts {
public:
    virtual ~AskDeliveryPorts() = default;

    // Whether the focused element takes a paste.
    virtual QCoro::Task<bool> focusedEditableTargetAvailable() = 0;
    // Puts the text on the clipboard and pastes it; the completion sound goes with the key
    // stroke. Into a window of ours only when it is `selectionWindow`, the one the run read its
    // selection in. Throws when nothing was pasted.
    virtual QCoro::Task<void> pasteText(QString text, std::optional<quint64> selectionWindow) = 0;
    // Replaces the clipboard's contents with the text; whether the clipboard took it.
    virtual bool copyText(const QString &text) = 0;
    // The same for an image; throws without the desktop's keyboard access or when the clipboard
    // did not take the image.
    virtual QCoro::Task<void> pasteImage(ClipboardImage image, std::optional<quint64> selectionWindow) = 0;
    virtual bool copyImage(const ClipboardImage &image) = 0;
    // A new result viewer on the saved file.
    virtual void showResult(const QString &filePath) = 0;

    // Statuses.
    virtual void applying(const QString &helperName) = 0;
    virtual void success(const QString &title, const QString &detail, const QString &helperName, bool playsSound) = 0;
    // "<helper> completed" / "Tap to view result", opening the file.
    virtual void resultAvailable(const QString &helperName, const QString &filePath, bool playsSound) = 0;
    // The answer is in the result window (and, with `didCopy`, on the clipboard too).
    virtual void outputWindow(const QString &helperName, bool didCopy) = 0;
    // The paste failed: why (a missing keyboard access is named), and whether the answer is
    // on the clipboard.
    virtual void autoPasteFallback(const std::exception_ptr &error, const QString &helperName, bool didCopy) = 0;
    // Neither pasted nor copied: the answer is only in the Activity Log.
    virtual void notDelivered(const QString &helperName) = 0;
    // An image answer whose file could not be written: a warning, not a success.
    virtual void imageNotSaved(const QString &helperName, bool didCopy) = 0;
};

class AskResultDelivery {
public:
    explicit AskResultDelivery(AskDeliveryPorts &ports)
        : m_ports(ports)
    {
    }

    // `outputFile`: the saved Markdown file, none when saving failed. `selectionWindow`: the window
    // of ours the run read its selection in, the one window of ours a paste may go into. Never
    // throws.
    QCoro::Task<void> deliverText(QString text, Helper::OutputMode mode, std::optional<QString> outputFile,
        QString helperName, std::optional<quint64> selectionWindow = std::nullopt);
    QCoro::Task<void> deliverImage(ClipboardImage image, Helper::OutputMode mode, std::optional<QString> outputFile,
        QString helperName, std::optional<quint64> selectionWindow = std::nullopt);

private:
    QCoro::Task<void> pasteText(QString text, Helper::OutputMode mode, std::optional<QString> outputFile,
        QString helperName, std::optional<quint64> selectionWindow);

    AskDeliveryPorts &m_ports;
};

} // namespace quillmot
