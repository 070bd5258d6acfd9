#pragma once

#include "model/ShortcutRecordingIssue.h"

#include <QString>

#include <optional>

namespace quillmot {

// Why a helper (or a window action's shortcut) was not saved: its shortcut was refused, or the
// settings could not be written. The two read differently to the user: a disk that refused the
// write is never reported as a refused shortcut.
class HelperSaveProblem {
public:
    static HelperSaveProblem shortcut(ShortcutRecordingIssue issue);
    // The write failed; `description` is the error's own text.
    static HelperSaveProblem saveFailed(QString description);
    // Nothing was written because the helper's file changed on disk since it was read: once the
    // file is read again, the change can be put onto what it holds.
    static HelperSaveProblem fileChangedOnDisk(QString description);

    bool isShortcutIssue() const { return m_issue.has_value(); }
    bool isFileChangedOnDisk() const { return m_fileChangedOnDisk; }
    const std::optional<ShortcutRecordingIssue> &shortcutIssue() const { return m_issue; }
    // The issue's title, or "Could not save helper".
    QString title() const;
    // The issue's detail, or the error's description.
    QString detail() const;

    friend bool operator==(const HelperSaveProblem &, const HelperSaveProblem &) = default;

private:
    HelperSaveProblem() = default;

    std::optional<ShortcutRecordingIssue> m_issue;
    QString m_description;
    bool m_fileChangedOnDisk = false;
};

} // namespace quillmot
