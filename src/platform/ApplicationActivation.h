#pragma once

#include <QString>

namespace quillmot {

// Whether our ordinary windows appear as taskbar windows (regular) or only the tray and the
// floating panels are shown (accessory).
enum class ActivationPolicy { regular, accessory, prohibited };

QString toString(ActivationPolicy policy);

class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;
    virtual ActivationPolicy policy() const = 0;
    virtual void setPolicy(ActivationPolicy policy) = 0;
    // Brings the application's windows forward even when another application is in front.
    virtual void activateIgnoringOtherApps() = 0;
};

// The desktop implementation: the policy decides whether newly shown windows are tool windows.
class DesktopApplicationActivation final : public ApplicationActivation {
public:
    ActivationPolicy policy() const override { return m_policy; }
    void setPolicy(ActivationPolicy policy) override;
    void activateIgnoringOtherApps() override;

private:
    ActivationPolicy m_policy = ActivationPolicy::accessory;
};

} // namespace quillmot
