/*
 * Turns the fixed table of output-mode options into the lists and lookups the views use. titles()
 * and modeNames() walk the same table in the same order, so an index from indexOf() fits both
 * lists and the table itself.
 */
#include "windows/HelperAuthoring/HelperOutputModes.h"

namespace quillmot {

QStringList HelperOutputModes::titles()
{
    QStringList titles;
    for (const HelperOutputModeOption &option : helperOutputModeOptions)
        titles << QString::fromUtf8(option.title);
    return titles;
}

QStringList HelperOutputModes::modeNames()
{
    QStringList names;
    for (const HelperOutputModeOption &option : helperOutputModeOptions)
        names << toString(option.mode);
    return names;
}

int HelperOutputModes::indexOf(const QString &modeName)
{
    return int(modeNames().indexOf(modeName));
}

QString HelperOutputModes::description(const QString &modeName)
{
    const int index = indexOf(modeName);
    // The -1 has to be caught before the cast: as a std::size_t it would be a huge index and at()
    // would throw.
    return index < 0 ? QString() : QString::fromUtf8(helperOutputModeOptions.at(std::size_t(index)).description);
}

} // namespace quillmot
