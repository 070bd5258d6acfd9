#pragma once

// Hands a link to the desktop's opener and answers whether an application took it, where the
// plain launch only says that the opener started. `xdg-open` exits non-zero when nothing takes
// the link (no browser, a broken handler); on a desktop without a launcher of its own it runs the
// browser in the foreground and exits only with it, so an opener still running after `grace`
// has started an application and counts as having opened the link. It is left running then.
// Without `xdg-open` on PATH, Qt's own search (BROWSER, the desktop's tools) decides.

#include <QCoroTask>
#include <QUrl>

#include <chrono>

namespace quillmot {

QCoro::Task<bool> openURLThroughDesktopOpener(QUrl url, std::chrono::milliseconds grace = std::chrono::seconds(3));

} // namespace quillmot
