/*
 * Joins a page object to C++ callbacks at run time: signals are looked up by signature in its
 * meta-object and connected to the slots of the same signature here, which call the matching
 * function if one is set.
 */
#include "windows/ActivityLog/ActivityLogPageRequests.h"

#include <QMetaMethod>

namespace quillmot {

QStringList ActivityLogPageRequests::connectPage(QObject *page)
{
    QStringList missing;
    for (const char *name : { "closeRequested()", "openSettingsRequested()", "viewOutputsFolderRequested()" }) {
        // Lookup compares signatures as written and gives -1 for none, so these strings must stay
        // in Qt's normalized form.
        const int signal = page->metaObject()->indexOfSignal(name);
        const int slot = metaObject()->indexOfSlot(name);
        if (signal < 0 || slot < 0) {
            missing << QString::fromLatin1(name);
            continue;
        }
        QObject::connect(page, page->metaObject()->method(signal), this, metaObject()->method(slot));
    }
    return missing;
}

void ActivityLogPageRequests::closeRequested()
{
    if (onClose)
        onClose();
}

void ActivityLogPageRequests::openSettingsRequested()
{
    if (onOpenSettings)
        onOpenSettings();
}

void ActivityLogPageRequests::viewOutputsFolderRequested()
{
    if (onViewOutputsFolder)
        onViewOutputsFolder();
}

} // namespace quillmot
