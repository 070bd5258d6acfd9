#pragma once

#include "model/AppAppearancePreference.h"
#include "triggers/CompletionSoundID.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quillmot {

class SettingsModel;

// The System section of the Settings page: the completion sound, start on login, the appearance,
// how long the Activity Log keeps entries and how long a success status stays up. Every choice
// goes into the settings model's working copy and is saved after the usual debounce. A stored
// value the steppers cannot show (a retention of 400 days written by hand, 2.5 seconds) is shown
// as the rules say and stays stored until the user steps that control.
class SettingsSystemModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Settings model makes the model of its System section.")
    // The sound menu's titles in menu order, and the stored sound's place in it ("No Sound" for a
    // sound that is not on the menu).
    Q_PROPERTY(QStringList soundTitles READ soundTitles CONSTANT FINAL)
    Q_PROPERTY(int soundIndex READ soundIndex NOTIFY changed FINAL)
    // A sound is stored, so there is something to preview.
    Q_PROPERTY(bool hasSound READ hasSound NOTIFY changed FINAL)
    Q_PROPERTY(bool startOnLogin READ startOnLogin NOTIFY changed FINAL)
    Q_PROPERTY(QList<QString> appearanceTitles READ appearanceTitles CONSTANT FINAL)
    Q_PROPERTY(int appearanceIndex READ appearanceIndex NOTIFY changed FINAL)
    Q_PROPERTY(QString retentionText READ retentionText NOTIFY changed FINAL)
    Q_PROPERTY(bool canDecreaseRetention READ canDecreaseRetention NOTIFY changed FINAL)
    Q_PROPERTY(bool canIncreaseRetention READ canIncreaseRetention NOTIFY changed FINAL)
    Q_PROPERTY(QString hideStatusText READ hideStatusText NOTIFY changed FINAL)
    Q_PROPERTY(bool canDecreaseHideStatus READ canDecreaseHideStatus NOTIFY changed FINAL)
    Q_PROPERTY(bool canIncreaseHideStatus READ canIncreaseHideStatus NOTIFY changed FINAL)
    // The steppers' numbers with their ranges, which a screen reader reads and writes.
    Q_PROPERTY(double retentionDayCount READ retentionDayCount NOTIFY changed FINAL)
    Q_PROPERTY(int fewestRetentionDays READ fewestRetentionDays CONSTANT FINAL)
    Q_PROPERTY(int mostRetentionDays READ mostRetentionDays CONSTANT FINAL)
    Q_PROPERTY(int hideStatusSeconds READ hideStatusSeconds NOTIFY changed FINAL)
    Q_PROPERTY(int shortestHideStatusSeconds READ shortestHideStatusSeconds CONSTANT FINAL)
    Q_PROPERTY(int longestHideStatusSeconds READ longestHideStatusSeconds CONSTANT FINAL)

public:
    struct Callbacks {
        // Plays a completion sound once on the application's completion channel; `none` stops
        // what still plays.
        std::function<void(CompletionSoundID)> playCompletionSound;
        // The appearance was chosen: open windows and panels take it at once, before the save.
        std::function<void(AppAppearancePreference)> appearanceChosen;
    };

    SettingsSystemModel(SettingsModel &settings, Callbacks callbacks, QObject *parent = nullptr);

    static QStringList soundTitles();
    int soundIndex() const;
    bool hasSound() const;
    bool startOnLogin() const;
    static QList<QString> appearanceTitles();
    int appearanceIndex() const;
    // As stored, even outside the stepper's range.
    qint64 retentionDays() const;
    // The same, as a number for QML, which has no 64-bit integers.
    double retentionDayCount() const { return double(retentionDays()); }
    QString retentionText() const;
    bool canDecreaseRetention() const;
    bool canIncreaseRetention() const;
    int fewestRetentionDays() const;
    int mostRetentionDays() const;
    // As shown: rounded and clamped.
    int hideStatusSeconds() const;
    QString hideStatusText() const;
    bool canDecreaseHideStatus() const;
    bool canIncreaseHideStatus() const;
    int shortestHideStatusSeconds() const;
    int longestHideStatusSeconds() const;

    // Stores the sound at `index` of the menu and plays it; an index off the menu changes nothing.
    Q_INVOKABLE void chooseSound(int index);
    // Plays the stored sound; nothing is stored.
    Q_INVOKABLE void previewSound();
    Q_INVOKABLE void setStartOnLogin(bool enabled);
    Q_INVOKABLE void chooseAppearance(int index);
    // One step (1 up, -1 down) from the value as stored or shown; the result is clamped.
    Q_INVOKABLE void stepRetentionDays(int direction);
    Q_INVOKABLE void stepHideStatusSeconds(int direction);
    // What a stepper hands over (a number a screen reader wrote), clamped to its range before it
    // is stored.
    Q_INVOKABLE void setRetentionDays(qint64 days);
    Q_INVOKABLE void setHideStatusSeconds(qint64 seconds);

signals:
    void changed();

private:
    SettingsModel &m_settings;
    Callbacks m_callbacks;
};

} // namespace quillmot
