#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace quillmot {

// One setting the desktop portal publishes (org.freedesktop.portal.Settings), unwrapped from the
// variants it comes in; none without a portal, or when the portal does not know the key. Waits at
// most 200 ms: a missing portal must not hold up the window that asks.
std::optional<QVariant> readDesktopPortalSetting(const QString &nameSpace, const QString &key);

} // namespace quillmot
