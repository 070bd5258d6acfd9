#pragma once

#include "model/Helper.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// Makes the style controls (the style picker, the output-mode section, the name field) known to
// the views' engine before a view that holds one loads.
void registerHelperStyleControls();

// What the style picker edits: a helper's symbol name and accent. Its owner sets both and hears
// `edited` after every choice the user makes in the popover (also a choice of what was already
// chosen); the picker itself keeps nothing else.
class HelperStylePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the form that owns the helper's style")

    Q_PROPERTY(QString symbolName READ symbolName NOTIFY symbolNameChanged FINAL)
    Q_PROPERTY(QString accentName READ accentName NOTIFY accentChanged FINAL)
    // The icon grid's symbols in order, and the cell showing `symbolName` (-1: none does).
    Q_PROPERTY(QList<QString> iconNames READ iconNames CONSTANT FINAL)
    Q_PROPERTY(int selectedIconIndex READ selectedIconIndex NOTIFY symbolNameChanged FINAL)
    // The swatch row's colours in order, and which of them show the ring: every swatch of the
    // current accent, so two at once for blue, amber and lilac.
    Q_PROPERTY(QList<QColor> swatchColors READ swatchColors CONSTANT FINAL)
    Q_PROPERTY(QList<QString> swatchIds READ swatchIds CONSTANT FINAL)
    Q_PROPERTY(QList<bool> selectedSwatches READ selectedSwatches NOTIFY accentChanged FINAL)

public:
    explicit HelperStylePickerModel(QObject *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    Helper::Accent accent() const { return m_accent; }
    QString accentName() const;
    void setSymbolName(const QString &symbolName);
    void setAccent(Helper::Accent accent);

    static QStringList iconNames();
    int selectedIconIndex() const;
    static QList<QColor> swatchColors();
    static QStringList swatchIds();
    QList<bool> selectedSwatches() const;

    // A click on the swatch or the icon cell at `index`; an index out of range does nothing.
    Q_INVOKABLE void chooseSwatch(int index);
    Q_INVOKABLE void chooseIcon(int index);

Q_SIGNALS:
    void symbolNameChanged();
    void accentChanged();
    void edited();

private:
    QString m_symbolName = QStringLiteral("sparkles");
    Helper::Accent m_accent = Helper::Accent::blue;
};

} // namespace quillmot
