#pragma once

#include "model/AskWindowActionSettings.h"
#include "model/Helper.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmot {

// What the helpers panel shows besides its own session (query, selection, mode).
struct HelpersPanelContent {
    QList<Helper> helpers; // stably sorted by order
    bool isBusy = false;
    AskWindowActionSettings askSettings;
    std::optional<QString> askHotkeyDisplay;
    bool showsSystemAskFallback = false;
    std::optional<QString> savedTimeMenuTitle;
};

// The helpers panel: run, search and edit helpers from the keyboard.
class HelpersPanelController {
public:
    virtual ~HelpersPanelController() = default;

    virtual void update(const QList<Helper> &helpers, bool isBusy, const AskWindowActionSettings &askSettings,
        const std::optional<QString> &askHotkeyDisplay, bool showsSystemAskFallback,
        const std::optional<QString> &savedTimeMenuTitle);
    virtual void show();
    virtual void hide();
    // Brings a shown panel in front of other windows without taking the keyboard focus.
    virtual void orderFrontRegardless() { }
    virtual bool isVisible() const { return m_visible; }
    const HelpersPanelContent &content() const { return m_content; }

protected:
    HelpersPanelContent m_content;
    bool m_visible = false;
};

} // namespace quillmot
