#pragma once

#include "HelperHotkeyEditorRules.h"
#include "HelperHotkeyRecorderField.h"

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quillmot {

// A helper's shortcut in the helper editors: pressed (recorded) or held (one modifier key from a
// menu), with a status column that explains the mode or shows the latest problem for 3 seconds.
// It never stores anything itself: every change is a changed copy of the helper for the host to
// accept or refuse.
class HelperHotkeyEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The helper editors make their hotkey editor.")
    Q_PROPERTY(quillmot::HelperHotkeyRecorderField *recorder READ recorder CONSTANT FINAL)
    Q_PROPERTY(bool isHoldMode READ isHoldMode NOTIFY changed FINAL)
    Q_PROPERTY(QString pressTitle READ pressTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString holdTitle READ holdTitle NOTIFY changed FINAL)
    // The hold picker's text, and whether it names a chosen key (rather than a placeholder).
    Q_PROPERTY(QString holdSelectedTitle READ holdSelectedTitle NOTIFY changed FINAL)
    Q_PROPERTY(bool holdLabelIsSet READ holdLabelIsSet NOTIFY changed FINAL)
    Q_PROPERTY(QStringList holdMenuTitles READ holdMenuTitles NOTIFY changed FINAL)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed FINAL)
    Q_PROPERTY(bool isErrorStatus READ isErrorStatus NOTIFY changed FINAL)

public:
    struct Callbacks {
        // The host's answer to a changed copy of the helper; a problem refuses it.
        std::function<std::optional<HelperSaveProblem>(const Helper &)> onChange;
        std::function<void()> onRecorderExit;
        std::function<void()> beep;
        // A message slot the host shares with the editor, when it has one: the editor shows the
        // host's message while it has none of its own and writes its own into it.
        std::function<std::optional<QString>()> issueBinding;
        std::function<void(const std::optional<QString> &)> setIssueBinding;
    };

    static constexpr std::chrono::milliseconds issueDisplayTime { 3000 };

    HelperHotkeyEditorModel(
        KeyEventMonitor &monitor, Clock &clock, Helper helper, Callbacks callbacks, QObject *parent = nullptr);
    // Leaving the screen forgets a pending message timer.
    ~HelperHotkeyEditorModel() override;

    const Helper &helper() const { return m_helper; }
    // The host's helper changed (the binding).
    void setHelper(const Helper &helper);
    // Whether hold keys can be watched on this desktop.
    void setHoldKeysAvailable(bool available);

    HelperHotkeyRecorderField *recorder() const { return m_recorder; }
    bool isHoldMode() const { return m_helper.hotkeyMode == Helper::HotkeyMode::hold; }
    QString pressTitle() const;
    QString holdTitle() const;
    QString holdSelectedTitle() const { return helperHoldSelectedTitle(m_helper); }
    bool holdLabelIsSet() const { return helperHoldLabelIsSet(m_helper); }
    QStringList holdMenuTitles() const;
    QString statusMessage() const { return status().text; }
    bool isErrorStatus() const { return status().isError; }
    const std::optional<QString> &issueText() const { return m_issueText; }

    // The radios: a mode change leaves the helper without any shortcut, unless it had one in that
    // mode before it left it while the editor was open: that one comes back. False when the host
    // refused the change.
    Q_INVOKABLE void switchToPress() { switchHotkeyMode(Helper::HotkeyMode::press); }
    Q_INVOKABLE void switchToHold() { switchHotkeyMode(Helper::HotkeyMode::hold); }
    bool switchHotkeyMode(Helper::HotkeyMode mode);
    // The hold menu opens: a helper not yet in hold mode moves there, chosen key or not.
    Q_INVOKABLE void openHoldMenu();
    // An entry of holdMenuTitles was chosen.
    Q_INVOKABLE void chooseHoldOption(int index);

    // Shows a message (beep; cleared after 3 seconds unless a newer one replaced it) or clears it.
    void showIssue(const std::optional<QString> &message);

signals:
    void changed();

private:
    HelperHotkeyStatus status() const;
    // Hands a copy to the host; an accepted one becomes the helper. The host's answer.
    std::optional<HelperSaveProblem> offer(const Helper &copy);
    // As `offer`, then shows the refusal or clears the message.
    void propose(const Helper &copy);
    void cancelDismissal();

    Clock &m_clock;
    Helper m_helper;
    HelperHotkeyModeMemory m_modes;
    Callbacks m_callbacks;
    bool m_holdKeysAvailable = true;
    std::optional<QString> m_issueText;
    Clock::TimerId m_dismissal = 0;
    HelperHotkeyRecorderField *m_recorder = nullptr;
};

} // namespace quillmot
