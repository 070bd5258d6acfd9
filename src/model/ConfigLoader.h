#pragma once

#include "model/AppConfig.h"
#include "model/Helper.h"
#include "model/LoadedConfig.h"
#include "model/SkippedHelperFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quillmot {

// Everything the system keeps on disk about its configuration: the configuration folder
// ("Quillmot" or "QuillmotDev" in Documents), "settings.json" in it, the helpers folder with one
// Markdown file per helper (HelperMarkdownParser), the default helpers copied on the first run,
// and the two one-time migrations of older configurations.
//
// All paths are absolute file-system paths. Every operation is synchronous; failures are thrown
// as quillmot::Error values (ConfigError for the two cases of its own) whose message names the
// path and the reason.
//
// Users keep their work in the helper files, so a save never destroys what it does not own and
// never rewrites what did not change. At its first load of a folder, the loader removes the
// unfinished saves an earlier run left there (see removeStaleTemporaryFiles). The loader
// remembers, per helpers folder, each file it read as a helper at the last load or wrote at the
// last save, with the bytes it read or wrote. Only regular files of at most 1 MB are read: a
// symbolic link, a FIFO, a folder or a larger file is skipped with a log line, and nothing is ever
// written through a link.
//
// A save writes only the helpers whose content changed, each into the file it came from (a
// renamed helper keeps its file name); inside the file, only the lines of the values that changed
// are rewritten (HelperFileText). A new helper gets a new file named after it. Before anything is
// written, every file about to be written is read again: one that changed on disk since it was
// read (an editor saving in place) is never overwritten, and the save fails with its name. A save
// deletes only a file it owns whose helper is now removed, and only while the file still holds
// what was read; writes come first, deletions only after all writes succeeded. File names are
// compared exactly, as the file system does. The settings file is guarded the same way: the
// loader remembers its bytes as last read or written, and a save never writes over another
// version.
//
// One loader per process; it is used on the main thread only.
class ConfigLoader {
public:
    // `configDirectoryURL` replaces the configuration folder (tests, or a caller that keeps its
    // configuration elsewhere). `defaultHelpersDirectory` replaces the folder the first run copies
    // the default helpers from (normally the resource folder "default-data/helpers").
    explicit ConfigLoader(std::optional<QString> configDirectoryURL = std::nullopt,
        std::optional<QString> defaultHelpersDirectory = std::nullopt);

    const std::optional<QString> &configDirectoryOverrideURL() const { return m_configDirectoryOverrideURL; }

    // What a load does with a settings file that does not decode (empty, broken JSON, not an
    // object, something other than a file).
    struct InvalidSettings {
        // Left as it is: the load throws InvalidSettingsFileError and changes nothing. Another
        // program may be half way through writing it, so the caller reads it again a moment later
        // and sets it aside only when it still does not read.
        bool leaveInPlace = false;
        // What takes the place of a file set aside: the settings the app runs on (their helpers
        // are read from their files as always), or none for the default settings. Either way the
        // person is told where the file went (SetAsideFiles).
        std::optional<AppConfig> replacement;
    };

    // A settings file that does not read right after it changed is read again this often, this
    // far apart, before it is called invalid: long enough for a writer that truncates the file
    // and then writes it, or pauses half way, short enough that the app never waits long.
    static constexpr std::chrono::milliseconds invalidSettingsSettle { 150 };
    static constexpr int invalidSettingsRereads = 4;

    // Resolves the configuration folder, reads the settings (a file that does not decode is set
    // aside as "invalid.settings.json" and replaced as `invalid` says, with two log lines, or left
    // in place; one that cannot be read at all is reported and left alone), makes sure the
    // helpers folder exists, copies the default helpers on the first run, reads the helper files,
    // runs both migrations and, when either changed something, writes the settings and the helper
    // files. A readable configuration that needs no migration is not written. The settings that
    // take a set-aside file's place count the Ask migration as done: nothing of the old Ask
    // settings is left to carry over, so no helper is made that the person did not ask for.
    LoadedConfig loadWithSource(const InvalidSettings &invalid);
    // The same, setting an invalid settings file aside in favour of the defaults.
    LoadedConfig loadWithSource() { return loadWithSource(InvalidSettings()); }

