#pragma once

#include "model/DictionaryEntry.h"
#include "ui/ValueListModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace quillmot {

// The word sheet on screen: adding a word, or changing the one it was opened for.
struct DictionarySheetState {
    QUuid token; // fresh at every presentation
    std::optional<DictionaryEntry> editedEntry; // as it was in the list when the sheet opened; none when adding
    friend bool operator==(const DictionarySheetState &, const DictionarySheetState &) = default;
};

// The banner over the dictionary page. The token is fresh for every banner, so the same texts shown
// again are a new banner.
struct DictionaryBannerMessage {
    QUuid token;
    QString title;
    QString detail;
    friend bool operator==(const DictionaryBannerMessage &, const DictionaryBannerMessage &) = default;
};

// What became of a change of the list handed to the store.
struct DictionaryStoring {
    DictionaryStoring() = default;
    // Stored: the list as it is stored now.
    DictionaryStoring(QList<DictionaryEntry> stored)
        : entries(std::move(stored))
    {
    }
    DictionaryStoring(QList<DictionaryEntry> listed, std::optional<QString> waitsBecause)
        : entries(std::move(listed))
        , waitsBecause(std::move(waitsBecause))
    {
    }

    // The list as stored; while the change waits, the list with the change.
    QList<DictionaryEntry> entries;
    // Why the change is not stored yet: the settings file does not read now (another program is
    // writing it), and the change goes onto it once it has been read. None when stored.
    std::optional<QString> waitsBecause;
};

// The dictionary editor's state: the words as listed, the word sheet with its draft, the banner and
// the row whose delete waits for its confirming click. Every change of the list is stored at once
// through `onSave`; a change that cannot be stored is not made (the list stays as it was and the
// banner says why), and one that waits for the settings file to be read is listed, with a banner
// saying so until it is stored. It outlives the window, so an open sheet or banner is still there
// when the window is shown again. Main thread only.
class DictionaryEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dictionary window's controller makes its model.")

    // ---- The list ----
    // One row per word, in list order. Roles: `entryID` (the id as text, the row's key),
    // `preferred` (the To column), `recognized` (what speech recognition hears; "" when none),
    // `hasRecognized`, and `fromText` (the From column: the recognized text, or "—" for a word
    // without one, which the page shows in the softer colour).
    Q_PROPERTY(quillmot::ValueListModelBase *entries READ entryList CONSTANT FINAL)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY entriesChanged FINAL)
    // The count line under the list: "3 of 30 words".
    Q_PROPERTY(QString entryCountLabel READ entryCountLabel NOTIFY entriesChanged FINAL)
    // Whether "Add word" is enabled: false once the list holds 30 words. Import and export stay
    // enabled; rows can still be edited and deleted.
    Q_PROPERTY(bool canAddEntry READ canAddEntry NOTIFY entriesChanged FINAL)
    // The row whose delete control was clicked once and waits for the confirming click ("" when
    // none): that row's button shows armed. armDelete() and deleteEntry() change it; opening a sheet
    // clears it.
    Q_PROPERTY(QString armedDeleteEntryID READ armedDeleteEntryID NOTIFY armedDeleteEntryChanged FINAL)

    // ---- The word sheet ----
    // Whether the sheet (over a dimmed page) is on screen.
    Q_PROPERTY(bool sheetVisible READ sheetVisible NOTIFY sheetChanged FINAL)
    // Fresh at every presentation: the view puts the focus into the primary field when it changes.
    Q_PROPERTY(QString sheetToken READ sheetToken NOTIFY sheetChanged FINAL)
    // Editing a word rather than adding one.
    Q_PROPERTY(bool sheetIsEditing READ sheetIsEditing NOTIFY sheetChanged FINAL)
    // "Add to dictionary" or "Edit dictionary word".
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY sheetChanged FINAL)
    // The primary button: "Add word" or "Save word".
    Q_PROPERTY(QString sheetSubmitTitle READ sheetSubmitTitle NOTIFY sheetChanged FINAL)
    // The sheet's draft, which the fields edit: the "Misspelling" switch; the desired word (shown
    // as "Desired word" with the switch off and as "To" with it on, so switching keeps it); and
    // the From text (shown only with the switch on, kept but not saved while it is off). A new
    // sheet starts from the word it edits, or empty for an add.
    Q_PROPERTY(bool draftIsMisspelling READ draftIsMisspelling WRITE setDraftIsMisspelling NOTIFY draftChanged FINAL)
    Q_PROPERTY(QString draftPreferredText READ draftPreferredText WRITE setDraftPreferredText NOTIFY draftChanged FINAL)
    Q_PROPERTY(
        QString draftRecognizedText READ draftRecognizedText WRITE setDraftRecognizedText NOTIFY draftChanged FINAL)
    // Whether the draft can be submitted: the primary button is disabled and Return does nothing
    // while it is false (a blank desired word, or a blank From with the switch on).
    Q_PROPERTY(bool canSubmitSheet READ canSubmitSheet NOTIFY draftChanged FINAL)

    // ---- The banner ----
    // What the last operation reported ("Could not save word", "Save failed", "Dictionary
    // imported", "Import failed", "Dictionary exported", "Export failed"). No timer: it stays
    // until dismissBanner() or the next banner; the view shows it above the sheet as well.
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged FINAL)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged FINAL)
    Q_PROPERTY(QString bannerDetail READ bannerDetail NOTIFY bannerChanged FINAL)
    // Fresh for every banner, so the same texts shown again count as new.
    Q_PROPERTY(QString bannerToken READ bannerToken NOTIFY bannerChanged FINAL)

