#pragma once

// Which helper stands behind the test drive, how the key chosen in the wizard is written onto
// it, and which transcripts count as silence.

#include "model/AppConfig.h"
#include "model/Helper.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot::TestDriveRules {

// Among the voice helpers in hold mode: "Voice Clear and Concise", else "Voice Brief" (either in
// any letter case), else the first; none without such a helper.
std::optional<qsizetype> helperIndex(const QList<Helper> &helpers);

// The configuration with the test-drive helper in hold mode on `key` (its legacy key too); none
// when there is no test-drive helper.
std::optional<AppConfig> configWithHoldKey(const AppConfig &config, const QString &key);

// Blank, a filler the service returns for silence, or two characters or fewer once spaces go.
bool isLikelySilence(const QString &text);

// Recordings shorter than this are refused before they are sent.
inline constexpr double minimumSeconds = 1.0;

} // namespace quillmot::TestDriveRules
