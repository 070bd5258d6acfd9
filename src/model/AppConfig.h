#pragma once

#include "model/AppAppearancePreference.h"
#include "model/Helper.h"
#include "model/LogHistorySettings.h"
#include "model/OpenAISettings.h"
#include "model/TranscriptionDictionarySettings.h"
#include "model/VoiceSettings.h"
#include "model/WindowActionSettings.h"
#include "model/WindowHotkeys.h"
#include "triggers/CompletionSoundID.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// The whole settings document. Everything but the helper list is stored in "settings.json";
// the helpers live in their own Markdown files and the loader fills `helpers` after decoding.
//
// `AppConfig{}` is the default document. Build documents with AppConfig::make(), which puts the
// helper list in canonical order (normalizedHelperOrder); the plain aggregate form keeps the
// list as given.
//
// Reading is lossy key by key: a key that is missing, null or unreadable takes its default and
// the rest is still read (fromJson). Writing is sparse: a field is written only when it differs
// from its default, and the dictionary whenever it holds an entry (toJson). Reading then
// writing therefore applies every clamp, trim and fallback and drops unknown keys.
struct AppConfig {
    OpenAISettings openAI; // "openAI"
    CompletionSoundID completionSoundID = CompletionSoundID::clickZero; // "completionSoundID"
    double statusAutoDismissSeconds = 3; // "statusAutoDismissSeconds"; 0.5…30 once read
    AppAppearancePreference appearancePreference = AppAppearancePreference::system; // "appearancePreference"
    VoiceSettings voice; // "voice"
    bool startOnLogin = false; // "startOnLogin"
    LogHistorySettings logHistory; // "logHistory"
    bool promptGenerationTranslateToEnglish = false; // "promptGenerationTranslateToEnglish"
    WindowActionSettings windowActions; // "singletons"
    bool askHelperMigrationCompleted = false; // "askHelperMigrationCompleted"
    std::optional<QString> helpersDirectoryPath; // "helpersDirectoryPath"; absent: the default folder
    WindowHotkeys windowHotkeys; // "windowHotkeys"
    TranscriptionDictionarySettings dictionary = TranscriptionDictionarySettings::defaultSettings(); // "dictionary"
    QList<Helper> helpers; // never stored in settings.json

    // Equality over all fourteen fields; helpers one by one, in order. The save path uses it to
    // skip writing an unchanged document.
    friend bool operator==(const AppConfig &, const AppConfig &) = default;

    // `fields` with its helpers put in canonical order.
    static AppConfig make(AppConfig fields);

    static const OpenAISettings &defaultOpenAI();
    static const VoiceSettings &defaultVoice();
    static const WindowActionSettings &defaultWindowActions();

    // Decodes the settings document. Throws quillmot::Error only when `document` is not a JSON
    // object; every key is otherwise read lossily (see the table in AppConfig.cpp). Also reads
    // the legacy "playCompletionSound" and carries an old helper-spotlight shortcut over to the
    // helpers panel. The result has no helpers.
    static AppConfig fromJson(const QJsonValue &document);
    // The same from the bytes of settings.json; bytes that are not JSON throw quillmot::Error.
    static AppConfig fromJsonData(const QByteArray &data);
    // The sparse stored form; never holds the helpers.
    QJsonObject toJson() const;

    // Checks the shortcuts of the helpers and of the window actions as a whole and throws
    // HelperValidationError (model/ConfigValidation.h) at the first problem: a restricted
    // shortcut, or two holders of one shortcut. The helper `savingHelperID` (the one being
    // saved) is examined last, so a clash names the other helper first. Changes nothing.
    void validate(const std::optional<QUuid> &savingHelperID = std::nullopt) const;

    // The one rule for refused shortcuts, also used by the recorders while recording. A Super-only
    // or Ctrl-only combination (one modifier kind, listed any number of times) is refused, so a
    // global shortcut never takes the desktop's or applications' own keys:
    // "Super+K (Super-only shortcuts are blocked)", "Ctrl+K (Ctrl-only shortcuts are blocked)".
    // Nothing for every other modifier set, the empty one included. The key is not examined.
    static std::optional<QString> restrictedHotkeyReason(const QString &key, const QList<HotkeyModifier> &modifiers);
};

} // namespace quillmot