public:
    // The import file is refused above this size, before it is read.
    static constexpr qint64 importFileSizeLimit = 1024 * 1024;

    struct Callbacks {
        // Stores the list's change from `shown` (as the window lists it) to `changed` in the
        // settings document, onto the entries it holds now (another program's among them), or
        // keeps it to be stored once the settings file reads; throws what stopped it. A change that
        // waits ends in waitingChangeDone().
        std::function<DictionaryStoring(const QList<DictionaryEntry> &shown, const QList<DictionaryEntry> &changed)>
            onSave;
        std::function<void()> beep;
        // The import file the user picked (a modal open dialog); none when cancelled.
        std::function<std::optional<QString>()> chooseImportFile;
        // Where the user wants the export written (a modal save dialog proposing `proposedName`);
        // none when cancelled.
        std::function<std::optional<QString>(const QString &proposedName)> chooseExportFile;
    };

    DictionaryEditorModel(QList<DictionaryEntry> entries, Callbacks callbacks, QObject *parent = nullptr);
    ~DictionaryEditorModel() override;

    // ---- The list ----
    const QList<DictionaryEntry> &entries() const { return m_entries; }
    // The configured list, when the window is opened again or the settings file changed; the
    // sheet, the banner and the armed row stay as they were.
    void setEntries(const QList<DictionaryEntry> &entries);
    // A change that waited for the settings file is stored now (`failure` none), or could not be:
    // the list becomes `stored`, and the banner that said it waits goes, or says why it failed.
    void waitingChangeDone(const QList<DictionaryEntry> &stored, const std::optional<QString> &failure);
    ValueListModelBase *entryList() const { return m_entryList; }
    int entryCount() const { return int(m_entries.size()); }
    QString entryCountLabel() const;
    bool canAddEntry() const;

    // ---- Delete in two clicks ----
    QString armedDeleteEntryID() const;
    const std::optional<QUuid> &armedDeleteEntry() const { return m_armedDeleteEntry; }
    // The first click on a row's delete control; arming a row disarms any other.
    Q_INVOKABLE void armDelete(const QString &entryID);
    // The second click: removes the word and stores the list (an id not in the list removes
    // nothing, and the list is still stored).
    Q_INVOKABLE void deleteEntry(const QString &entryID);
    void deleteEntry(const QUuid &entryID);

    // ---- The word sheet ----
    const std::optional<DictionarySheetState> &sheetState() const { return m_sheet; }
    bool sheetVisible() const { return m_sheet.has_value(); }
    QString sheetToken() const;
    bool sheetIsEditing() const { return m_sheet && m_sheet->editedEntry; }
    QString sheetTitle() const;
    QString sheetSubmitTitle() const;
    bool draftIsMisspelling() const { return m_draftIsMisspelling; }
    void setDraftIsMisspelling(bool isMisspelling);
    const QString &draftPreferredText() const { return m_draftPreferredText; }
    void setDraftPreferredText(const QString &text);
    const QString &draftRecognizedText() const { return m_draftRecognizedText; }
    void setDraftRecognizedText(const QString &text);
    bool canSubmitSheet() const;

    // "Add word": an empty sheet for a new word.
    Q_INVOKABLE void presentAddSheet();
    // A row's Edit button, or a click on the row: the sheet for that word (nothing for an id not
    // in the list).
    Q_INVOKABLE void presentEditSheet(const QString &entryID);
    void presentEditSheet(const DictionaryEntry &entry);
    // Cancel, the close button, a click on the backdrop: the sheet goes, nothing is stored.
    Q_INVOKABLE void cancelSheet();
    // The primary button, Return or Ctrl+Return: saves the draft as saveEntry() does. A refusal
    // keeps the sheet with the user's text, shows "Could not save word" and beeps. Does nothing
    // while canSubmitSheet is false, and the same draft submitted twice in a row (two keys of one
    // press) is taken once.
    Q_INVOKABLE void submitSheet();
    // Adds `entry` (replacingID none, or an id no longer in the list), or puts it in place of the
    // entry with `replacingID`, keeping that entry's id and place; stores the list and closes the
    // sheet. Throws TranscriptionDictionaryError for a blank word, a word whose key another entry
    // has, or an add to a full list; nothing changes then. A failed store shows "Save failed" and
    // changes nothing either (the sheet stays).
    void saveEntry(const DictionaryEntry &entry, const std::optional<QUuid> &replacingID);

    // ---- Import and export ----
    // "Import…": asks for a file, then importDictionary(path).
    Q_INVOKABLE void importDictionary();
    // Merges the file into the list and stores it: "Dictionary imported" with the new size of the
    // list, or "Import failed" with the reason (a file over 1 MB is refused before it is read);
    // a failed import changes nothing.
    void importDictionary(const QString &path);
    // "Export…": asks where, then writes the list (without ids) there, replacing the file at once
    // or not at all: "Dictionary exported" with the file's name, or "Export failed". A cancelled
    // dialog writes nothing and shows nothing.
    Q_INVOKABLE void exportDictionary();

    // ---- The banner ----
    const std::optional<DictionaryBannerMessage> &bannerMessage() const { return m_banner; }
    bool bannerVisible() const { return m_banner.has_value(); }
    QString bannerTitle() const { return m_banner ? m_banner->title : QString(); }
    QString bannerDetail() const { return m_banner ? m_banner->detail : QString(); }
    QString bannerToken() const;
    Q_INVOKABLE void dismissBanner();

