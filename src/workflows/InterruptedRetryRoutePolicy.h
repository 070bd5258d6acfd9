#pragma once

#include "storage/RunHistoryEntry.h"
#include "workflows/AskCapture/AskCaptureRules.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace quillmot {

// What the retry rule knows of a current helper.
struct InterruptedRetryRouteHelperDescriptor {
    QUuid id;
    QString name;
    QString prompt;
    friend bool operator==(const InterruptedRetryRouteHelperDescriptor &, const InterruptedRetryRouteHelperDescriptor &)
        = default;
};

// How an Activity Log entry whose run was cut off is run again: from the entry's stored fields
// and the current helpers, as the same Ask helper, as the built-in Ask action, or as a replay of
// the stored prompt on the stored input.
namespace InterruptedRetryRoutePolicy {

struct AskDefault {
    QString instruction;
    friend bool operator==(const AskDefault &, const AskDefault &) = default;
};
struct AskHelper {
    QUuid helperID;
    QString instruction;
    friend bool operator==(const AskHelper &, const AskHelper &) = default;
};
struct ReplayPrompt {
    QString sourceText;
    QString prompt;
    QString helperName;
    friend bool operator==(const ReplayPrompt &, const ReplayPrompt &) = default;
};
using Route = std::variant<AskDefault, AskHelper, ReplayPrompt>;

// None when the entry cannot be retried (its input is blank). An Ask on an image is replayed,
// not asked again. The stored prompt is compared as stored, the instruction trimmed.
std::optional<Route> route(const RunHistoryEntry &entry, const QList<InterruptedRetryRouteHelperDescriptor> &helpers,
    const QString &defaultAskName, const QString &defaultAskBaselinePrompt);

// The prompt an Ask run sends, so that a stored Ask prompt is recognised by the rule that made it.
using AskCaptureRules::askPrompt;

} // namespace InterruptedRetryRoutePolicy

} // namespace quillmot
