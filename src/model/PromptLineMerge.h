#pragma once

#include <QString>

namespace quillmot {

// A prompt changed in two places since they last agreed (the person's window and another
// program's file), put together line by line, three ways. Lines changed on one side only come
// from that side, so both keep their words; a line added where the other side changed the line
// next to it is no clash. Where both changed the same lines differently, the window's lines are
// taken and the merge says so, so that the other version can be kept elsewhere.
struct PromptLineMerge {
    QString text; // line feed ends
    bool clashed = false;
};

// `base` is the text both last agreed on, `mine` the window's, `theirs` the other program's. CR LF
// ends a line as a line feed does, as the helper file's reader takes it.
PromptLineMerge mergePromptLines(const QString &base, const QString &mine, const QString &theirs);

} // namespace quillmot