Q_SIGNALS:
    void entriesChanged();
    void armedDeleteEntryChanged();
    void sheetChanged();
    void draftChanged();
    void bannerChanged();

private:
    // Stores `entries` and shows the list as stored; false (with the banner, the beep and a log
    // line) when the store refused them, and then nothing changed.
    bool persistEntries(const QList<DictionaryEntry> &entries);
    void showFailure(const QString &title, const QString &detail);
    void showBanner(const QString &title, const QString &detail);
    void setArmedDeleteEntry(const std::optional<QUuid> &entryID);
    void presentSheet(std::optional<DictionaryEntry> editedEntry);
    void setSheet(std::optional<DictionarySheetState> sheet);
    void changeDraft(const std::function<void()> &change);

    Callbacks m_callbacks;
    QList<DictionaryEntry> m_entries;
    ValueListModel<DictionaryEntry> *m_entryList = nullptr;
    std::optional<QUuid> m_armedDeleteEntry;
    std::optional<DictionarySheetState> m_sheet;
    bool m_draftIsMisspelling = false;
    QString m_draftPreferredText;
    QString m_draftRecognizedText;
    // Counts the draft's edits. A draft submitted again unchanged while the banner that refused it
    // (or said it could not be stored) is still up is the second key of one press, and is not sent
    // again.
    quint64 m_draftRevision = 0;
    struct RefusedSubmission {
        quint64 draftRevision;
        QUuid bannerToken;
    };
    std::optional<RefusedSubmission> m_refusedSubmission;
    std::optional<DictionaryBannerMessage> m_banner;
    // The banner that says a change waits for the settings file, while it is up.
    std::optional<QUuid> m_waitingBanner;
};

} // namespace quillmot
