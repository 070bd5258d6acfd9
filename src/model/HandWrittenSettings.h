#pragma once

#include <QJsonObject>

namespace quillmot {

// The settings file as it is about to be written, with every value the user wrote by hand kept
// where the document reads it as the value it now holds: a hold delay of 0.25 reads as 0.3, so
// it stays 0.25 until the user sets another delay. Values are compared member by member (objects
// member by member too, lists whole); `written` decides which members the file has.
QJsonObject keepingHandWrittenValues(const QJsonObject &written, const QJsonObject &onDisk);

} // namespace quillmot
