/*
 * Brings a finished Ask answer to the user through the ports, as a paste, a clipboard copy, a
 * result window or a status. deliverText() branches on the output mode and leaves automatic and
 * autoPaste to pasteText(), while deliverImage() handles its modes itself and treats automatic
 * like popupWindow. A paste that throws is caught and held, the answer is then copied instead, and
 * the status follows from whether the paste worked, whether the copy worked and whether a saved
 * file exists. The class keeps no state but the reference to the ports, which must outlive a
 * delivery that is still suspended.
 */
#include "workflows/AskCapture/AskResultDelivery.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "workflows/HelperRunRules.h"

namespace quillmot {
namespace {

QString askDeliveryPathText(const std::optional<QString> &path)
{
    return path.value_or(QStringLiteral("nil"));
}

// Wording for the log line only: deliverText() makes the same choice by its own test, so a change
// to how a mode is delivered has to be made in both places.
QString askTextDeliveryPlan(Helper::OutputMode mode)
{
    switch (mode) {
    case Helper::OutputMode::automatic:
        return QStringLiteral("smartPasteAttempt");
    case Helper::OutputMode::autoPaste:
        return QStringLiteral("pasteAttempt");
    case Helper::OutputMode::popupWindow:
        break;
    }
    return QStringLiteral("popupOnly");
}

} // namespace

QCoro::Task<void> AskResultDelivery::deliverText(QString text, Helper::OutputMode mode,
    std::optional<QString> outputFile, QString helperName, std::optional<quint64> selectionWindow)
{
    DebugLogger::log(QStringLiteral("ask delivery decision: helper=%1, outputMode=%2, textChars=%3, deliveryPlan=%4")
                         .arg(helperName, toString(mode))
                         .arg(text.size())
                         .arg(askTextDeliveryPlan(mode)));
    if (mode != Helper::OutputMode::popupWindow) {
        // The strings move into the nested coroutine's own parameters, so nothing after this await
        // may read them.
        co_await pasteText(std::move(text), mode, std::move(outputFile), std::move(helperName), selectionWindow);
        co_return;
    }
    // No paste happens in this mode, so no key stroke carries the completion sound and the status
    // has to play it.
    m_ports.success(helperName + QStringLiteral(" completed"), QStringLiteral("Result ready"), helperName, true);
    if (outputFile) {
        DebugLogger::log(QStringLiteral("ask delivery: showing text result panel without paste attempt; helper=%1, "
                                        "outputMode=popupWindow, path=%2")
                             .arg(helperName, *outputFile));
        m_ports.showResult(*outputFile);
    }
}

QCoro::Task<void> AskResultDelivery::pasteText(QString text, Helper::OutputMode mode, std::optional<QString> outputFile,
    QString helperName, std::optional<quint64> selectionWindow)
{
    m_ports.applying(helperName);
    // Only automatic asks about the focus: && stops at the mode test for autoPaste, which
    // therefore never plans a window. A missing target does not skip the paste; it is still tried,
    // and the window comes in addition.
    const bool smartWindowPlanned
        = mode == Helper::OutputMode::automatic && !(co_await m_ports.focusedEditableTargetAvailable());
    DebugLogger::log(
        QStringLiteral("ask delivery: text paste attempt; helper=%1, chars=%2, outputMode=%3, smartWindowPlanned=%4")
            .arg(helperName)
            .arg(text.size())
            .arg(toString(mode), boolText(smartWindowPlanned)));
    // Holds the exception beyond the handler, where it serves as the test for success, the error
    // text of the log and the reason given to autoPasteFallback().
    std::exception_ptr failure;
    try {
        // Passed as a copy and not moved, because copyText() needs the text again when this
        // throws.
        co_await m_ports.pasteText(text, selectionWindow);
    } catch (...) {
        failure = std::current_exception();
    }
    // Records the fallback copy only, so it stays false after a successful paste.
    bool didCopy = false;
    if (!failure) {
        DebugLogger::log(QStringLiteral("ask delivery: text auto-paste succeeded; helper=%1, chars=%2, outputMode=%3, "
                                        "smartEditableTarget=%4")
                             .arg(helperName)
                             .arg(text.size())
                             .arg(toString(mode), boolText(!smartWindowPlanned)));
    } else {
        didCopy = m_ports.copyText(text);
        DebugLogger::log(
            QStringLiteral("ask delivery: text auto-paste failed; helper=%1, chars=%2, didCopyFallback=%3, "
                           "outputPath=%4, outputMode=%5, smartEditableTarget=%6, errorType=%7, error=%8")
                .arg(helperName)
                .arg(text.size())
                .arg(boolText(didCopy), askDeliveryPathText(outputFile), toString(mode), boolText(!smartWindowPlanned),
                    errorTypeName(failure), errorDescription(failure)));
        // autoPaste ends here with the failure status even when a saved file exists; it opens no
        // viewer for text.
        if (mode == Helper::OutputMode::autoPaste) {
            m_ports.autoPasteFallback(failure, helperName, didCopy);
            co_return;
        }
    }
    const bool didPaste = !failure;
    // Example: automatic, no editable target, a saved file, a paste that throws and a copy that
    // works give outputWindow(name, true) and the viewer. Had the paste gone through, the viewer
    // would open all the same, with didCopy false.
    if (smartWindowPlanned && outputFile) {
        DebugLogger::log(QStringLiteral("ask delivery: showing smart fallback window after text paste attempt; "
                                        "helper=%1, didPaste=%2, outputMode=%3, path=%4")
                             .arg(helperName, boolText(didPaste), toString(mode), *outputFile));
        // "Also copied" only when the clipboard took it.
        m_ports.outputWindow(helperName, didCopy);
        m_ports.showResult(*outputFile);
        co_return;
    }
    // Without a file there is nothing to open, so the status says where the text went. autoPaste
    // gets here only after a successful paste, automatic after either outcome.
    if (!outputFile) {
        if (didPaste)
            m_ports.success(
                QStringLiteral("Pasted answer"), helperName + QStringLiteral(" completed"), helperName, false);
        else if (didCopy)
            m_ports.success(
                helperName + QStringLiteral(" completed"), QStringLiteral("Result copied"), helperName, true);
        else
            m_ports.notDelivered(helperName);
        co_return;
    }
    // The sound is the opposite of didPaste: a paste has already sounded with its key stroke, and
    // a second sound would double it.
    m_ports.resultAvailable(helperName, *outputFile, !didPaste);
}

QCoro::Task<void> AskResultDelivery::deliverImage(ClipboardImage image, Helper::OutputMode mode,
    std::optional<QString> outputFile, QString helperName, std::optional<quint64> selectionWindow)
{
    const qsizetype bytes = image.data.size();
    DebugLogger::log(
        QStringLiteral("ask delivery decision: helper=%1, outputMode=%2, imageBytes=%3, deliveryPlan=%4")
            .arg(helperName, toString(mode))
            .arg(bytes)
            .arg(mode == Helper::OutputMode::autoPaste ? QStringLiteral("pasteAttempt") : QStringLiteral("popupOnly")));
    // automatic takes this branch too and asks nothing about the focus.
    if (mode != Helper::OutputMode::autoPaste) {
        if (!outputFile) {
            // Nothing to open: the image would exist nowhere but in the Activity Log's words.
            const bool didCopy = m_ports.copyImage(image);
            DebugLogger::log(QStringLiteral("ask delivery: image result not saved; helper=%1, imageBytes=%2, "
                                            "outputMode=%3, didCopyFallback=%4")
                                 .arg(helperName)
                                 .arg(bytes)
                                 .arg(toString(mode), boolText(didCopy)));
            m_ports.imageNotSaved(helperName, didCopy);
            co_return;
        }
        m_ports.success(helperName + QStringLiteral(" completed"), QStringLiteral("Result ready"), helperName, true);
        DebugLogger::log(QStringLiteral("ask delivery: showing image result panel without paste attempt; helper=%1, "
                                        "outputMode=%2, path=%3")
                             .arg(helperName, toString(mode), *outputFile));
        m_ports.showResult(*outputFile);
        co_return;
    }
    m_ports.applying(helperName);
    std::exception_ptr failure;
    try {
        // The image is copied into the call, since copyImage() below needs it if the paste fails.
        co_await m_ports.pasteImage(image, selectionWindow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        DebugLogger::log(
            QStringLiteral("ask delivery: image auto-paste succeeded; helper=%1, imageBytes=%2, outputMode=autoPaste")
                .arg(helperName)
                .arg(bytes));
        if (outputFile)
            m_ports.resultAvailable(helperName, *outputFile, false);
        else
            m_ports.success(
                QStringLiteral("Pasted image"), helperName + QStringLiteral(" completed"), helperName, false);
        co_return;
    }
    const bool didCopy = m_ports.copyImage(image);
    DebugLogger::log(QStringLiteral("ask delivery: image auto-paste failed; helper=%1, imageBytes=%2, "
                                    "didCopyFallback=%3, outputPath=%4, errorType=%5, error=%6")
                         .arg(helperName)
                         .arg(bytes)
                         .arg(boolText(didCopy), askDeliveryPathText(outputFile), errorTypeName(failure),
                             errorDescription(failure)));
    // Unlike text in autoPaste mode, a failed image paste does open the viewer when a file was
    // saved; the fallback status stands alone only without one.
    if (!outputFile) {
        m_ports.autoPasteFallback(failure, helperName, didCopy);
        co_return;
    }
    m_ports.outputWindow(helperName, didCopy);
    m_ports.showResult(*outputFile);
}

} // namespace quillmot
