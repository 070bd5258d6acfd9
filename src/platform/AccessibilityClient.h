#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quillmot {

// The outcome of one accessibility query; `success` or the reason it gave nothing.
enum class AccessibilityStatus : int {
    success = 0,
    failure = -1, // the application answered with an error
    apiDisabled = -2, // no accessibility bus (AT-SPI off or unreachable)
    timedOut = -3, // the application did not answer in time
    noFocusedElement = -4, // the application in front reports no focused element
    attributeUnsupported = -5, // the element does not offer what was asked
    noApplication = -6, // no accessible application owns the window in front
};

// The element with the keyboard focus in the application in front.
struct AccessibleElement {
    QString service; // its connection on the accessibility bus
    QString path; // its object path
    QString role; // its role name, for the log
    bool editable = false; // the content can be changed (state "editable")
    bool hasText = false; // offers the text interface (selection readable and settable)
    bool hasEditableText = false; // offers the editable-text interface (value settable)
};

template <typename T> struct AccessibilityResult {
    AccessibilityStatus status = AccessibilityStatus::failure;
    std::optional<T> value;

    bool ok() const { return status == AccessibilityStatus::success && value.has_value(); }
};

// Reading other applications' user interface. "Trusted" means this session can watch and
// synthesize keys (an X11 session with XTest and XInput2); the element queries go through the
// accessibility bus, each bounded by a short time-out, and answer with a status when they cannot.
// The queries never block the event loop: an application whose accessibility tree is slow to
// answer costs the caller time, not the user interface its frames.
class AccessibilityClient {
public:
    virtual ~AccessibilityClient() = default;

    // The session lets this process synthesize and watch keys.
    virtual bool isProcessTrusted() const = 0;
    // Asks the desktop to turn its accessibility support on; true when it is on afterwards.
    virtual bool requestAccessibility() = 0;
    // The desktop's accessibility support is on now (the accessibility bus's "IsEnabled").
    // Separate from trust: an X11 session is trusted with the support off.
    virtual bool isAccessibilitySupportOn() const = 0;

    // The focused element of the application that owns the window in front: the deepest focused
    // one that offers the text interface (an editor inside a focused frame), else the first
    // focused one found.
    virtual QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElement() = 0;
    // The element's selected text; an empty string when nothing is selected.
    virtual QCoro::Task<AccessibilityResult<QString>> selectedText(AccessibleElement element) = 0;
};

} // namespace quillmot
