// The style picker's model: eight swatches onto five accents (which swatches ring for an accent,
// what a click stores), the icon cell that shows the symbol (exact names only), a report after
// every choice, and a drawable icon behind every symbol a new helper can be given.
#include "windows/HelperAuthoring/HelperStylePickerModel.h"
#include "windows/HelperAuthoring/HelperStylePresets.h"

#include "model/HelperCreationAppearance.h"
#include "platform/SymbolImages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmot;
using Accent = Helper::Accent;

namespace {

QStringList ringedSwatches(const HelperStylePickerModel &model)
{
    QStringList ringed;
    const QList<bool> selected = model.selectedSwatches();
    for (qsizetype index = 0; index < selected.size(); ++index) {
        if (selected.at(index))
            ringed << HelperStylePickerModel::swatchIds().at(index);
    }
    return ringed;
}

TEST(HelperStylePickerModelTest, AnAccentRingsEverySwatchOfItAndAClickStoresTheAccentNotTheSwatch)
{
    const struct {
        Accent accent;
        QStringList ringed;
    } rows[] = {
        { Accent::blue, { QStringLiteral("blue"), QStringLiteral("slate") } },
        { Accent::amber, { QStringLiteral("sand"), QStringLiteral("rose") } },
        { Accent::lilac, { QStringLiteral("violet"), QStringLiteral("lilac") } },
        { Accent::sage, { QStringLiteral("sage") } },
        { Accent::stone, { QStringLiteral("teal") } },
    };
    HelperStylePickerModel model;
    for (const auto &row : rows) {
        model.setAccent(row.accent);
        EXPECT_EQ(ringedSwatches(model), row.ringed) << toString(row.accent).toStdString();
    }

    QSignalSpy edited(&model, &HelperStylePickerModel::edited);
    model.setAccent(Accent::blue);
    model.chooseSwatch(int(HelperStylePickerModel::swatchIds().indexOf(QStringLiteral("rose"))));
    EXPECT_EQ(model.accent(), Accent::amber);
    EXPECT_EQ(model.accentName(), QStringLiteral("amber"));
    EXPECT_EQ(edited.count(), 1);
    // The other swatch of the same accent is a choice too, though nothing changes.
    model.chooseSwatch(int(HelperStylePickerModel::swatchIds().indexOf(QStringLiteral("sand"))));
    EXPECT_EQ(model.accent(), Accent::amber);
    EXPECT_EQ(edited.count(), 2);
    model.chooseSwatch(8);
    model.chooseSwatch(-1);
    EXPECT_EQ(edited.count(), 2);
}

TEST(HelperStylePickerModelTest, OnlyAnExactPresetNameSelectsAnIconCellAndEveryClickIsReported)
{
    HelperStylePickerModel model;
    QSignalSpy edited(&model, &HelperStylePickerModel::edited);
    const int globe = int(HelperStylePickerModel::iconNames().indexOf(QStringLiteral("globe")));
    ASSERT_EQ(globe, 10);
    model.chooseIcon(globe);
    EXPECT_EQ(model.symbolName(), QStringLiteral("globe"));
    EXPECT_EQ(model.selectedIconIndex(), globe);
    model.chooseIcon(globe);
    EXPECT_EQ(edited.count(), 2);

    // A symbol no preset shows (proposed for the helper, or typed in its file) is kept as it is.
    for (const char *name : { "waveform", "Globe", "" }) {
        model.setSymbolName(QString::fromLatin1(name));
        EXPECT_EQ(model.selectedIconIndex(), -1) << name;
        EXPECT_EQ(model.symbolName(), QString::fromLatin1(name));
    }
    EXPECT_EQ(fromString<SharedFloatingIconPreset>(QStringLiteral("globe")), SharedFloatingIconPreset::translate);
    EXPECT_FALSE(fromString<SharedFloatingIconPreset>(QStringLiteral("Globe")));
    EXPECT_EQ(HelperStylePickerModel::iconNames().size(), 20);
}

TEST(HelperStylePickerModelTest, EverySymbolANewHelperCanBeGivenHasAnIcon)
{
    QStringList names = HelperStylePickerModel::iconNames();
    for (const char *name : HelperCreationAppearance::randomSymbolNames)
        names << QString::fromLatin1(name);
    using Intent = GeneratedHelperSuggestion::Intent;
    for (const Intent intent : { Intent::customerReply, Intent::translation, Intent::summarization, Intent::grammar,
             Intent::rewrite, Intent::coding, Intent::qa })
        names << GeneratedHelperSuggestion::suggest(intent)->symbolName;
    // The prompt and template rules add these; the controls draw the last three themselves.
    names << QStringLiteral("waveform") << QStringLiteral("paperplane") << QStringLiteral("chevron.down")
          << QStringLiteral("trash") << QStringLiteral("arrow.uturn.backward");
    for (const QString &name : names)
        EXPECT_TRUE(SymbolImages::exists(name)) << name.toStdString();
}

} // namespace
