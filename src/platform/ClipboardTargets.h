#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmot {

// One format of a clipboard owner worth keeping while the clipboard is borrowed.
struct KeptClipboardTarget {
    QString target; // the name the owner offers it under
    QString mimeType; // the name it is written back under
    bool latin1 = false; // Latin-1 text (STRING), written back as UTF-8

    friend bool operator==(const KeptClipboardTarget &, const KeptClipboardTarget &) = default;
};

// The formats of `offered` (an owner's target names, in its order) that a copy of the clipboard
// keeps: the text once (UTF-8 first), one encoding of an image (PNG first), and every other MIME
// type once. The selection protocol's own targets (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS …),
// other names that are not MIME types, and formats the clipboard layer makes up itself are left
// out: they are not the user's data, and owners often list them twice.
QList<KeptClipboardTarget> clipboardTargetsWorthKeeping(const QStringList &offered);

// The targets a selection's text is asked for, in order: UTF-8 with the owner's own line ends
// first (GTK offers CRLF under the plain text types).
QStringList preferredTextTargets();

} // namespace quillmot