    // Writes `config` as the settings file at `settingsFilePath`, then its helpers into the
    // helpers folder the document names (resolved against the settings file's folder). A failed
    // settings write does not stop the helpers' writes (their deletions are skipped); its error is
    // thrown afterwards (joined with the helpers' one when both fail). Returns the helpers as
    // saveHelpers does. A settings file changed on disk since this loader last read or wrote it
    // (readSettingsIfChanged reads it) is never written over: the save throws
    // SettingsFileChangedError before writing anything.
    QList<Helper> saveConfig(const AppConfig &config, const QString &settingsFilePath);

    // The settings document as the file holds it now, when its bytes differ from those this
    // loader last read there (at a load that succeeded) or wrote there; that version then counts
    // as read, so the caller's change put onto it may be saved over it. None when the bytes are
    // the same, when the file is missing, or when this loader never read or wrote it. The
    // document has no helpers.
    //
    // A changed file that does not read as settings, or that puts the helpers in another folder
    // than `inForce` does, throws SettingsFileChangedError: the helpers about to be saved were
    // read from the folder in force, and would be written into the other one. Such a version
    // does not count as read, so every save refuses it until a load has read it.
    std::optional<AppConfig> readSettingsIfChanged(const QString &settingsFilePath, const AppConfig &inForce);

    // The configuration folder, created with its parents when missing. Throws
    // ConfigError::settingsNotFound when there is no Documents folder, or the creation error.
    QString resolveConfigDirectory() const;

    // `helpersDirectoryPath` of the document when it is set ("~" is the home folder, a path
    // starting with "/" is absolute, any other is relative to `settingsDirectoryURL`), otherwise
    // "helpers" in the settings folder. The folder is not created.
    static QString resolveHelpersDirectoryURL(const AppConfig &config, const QString &settingsDirectoryURL);

    // Moves the settings file to "invalid.settings.json" beside it and returns the new path. An
    // earlier "invalid.settings.json" is kept, renamed after the time it was last changed
    // ("invalid.settings.2026-12-12T07-15-03.json").
    //
    // The loader sets aside only what is not a settings file: content that does not decode, or
    // something other than a file at its name. A settings file that cannot be read is reported
    // (ConfigError::settingsUnreadable) and left as it is.
    static QString replaceInvalidSettingsFile(const QString &settingsFilePath);

    // Writes the settings document pretty-printed with sorted keys, atomically, creating the
    // folder when missing. Returns the bytes written.
    static QByteArray writeSettingsFile(const AppConfig &config, const QString &settingsFilePath);

    struct HelperMigrationResult {
        QList<Helper> helpers; // the remaining helpers, in canonical order
        QList<Helper> removed; // in their incoming order
        bool removedAny = false;
    };
    // Drops the legacy screen-capture helpers: the helpers whose source is screenshot. A helper's
    // name plays no part. `config` is not changed. The load then sets each removed helper's file
    // aside as "<file>.removed" (which the reader skips) with a log line; it is never deleted.
    static HelperMigrationResult migrateLegacySystemActionHelpers(const QList<Helper> &helpers, AppConfig &config);

    // Once per configuration: turns the old Ask settings (and an enabled Ask window shortcut) into
    // an assistant helper placed first, unless an assistant helper exists already, and sets
    // `askHelperMigrationCompleted`. Returns whether the document changed.
    static bool migrateLegacyAskSettingsToNormalHelperIfNeeded(AppConfig &config);

    // --- The helpers folder ---

    // Creates the folder with its parents when nothing is there; throws
    // ConfigError::invalidHelperFile ("Helpers path exists but is not a directory: <path>") when
    // something other than a folder is.
    static void ensureHelpersDirectory(const QString &path);

    // Copies each default helper file into the folder unless an entry of that exact name exists.
    // A copy error is thrown at once; files copied before stay.
    void seedDefaultHelpers(const QString &helpersDirectory) const;

