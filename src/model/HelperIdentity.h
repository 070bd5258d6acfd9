#pragma once

#include "model/Helper.h"

#include <QList>

namespace quillmot {

// Helper files carry no id, so every load makes new ones. What refers to a helper by its id (a
// recording it runs, its held key, its last accepted press) must still find it after the files
// are read again: a helper read again from the same file (by name, in the same folder) takes back
// the id it had. A helper of a new file keeps its new id; no two helpers end up with the same one.
void keepHelperIdentities(QList<Helper> &loaded, const QList<Helper> &previous);

} // namespace quillmot
