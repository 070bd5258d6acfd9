#pragma once

#include "model/AskWindowActionSettings.h"
#include "model/Helper.h"
#include "model/WindowActionSettings.h"
#include "model/WindowHotkey.h"

#include <QString>

#include <optional>
#include <variant>

namespace quillmot {

// What the helper edit form edits: one custom helper, the Ask window's settings with its
// shortcut, or the Screenshot settings.
struct HelperEditTarget {
    struct Custom {
        Helper helper;
        friend bool operator==(const Custom &, const Custom &) = default;
    };
    struct Ask {
        AskWindowActionSettings settings;
        std::optional<WindowHotkey> hotkey;
        friend bool operator==(const Ask &, const Ask &) = default;
    };
    struct Capture {
        CaptureWindowActionSettings settings;
        friend bool operator==(const Capture &, const Capture &) = default;
    };
    enum class Kind { custom, ask, capture };

    std::variant<Custom, Ask, Capture> value;

    static HelperEditTarget custom(Helper helper) { return { Custom { std::move(helper) } }; }
    static HelperEditTarget ask(AskWindowActionSettings settings, std::optional<WindowHotkey> hotkey)
    {
        return { Ask { std::move(settings), std::move(hotkey) } };
    }
    static HelperEditTarget capture(CaptureWindowActionSettings settings) { return { Capture { settings } }; }

    Kind kind() const { return Kind(value.index()); }
    friend bool operator==(const HelperEditTarget &, const HelperEditTarget &) = default;
};

// "custom", "ask" or "capture", as the save log lines name a target.
QString toString(HelperEditTarget::Kind kind);

} // namespace quillmot
