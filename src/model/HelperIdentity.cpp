#include "model/HelperIdentity.h"

#include <QHash>
#include <QSet>

namespace quillmot {

void keepHelperIdentities(QList<Helper> &loaded, const QList<Helper> &previous)
{
    QHash<QString, QUuid> idByFile;
    for (const Helper &helper : previous) {
        if (helper.storageFileName)
            idByFile.insert(*helper.storageFileName, helper.id);
    }
    QSet<QUuid> taken;
    for (const Helper &helper : std::as_const(loaded))
        taken.insert(helper.id);
    for (Helper &helper : loaded) {
        if (!helper.storageFileName)
            continue;
        const QUuid earlier = idByFile.take(*helper.storageFileName);
        // An id some file names for itself is that helper's: it is not handed out twice.
        if (earlier.isNull() || earlier == helper.id || taken.contains(earlier))
            continue;
        taken.remove(helper.id);
        taken.insert(earlier);
        helper.id = earlier;
    }
}

} // namespace quillmot
