/*
 * Lets data and blob addresses through by scheme alone, and otherwise only the page's own address,
 * compared without query and fragment: page.html#top passes.
 */
#include "panels/ResultViewerWindow/ResultPageAccess.h"

namespace quillmot::ResultPageAccess {

QUrl pageURL()
{
    return QUrl(QStringLiteral("quillmot-result://viewer/page.html"));
}

bool mayLoad(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("data") || scheme == QStringLiteral("blob"))
        return true;
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == pageURL();
}

} // namespace quillmot::ResultPageAccess
