/*
 * Answers each query with a copy of a field, so the same answer comes back until the test changes
 * it. The two helpers set `focused` and `selection` together, which keeps the pair consistent.
 */
#include "support/platform/FakeAccessibilityClient.h"

namespace quillmot::test {

bool FakeAccessibilityClient::requestAccessibility()
{
    ++requestCalls;
    // Asking always succeeds and switches support on, but leaves `trusted` as it was.
    accessibilityOn = true;
    return true;
}

QCoro::Task<AccessibilityResult<AccessibleElement>> FakeAccessibilityClient::focusedElement()
{
    ++focusedCalls;
    // A copy: a member named in co_return would be moved out of.
    AccessibilityResult<AccessibleElement> answer = focused;
    co_return answer;
}

// The element passed in is ignored: whichever one is asked about, the answer is `selection`.
QCoro::Task<AccessibilityResult<QString>> FakeAccessibilityClient::selectedText(AccessibleElement)
{
    ++selectionCalls;
    AccessibilityResult<QString> answer = selection;
    co_return answer;
}

void FakeAccessibilityClient::focusTextField(const QString &text)
{
    AccessibleElement element;
    element.service = QStringLiteral(":1.7");
    element.path = QStringLiteral("/org/a11y/atspi/accessible/12");
    element.role = QStringLiteral("text");
    element.editable = true;
    element.hasText = true;
    element.hasEditableText = true;
    focused = { AccessibilityStatus::success, element };
    selection = { AccessibilityStatus::success, text };
}

void FakeAccessibilityClient::makeUnavailable(AccessibilityStatus status)
{
    focused = { status, std::nullopt };
    selection = { status, std::nullopt };
}

} // namespace quillmot::test
