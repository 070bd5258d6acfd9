#pragma once

#include <QJsonObject>

namespace quillmot {

// The settings file as it is about to be written, with every number the user wrote by hand kept
// where the document reads it as the value it now holds: a hold delay of 0.25 reads as 0.3, so
// it stays 0.25 until the user sets another delay. Objects are compared member by member; lists,
// texts and flags are written as they are now. `written` decides which members the file has.
QJsonObject keepingHandWrittenValues(const QJsonObject &written, const QJsonObject &onDisk);

} // namespace quillmot
