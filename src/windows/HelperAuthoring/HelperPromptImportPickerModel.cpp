/*
 * Keeps an import popover's options, search text, highlight and hover in step, and passes a chosen
 * option to a callback. The rows hold the filtered options, and m_selectedIndex counts within that
 * filtered list, not within m_options. A change of options or query therefore refills the rows
 * first and then fits the index to their new count. Keyboard and mouse choices both end in
 * import(), which closes the popover before calling out.
 */
#include "windows/HelperAuthoring/HelperPromptImportPickerModel.h"

#include <algorithm>

namespace quillmot {

HelperPromptImportPickerModel::HelperPromptImportPickerModel(
    QList<HelperPromptImportOption> options, VisualStyle style, ImportCallback onImport, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_visualStyle(style)
    , m_onImport(std::move(onImport))
    , m_rows(
          new ValueListModel<HelperPromptImportOption>([](const HelperPromptImportOption &option) { return option.id; },
              {
                  { "optionID", [](const HelperPromptImportOption &option) { return QVariant(option.id); } },
                  { "title", [](const HelperPromptImportOption &option) { return QVariant(option.title); } },
              },
              this))
{
    showFiltered();
}

void HelperPromptImportPickerModel::setOptions(QList<HelperPromptImportOption> options)
{
    if (options == m_options)
        return;
    m_options = std::move(options);
    showFiltered();
    // Uses the row count, so the rows must be refilled first. With index 4 and two rows left, the
    // highlight drops to 1.
    setSelectedIndex(normalizedPromptImportSelection(m_selectedIndex, m_rows->count()));
    // The selection may name another option at the same index.
    Q_EMIT selectionChanged();
}

void HelperPromptImportPickerModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    showFiltered();
    // Every keystroke brings the highlight back to the first match.
    setSelectedIndex(normalizedPromptImportSelection(0, m_rows->count()));
    // setSelectedIndex() stays silent when the index was 0 already, yet another option may now be
    // first, so the signal is sent regardless.
    Q_EMIT selectionChanged();
}

QString HelperPromptImportPickerModel::selectedOptionID() const
{
    return selectedPromptImportOptionID(filtered(), m_selectedIndex).value_or(QString());
}

void HelperPromptImportPickerModel::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    // Fitted before presentedChanged, so a view reacting to the opening finds an index within the
    // rows.
    if (presented)
        setSelectedIndex(normalizedPromptImportSelection(m_selectedIndex, m_rows->count()));
    Q_EMIT presentedChanged();
}

void HelperPromptImportPickerModel::toggle()
{
    setPresented(!m_presented);
}

void HelperPromptImportPickerModel::moveSelection(int delta)
{
    setSelectedIndex(movedPromptImportSelection(m_selectedIndex, delta, m_rows->count()));
}

void HelperPromptImportPickerModel::chooseSelected()
{
    // This local list keeps the chosen option alive while the callback runs, even if that replaces
    // m_options.
    const QList<HelperPromptImportOption> shown = filtered();
    // An index out of range imports nothing here, whereas selectedOptionID() would fall back to
    // the first option.
    if (m_selectedIndex < 0 || m_selectedIndex >= shown.size())
        return;
    import(shown[m_selectedIndex]);
}

void HelperPromptImportPickerModel::choose(const QString &optionID)
{
    // Searches only what the query leaves in the list; the id of a filtered-out option does
    // nothing.
    const QList<HelperPromptImportOption> shown = filtered();
    const auto found = std::find_if(
        shown.cbegin(), shown.cend(), [&](const HelperPromptImportOption &option) { return option.id == optionID; });
    if (found != shown.cend())
        import(*found);
}

void HelperPromptImportPickerModel::hoverOption(const QString &optionID)
{
    if (optionID == m_hoveredOptionID)
        return;
    m_hoveredOptionID = optionID;
    Q_EMIT hoveredOptionIDChanged();
}

void HelperPromptImportPickerModel::leaveOption(const QString &optionID)
{
    // When the pointer enters row B before row A's leave arrives, the hover already names B and
    // must stay.
    if (optionID != m_hoveredOptionID || m_hoveredOptionID.isEmpty())
        return;
    m_hoveredOptionID.clear();
    Q_EMIT hoveredOptionIDChanged();
}

void HelperPromptImportPickerModel::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectionChanged();
}

void HelperPromptImportPickerModel::showFiltered()
{
    m_rows->setValues(filtered());
}

void HelperPromptImportPickerModel::import(const HelperPromptImportOption &option)
{
    // Closed first: the caller may replace the editor (and this picker) when it takes the prompt.
    setPresented(false);
    if (m_onImport)
        m_onImport(option);
}

} // namespace quillmot
