/*
 * Backs the System controls without keeping any value of its own: each getter reads the settings
 * model's working copy at the moment it is asked. Each setter checks or clamps its input and then
 * goes through SettingsModel::edit, which also starts the debounced save. The settings model's
 * configChanged comes back out as changed, and that is what makes QML read the properties again.
 * The steppers work out a new number and hand it to the matching set method, so stepped and typed
 * values meet the same clamp.
 */
#include "windows/Settings/SettingsSystemModel.h"

#include "system/CompletionSound.h"
#include "windows/Settings/SettingsModel.h"
#include "windows/Settings/SettingsSystemRules.h"

#include <algorithm>

namespace quillmot {

// Holds settings by reference, so the settings model must outlive this object.
SettingsSystemModel::SettingsSystemModel(SettingsModel &settings, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_callbacks(std::move(callbacks))
{
    // Signal to signal: an edit in another section, or a document read again, refreshes these
    // properties too.
    connect(&m_settings, &SettingsModel::configChanged, this, &SettingsSystemModel::changed);
}

QStringList SettingsSystemModel::soundTitles()
{
    QStringList titles;
    for (const CompletionSoundOption &option : CompletionSoundLibrary::options())
        titles << option.title;
    return titles;
}

int SettingsSystemModel::soundIndex() const
{
    return menuTag(m_settings.config().completionSoundID);
}

bool SettingsSystemModel::hasSound() const
{
    return m_settings.config().completionSoundID != CompletionSoundID::none;
}

bool SettingsSystemModel::startOnLogin() const
{
    return m_settings.config().startOnLogin;
}

QList<QString> SettingsSystemModel::appearanceTitles()
{
    QStringList titles;
    for (const AppAppearancePreference preference : appearanceSegments())
        titles << appearanceTitle(preference);
    return titles;
}

int SettingsSystemModel::appearanceIndex() const
{
    // The position among the segments as shown, not the enumerator's value; chooseAppearance maps
    // it back through the same list.
    return int(appearanceSegments().indexOf(m_settings.config().appearancePreference));
}

qint64 SettingsSystemModel::retentionDays() const
{
    return m_settings.config().logHistory.retentionDays;
}

QString SettingsSystemModel::retentionText() const
{
    return QString::number(retentionDays()) + QStringLiteral(" days");
}

bool SettingsSystemModel::canDecreaseRetention() const
{
    // Compares the stored number, not a clamped one: with 400 stored, down is offered and up is
    // not.
    return retentionDays() > minimumRetentionDays;
}

bool SettingsSystemModel::canIncreaseRetention() const
{
    return retentionDays() < maximumRetentionDays;
}

int SettingsSystemModel::fewestRetentionDays() const
{
    return minimumRetentionDays;
}

int SettingsSystemModel::mostRetentionDays() const
{
    return maximumRetentionDays;
}

int SettingsSystemModel::hideStatusSeconds() const
{
    return shownHideStatusSeconds(m_settings.config().statusAutoDismissSeconds);
}

QString SettingsSystemModel::hideStatusText() const
{
    return QString::number(hideStatusSeconds()) + QStringLiteral(" sec");
}

bool SettingsSystemModel::canDecreaseHideStatus() const
{
    // Works on the rounded number the user sees: a stored 1.4 shows 1, so down is not offered.
    return hideStatusSeconds() > minimumHideStatusSeconds;
}

bool SettingsSystemModel::canIncreaseHideStatus() const
{
    return hideStatusSeconds() < maximumHideStatusSeconds;
}

int SettingsSystemModel::shortestHideStatusSeconds() const
{
    return minimumHideStatusSeconds;
}

int SettingsSystemModel::longestHideStatusSeconds() const
{
    return maximumHideStatusSeconds;
}

void SettingsSystemModel::chooseSound(int index)
{
    // The same list, in the same order, that soundTitles is built from, so a menu row is also an
    // index here.
    const auto &options = CompletionSoundLibrary::options();
    if (index < 0 || index >= options.size())
        return;
    const CompletionSoundID id = options.at(index).id;
    m_settings.edit([id](AppConfig &config) { config.completionSoundID = id; });
    // The callback is optional, and calling an empty std::function would throw.
    if (m_callbacks.playCompletionSound)
        m_callbacks.playCompletionSound(id);
}

void SettingsSystemModel::previewSound()
{
    if (hasSound() && m_callbacks.playCompletionSound)
        m_callbacks.playCompletionSound(m_settings.config().completionSoundID);
}

void SettingsSystemModel::setStartOnLogin(bool enabled)
{
    m_settings.edit([enabled](AppConfig &config) { config.startOnLogin = enabled; });
}

void SettingsSystemModel::chooseAppearance(int index)
{
    // A bad index must stop here, because QList::at does not accept one outside the list.
    if (index < 0 || index >= appearanceSegments().size())
        return;
    const AppAppearancePreference preference = appearanceSegments().at(index);
    m_settings.edit([preference](AppConfig &config) { config.appearancePreference = preference; });
    if (m_callbacks.appearanceChosen)
        m_callbacks.appearanceChosen(preference);
}

void SettingsSystemModel::stepRetentionDays(int direction)
{
    // A stored value far out of range (written by hand) steps from just outside the range.
    const qint64 from = std::clamp<qint64>(retentionDays(), minimumRetentionDays - 1, maximumRetentionDays + 1);
    // A stored 400 starts from 366, so down gives 365, and up gives 367, which setRetentionDays
    // brings back to 365. Any direction that is not negative counts as up, 0 included.
    setRetentionDays(from + (direction < 0 ? -1 : 1));
}

void SettingsSystemModel::stepHideStatusSeconds(int direction)
{
    // Steps from the shown number, so a stored 2.5, shown as 3, goes to 4 or 2. At 10, a step up
    // asks for 11 and is clamped to 10.
    setHideStatusSeconds(hideStatusSeconds() + (direction < 0 ? -1 : 1));
}

void SettingsSystemModel::setRetentionDays(qint64 days)
{
    const int clamped = clampedRetentionDays(days);
    m_settings.edit([clamped](AppConfig &config) { config.logHistory.retentionDays = clamped; });
}

void SettingsSystemModel::setHideStatusSeconds(qint64 seconds)
{
    const int clamped = clampedHideStatusSeconds(seconds);
    // Stored as a double but always whole from here on, so a fraction written by hand is gone
    // after the first step.
    m_settings.edit([clamped](AppConfig &config) { config.statusAutoDismissSeconds = double(clamped); });
}

} // namespace quillmot
