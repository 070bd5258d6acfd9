#pragma once

#include <QString>

namespace quillmot {

// A prompt the Activity Log offers to run on an entry's source text: a helper's prompt or a
// template of the prompt library. `id` is "helper::<uuid in lower case>" or "library::<id>".
struct RunPromptOption {
    enum class Section { myHelpers, promptLibrary };
    QString id;
    QString title;
    QString prompt;
    Section section = Section::myHelpers;
    friend bool operator==(const RunPromptOption &, const RunPromptOption &) = default;
};

} // namespace quillmot
