/*
 * Names activation policies and holds the current one for the desktop implementation; storing a
 * policy touches no window by itself.
 */
#include "platform/ApplicationActivation.h"

#include "core/DebugLogger.h"

#include <QGuiApplication>
#include <QWindow>

namespace quillmot {

QString toString(ActivationPolicy policy)
{
    switch (policy) {
    case ActivationPolicy::regular:
        return QStringLiteral("regular");
    case ActivationPolicy::accessory:
        return QStringLiteral("accessory");
    case ActivationPolicy::prohibited:
        return QStringLiteral("prohibited");
    }
    // Reached only by a value outside the three enumerators, such as a cast integer.
    return QStringLiteral("unknown");
}

void DesktopApplicationActivation::setPolicy(ActivationPolicy policy)
{
    m_policy = policy;
}

// Does nothing while none of this application's windows has the focus, since focusWindow() is then
// null.
void DesktopApplicationActivation::activateIgnoringOtherApps()
{
    // X11 has no application-wide activation: the window being presented asks for focus itself.
    if (QWindow *focus = QGuiApplication::focusWindow())
        focus->requestActivate();
}

} // namespace quillmot
