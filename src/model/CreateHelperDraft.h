#pragma once

#include "model/Helper.h"
#include "model/HotkeyModifier.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// The identity and delivery chosen for a helper before it exists. Default-constructed it is the
// authoring default: selected text, no name, "sparkles", blue, automatic output, a press shortcut
// without keys.
struct CreateHelperDraft {
    Helper::Source source = Helper::Source::selectedText;
    QString name;
    QString symbolName = QStringLiteral("sparkles");
    Helper::Accent accent = Helper::Accent::blue;
    Helper::OutputMode outputMode = Helper::OutputMode::automatic;
    Helper::HotkeyMode hotkeyMode = Helper::HotkeyMode::press;
    std::optional<QString> pressKey;
    QList<HotkeyModifier> pressModifiers;
    std::optional<QString> holdKey;

    friend bool operator==(const CreateHelperDraft &, const CreateHelperDraft &) = default;
};

} // namespace quillmot