    // The default helper files, sorted like any listing; none when the folder is missing.
    QStringList defaultHelperSeedFileURLs() const;

    // The helper files of a folder: its own non-hidden entries whose extension is "md" in any
    // letter case, sorted by name as the user's language sorts ignoring case (stable, exact
    // order among equals). Empty when the folder cannot be listed.
    static QStringList helperFileURLs(const QString &directory);

    // Reads every helper file of the folder into a helper list in canonical order; each helper's
    // storageFileName is its file's name. An entry that is not a regular file of at most
    // maxHelperFileBytes is skipped with the log line "Skipping helper file '<name>': <reason>";
    // a file that cannot be read as UTF-8 or fails to parse with "Skipping invalid helper file
    // '<name>': <reason>". A file without a header is read as a prompt, with a log line, and left
    // as it is until its helper is saved from the app. A missing folder reads as an empty list; a
    // folder that cannot be listed throws. The skipped files are kept for skippedHelperFiles().
    QList<Helper> loadHelpers(const QString &helpersDirectory);
    // The files the last loadHelpers skipped, in reading order, with their reasons.
    const QList<SkippedHelperFile> &skippedHelperFiles() const { return m_skippedHelperFiles; }
    static constexpr qint64 maxHelperFileBytes = 1024 * 1024;

    // Writes the helpers that changed (in canonical order), one file each, and then deletes the
    // files of this folder that the loader owns and that no helper uses any more (see the class
    // comment). Returns the helpers in canonical order, each with storageFileName set to its
    // file. A file changed on disk since it was read fails the save before anything is written;
    // a failed write does not stop the other writes, and their errors are thrown together once
    // all were tried; nothing is deleted after a failed write; a deletion error is thrown at once.
    // With `HelperSaveScope::existingFilesOnly` nothing is deleted and no file is created: saveConfig
    // asks so when the settings could not be written, as a save that failed in part must not leave
    // a helper on disk that the user was told was not created, nor delete one.
    enum class HelperSaveScope { full, existingFilesOnly };
    QList<Helper> saveHelpers(
        const QList<Helper> &helpers, const QString &helpersDirectory, HelperSaveScope scope = HelperSaveScope::full);

    // The file name for `fileName` (a helper name followed by ".md"): the slug of its last path
    // component's base name ("helper" when empty) and its extension ("md" when none), with "-2",
    // "-3" … appended until the name is not in `usedFileNames`, to which it is then added.
    // Names are compared exactly: the slugs are lower case already.
    static QString uniqueHelperFileName(const QString &fileName, QSet<QString> &usedFileNames);

    // Lower-cased; letters, marks and digits of every script kept, every run of anything else
    // written as one "-", dashes trimmed at both ends. May be empty.
    static QString slugify(const QString &text);

private:
    static QString folderKey(const QString &directory);
    // Removes the unfinished saves of earlier runs from a folder, once per folder and process.
    void removeStaleTemporaryFilesOnce(const QString &folder);
    void setAsideRemovedHelperFile(const Helper &helper, const QString &helpersDirectory);
    void rememberSettingsFile(const QString &settingsFilePath, const QByteArray &bytes);
    // The settings file's bytes when they differ from those remembered for it.
    std::optional<QByteArray> settingsBytesIfChanged(const QString &settingsFilePath) const;

    std::optional<QString> m_configDirectoryOverrideURL;
    std::optional<QString> m_defaultHelpersDirectory;
    // A helper file as the loader last read or wrote it.
    struct HelperFileSnapshot {
        QByteArray bytes;
        Helper helper;
    };
    // Per helpers folder (keyed by folderKey), by file name: the files read as helpers at the last
    // load and written at the last save. Only these may be deleted or overwritten by a save.
    QHash<QString, QHash<QString, HelperFileSnapshot>> m_ownedHelperFiles;
    // By settings file path: its bytes as this loader last read or wrote them.
    QHash<QString, QByteArray> m_settingsFileBytes;
    QSet<QString> m_sweptFolders;
    QList<SkippedHelperFile> m_skippedHelperFiles;
};

} // namespace quillmot
