#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace quillmot {

// What a request sends of the description: the text without surrounding blanks and line breaks;
// empty when there is nothing to send.
QString generatePromptDescription(const QString &description);

// The description after dictated text arrives: the text trimmed; blank text changes nothing
// (none); a blank description is replaced; a written one keeps its trailing blanks and gets a
// line break and the text.
std::optional<QString> descriptionWithDictation(const QString &description, const QString &dictated);

// Return or Enter with Ctrl, whatever else is held.
bool isGeneratePromptShortcut(int key, Qt::KeyboardModifiers modifiers);

} // namespace quillmot
