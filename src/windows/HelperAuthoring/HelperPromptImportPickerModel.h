#pragma once

#include "windows/HelperAuthoring/HelperPromptImportRules.h"

#include "ui/ValueListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quillmot {

// The "Import" button beside a prompt editor and its popover: a search over the library's prompts
// and a highlight the arrow keys move. It holds no prompt itself; a choice goes to `onImport`.
// The search, the highlight and the hover survive closing and reopening the popover.
class HelperPromptImportPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The helper editor that shows the picker makes its model.")
    Q_PROPERTY(quillmot::ValueListModelBase *rows READ rowList CONSTANT FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedOptionID READ selectedOptionID NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString hoveredOptionID READ hoveredOptionID NOTIFY hoveredOptionIDChanged FINAL)
    Q_PROPERTY(bool presented READ isPresented WRITE setPresented NOTIFY presentedChanged FINAL)
    Q_PROPERTY(VisualStyle visualStyle READ visualStyle CONSTANT FINAL)

public:
    enum class VisualStyle { Standard, Subdued };
    Q_ENUM(VisualStyle)

    using ImportCallback = std::function<void(const HelperPromptImportOption &)>;

    HelperPromptImportPickerModel(
        QList<HelperPromptImportOption> options, VisualStyle style, ImportCallback onImport, QObject *parent = nullptr);

    ValueListModelBase *rowList() const { return m_rows; }
    const QList<HelperPromptImportOption> &options() const { return m_options; }
    // Keeps the search; the highlight stays in the new list's range.
    void setOptions(QList<HelperPromptImportOption> options);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int selectedIndex() const { return m_selectedIndex; }
    QString selectedOptionID() const;
    QString hoveredOptionID() const { return m_hoveredOptionID; }
    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    VisualStyle visualStyle() const { return m_visualStyle; }

    // The button: opens a closed popover and closes an open one.
    Q_INVOKABLE void toggle();
    // Up (-1) and Down (+1) in the search field.
    Q_INVOKABLE void moveSelection(int delta);
    // Return: imports the highlighted option and closes; nothing when no option is shown.
    Q_INVOKABLE void chooseSelected();
    // A click on a row: imports it, whatever the keyboard highlighted, and closes.
    Q_INVOKABLE void choose(const QString &optionID);
    Q_INVOKABLE void hoverOption(const QString &optionID);
    // The pointer left a row: forgets the hover only when that row still holds it.
    Q_INVOKABLE void leaveOption(const QString &optionID);

Q_SIGNALS:
    void queryChanged();
    void selectionChanged();
    void hoveredOptionIDChanged();
    void presentedChanged();

private:
    QList<HelperPromptImportOption> filtered() const { return filteredPromptImportOptions(m_options, m_query); }
    void setSelectedIndex(int index);
    void showFiltered();
    void import(const HelperPromptImportOption &option);

    QList<HelperPromptImportOption> m_options;
    VisualStyle m_visualStyle;
    ImportCallback m_onImport;
    ValueListModel<HelperPromptImportOption> *m_rows;
    QString m_query;
    int m_selectedIndex = 0;
    QString m_hoveredOptionID;
    bool m_presented = false;
};

} // namespace quillmot
