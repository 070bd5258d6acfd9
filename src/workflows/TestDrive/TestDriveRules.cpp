/*
 * Holds the stateless decisions of the test drive: which helper it uses, how a hold key is written
 * to that helper, and whether a text counts as silence. The two helper functions share one lookup,
 * so the key lands on the same helper that a later run finds in that configuration.
 */
#include "workflows/TestDrive/TestDriveRules.h"

#include "model/LocalizedCompare.h"

#include <QTextBoundaryFinder>

namespace quillmot::TestDriveRules {

using namespace Qt::StringLiterals;

namespace {

bool qualifiesForTestDrive(const Helper &helper)
{
    return helper.source == Helper::Source::voice && helper.hotkeyMode == Helper::HotkeyMode::hold;
}

qsizetype userPerceivedLength(const QString &text)
{
    // Counts grapheme clusters, not UTF-16 units, so a letter with a combining accent or a
    // surrogate pair counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

std::optional<qsizetype> helperIndex(const QList<Helper> &helpers)
{
    const LocalizedCaseInsensitiveCompare compare;
    // The names are the outer loop, so the first name wins even when a helper with the second one
    // stands earlier in the list.
    for (const QString &preferred : { u"Voice Clear and Concise"_s, u"Voice Brief"_s }) {
        for (qsizetype i = 0; i < helpers.size(); ++i) {
            if (qualifiesForTestDrive(helpers[i]) && compare(helpers[i].name, preferred) == 0)
                return i;
        }
    }
    for (qsizetype i = 0; i < helpers.size(); ++i) {
        if (qualifiesForTestDrive(helpers[i]))
            return i;
    }
    return std::nullopt;
}

std::optional<AppConfig> configWithHoldKey(const AppConfig &config, const QString &key)
{
    const std::optional<qsizetype> index = helperIndex(config.helpers);
    if (!index)
        return std::nullopt;
    AppConfig changed = config;
    Helper &helper = changed.helpers[*index];
    helper.hotkeyMode = Helper::HotkeyMode::hold;
    helper.holdKey = key;
    helper.key = key;
    return changed;
}

bool isLikelySilence(const QString &text)
{
    const QString lowered = text.trimmed().toLower();
    if (lowered.isEmpty())
        return true;
    // Example: " Ja. " becomes "ja." and matches a filler, although its three characters would
    // pass the length test below.
    QString compact = lowered;
    compact.remove(u' ');
    static const QStringList fillers { u"ja."_s, u"ja"_s, u"そうですね。"_s, u"そうですね"_s };
    if (fillers.contains(compact))
        return true;
    return userPerceivedLength(compact) <= 2;
}

} // namespace quillmot::TestDriveRules
