/*
 * Keeps the symbol name and accent being edited and translates between them and positions in the
 * picker's icon grid and swatch row. A click enters through chooseIcon or chooseSwatch, which call
 * the same setters the owner uses and then emit `edited`. The setters by themselves emit only
 * their change signals, so an owner can push values in without hearing them back as a user's edit.
 * What is selected is worked out from the current values on each read, not stored.
 */
#include "windows/HelperAuthoring/HelperStylePickerModel.h"

#include "windows/HelperAuthoring/HelperStylePresets.h"

#include "ui/UiEngine.h"

#include <algorithm>

// Declared at global scope because the same declaration inside quillmot would name a different
// function.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

void registerHelperStyleControls()
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
}

HelperStylePickerModel::HelperStylePickerModel(QObject *parent)
    : QObject(parent)
{
}

QString HelperStylePickerModel::accentName() const
{
    return toString(m_accent);
}

void HelperStylePickerModel::setSymbolName(const QString &symbolName)
{
    if (symbolName == m_symbolName)
        return;
    m_symbolName = symbolName;
    emit symbolNameChanged();
}

void HelperStylePickerModel::setAccent(Helper::Accent accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    emit accentChanged();
}

QStringList HelperStylePickerModel::iconNames()
{
    QStringList names;
    for (const SharedFloatingIconPreset preset : allIconPresets)
        names << toString(preset);
    return names;
}

int HelperStylePickerModel::selectedIconIndex() const
{
    // Exact, letter case included: "Globe" is not the globe preset.
    const std::optional<SharedFloatingIconPreset> preset = fromString<SharedFloatingIconPreset>(m_symbolName);
    if (!preset)
        return -1;
    // The search always succeeds, since allIconPresets lists all the enumerators. "mic" is the
    // second entry and gives 1.
    return int(std::find(allIconPresets.begin(), allIconPresets.end(), *preset) - allIconPresets.begin());
}

QList<QColor> HelperStylePickerModel::swatchColors()
{
    QList<QColor> colors;
    for (const SharedFloatingColorOption &option : SharedFloatingColorOption::all())
        colors << option.color;
    return colors;
}

QStringList HelperStylePickerModel::swatchIds()
{
    QStringList ids;
    for (const SharedFloatingColorOption &option : SharedFloatingColorOption::all())
        ids << option.id;
    return ids;
}

QList<bool> HelperStylePickerModel::selectedSwatches() const
{
    QList<bool> selected;
    // Accents are compared, not swatch ids: with amber current, indexes 3 and 4 (sand and rose)
    // are both true.
    for (const SharedFloatingColorOption &option : SharedFloatingColorOption::all())
        selected << (option.accent == m_accent);
    return selected;
}

void HelperStylePickerModel::chooseSwatch(int index)
{
    const QList<SharedFloatingColorOption> &options = SharedFloatingColorOption::all();
    if (index < 0 || index >= options.size())
        return;
    setAccent(options.at(index).accent);
    // Emitted after the setter, so a listener already reads the new accent.
    emit edited();
}

void HelperStylePickerModel::chooseIcon(int index)
{
    if (index < 0 || index >= int(allIconPresets.size()))
        return;
    setSymbolName(toString(allIconPresets.at(std::size_t(index))));
    emit edited();
}

} // namespace quillmot
