#pragma once

#include "platform/AccessibilityClient.h"

namespace quillmot::test {

// Answers accessibility queries from fields a test sets.
class FakeAccessibilityClient final : public AccessibilityClient {
public:
    bool isProcessTrusted() const override { return trusted; }
    bool requestAccessibility() override;
    bool isAccessibilitySupportOn() const override { return accessibilityOn; }
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElement() override;
    QCoro::Task<AccessibilityResult<QString>> selectedText(AccessibleElement element) override;

    // A focused, editable text field whose selection is `text`.
    void focusTextField(const QString &text);
    // The application in front does not answer on the accessibility bus.
    void makeUnavailable(AccessibilityStatus status = AccessibilityStatus::noApplication);

    bool trusted = true;
    bool accessibilityOn = false;
    AccessibilityResult<AccessibleElement> focused { AccessibilityStatus::noApplication, std::nullopt };
    AccessibilityResult<QString> selection { AccessibilityStatus::attributeUnsupported, std::nullopt };
    int focusedCalls = 0;
    int selectionCalls = 0;
    int requestCalls = 0;
};

} // namespace quillmot::test
