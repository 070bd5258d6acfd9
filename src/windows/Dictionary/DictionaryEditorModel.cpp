/*
 * Backs the dictionary editor: the word list, deletion in two clicks, the sheet for adding or
 * editing a word, import, export and the banner that reports outcomes. Each change the editor
 * makes to the list takes one path: a changed copy is built, persistEntries passes it to the save
 * callback, and the list that comes back is shown, so a failed save leaves the old list in place.
 * Sheets and banners get a fresh token each time, and the draft has a revision number; comparing
 * these tells a repeated or outdated event from a new one.
 */
#include "windows/Dictionary/DictionaryEditorModel.h"

#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "model/TranscriptionDictionaryError.h"
#include "model/TranscriptionDictionaryStore.h"
#include "windows/Dictionary/DictionaryEditorRules.h"

#include <QFileInfo>

namespace quillmot {

namespace {

QString dictionaryIDText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

std::optional<QUuid> dictionaryIDFromText(const QString &text)
{
    // Text that is no UUID parses to the null id, which is treated here as no id.
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

void dictionaryLog(const QString &message)
{
    DebugLogger::log(QStringLiteral("dictionary: ") + message);
}

} // namespace

DictionaryEditorModel::DictionaryEditorModel(QList<DictionaryEntry> entries, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
    , m_entries(std::move(entries))
{
    using Role = ValueListModel<DictionaryEntry>::Role;
    // The roles keep a missing recognized text apart from its display: "recognized" gives an empty
    // text for the fields, "hasRecognized" tells whether there is one, and "fromText" gives a dash
    // to show in its place.
    m_entryList = new ValueListModel<DictionaryEntry>(
        [](const DictionaryEntry &entry) { return dictionaryIDText(entry.id); },
        {
            Role { "entryID", [](const DictionaryEntry &entry) { return dictionaryIDText(entry.id); } },
            Role { "preferred", [](const DictionaryEntry &entry) { return entry.preferred; } },
            Role { "recognized", [](const DictionaryEntry &entry) { return entry.recognized.value_or(QString()); } },
            Role { "hasRecognized", [](const DictionaryEntry &entry) { return entry.recognized.has_value(); } },
            Role { "fromText",
                [](const DictionaryEntry &entry) { return entry.recognized.value_or(QStringLiteral("\u2014")); } },
        },
        this);
    m_entryList->setValues(m_entries);
}

DictionaryEditorModel::~DictionaryEditorModel() = default;

// ---- The list ----

void DictionaryEditorModel::setEntries(const QList<DictionaryEntry> &entries)
{
    // An unchanged list causes no signal and no reset of the rows.
    if (entries == m_entries)
        return;
    m_entries = entries;
    // The row model is updated before the signal, so whoever handles it finds the rows and the
    // count in agreement.
    m_entryList->setValues(m_entries);
    emit entriesChanged();
}

QString DictionaryEditorModel::entryCountLabel() const
{
    return DictionaryEditorRules::entryCountLabel(m_entries.size());
}

bool DictionaryEditorModel::canAddEntry() const
{
    // False once the list holds exactly the maximum, since one more word would exceed it.
    return m_entries.size() < TranscriptionDictionarySettings::maximumEntryCount;
}

// Returns false only when saving threw, and the failure has then already been shown. True also
// covers a change that is still waiting to be stored, so callers carry on as after a finished
// save.
bool DictionaryEditorModel::persistEntries(const QList<DictionaryEntry> &entries)
{
    DictionaryStoring stored;
    try {
        if (!m_callbacks.onSave)
            throw Error(QStringLiteral("The dictionary has nowhere to be saved."));
        // The callback gets the list before and after the change, which lets it tell what was
        // changed here from what is stored.
        stored = m_callbacks.onSave(m_entries, entries);
    } catch (const std::exception &error) {
        showFailure(QStringLiteral("Save failed"), QString::fromUtf8(error.what()));
        return false;
    }
    // A word another program added meanwhile is stored beside this change, and shown with it.
    setEntries(stored.entries);
    if (stored.waitsBecause) {
        // Not a failure: the change is the person's and will be stored, so it is listed, and the
        // banner says why it is not stored yet.
        dictionaryLog(QStringLiteral("change waits for the settings file: ") + *stored.waitsBecause);
        showBanner(QStringLiteral("Dictionary not saved yet"), *stored.waitsBecause);
        // Remembered so that waitingChangeDone can later recognise this very banner.
        m_waitingBanner = m_banner->token;
    }
    return true;
}

// Ends the wait begun in persistEntries. The list is replaced on failure as well, so it shows what
// is really stored, and the failure takes the place of the banner on show.
void DictionaryEditorModel::waitingChangeDone(
    const QList<DictionaryEntry> &stored, const std::optional<QString> &failure)
{
    setEntries(stored);
    if (failure) {
        showFailure(QStringLiteral("Save failed"), *failure);
        return;
    }
    // Only the waiting banner is taken down. One shown since then, say for an export, has another
    // token and stays.
    if (m_banner && m_banner->token == m_waitingBanner)
        dismissBanner();
}

// ---- Delete in two clicks ----

QString DictionaryEditorModel::armedDeleteEntryID() const
{
    return m_armedDeleteEntry ? dictionaryIDText(*m_armedDeleteEntry) : QString();
}

void DictionaryEditorModel::setArmedDeleteEntry(const std::optional<QUuid> &entryID)
{
    if (entryID == m_armedDeleteEntry)
        return;
    m_armedDeleteEntry = entryID;
    emit armedDeleteEntryChanged();
}

void DictionaryEditorModel::armDelete(const QString &entryID)
{
    // Text that is no id gives none, which disarms whichever row was armed.
    setArmedDeleteEntry(dictionaryIDFromText(entryID));
}

void DictionaryEditorModel::deleteEntry(const QString &entryID)
{
    if (const auto id = dictionaryIDFromText(entryID))
        deleteEntry(*id);
}

// Does not check that the row is armed: the first click arms it through armDelete, and the caller
// decides when this second step is due.
void DictionaryEditorModel::deleteEntry(const QUuid &entryID)
{
    // Works on a copy, because m_entries may change only once the save has succeeded.
    QList<DictionaryEntry> remaining = m_entries;
    remaining.removeIf([&entryID](const DictionaryEntry &entry) { return entry.id == entryID; });
    // A failed save keeps the row, still armed, so the next click tries again.
    if (persistEntries(remaining))
        setArmedDeleteEntry(std::nullopt);
}

// ---- The word sheet ----

QString DictionaryEditorModel::sheetToken() const
{
    return m_sheet ? dictionaryIDText(m_sheet->token) : QString();
}

QString DictionaryEditorModel::sheetTitle() const
{
    return sheetIsEditing() ? QStringLiteral("Edit dictionary word") : QStringLiteral("Add to dictionary");
}

QString DictionaryEditorModel::sheetSubmitTitle() const
{
    return sheetIsEditing() ? QStringLiteral("Save word") : QStringLiteral("Add word");
}

// Draft edits go through here so that each raises the revision. If a submission is refused at
// revision 4, the next edit makes it 5 and submitting works again, even if the text is later typed
// back as it was. The setters skip equal values, so a field that merely repeats its text does not
// count as an edit.
void DictionaryEditorModel::changeDraft(const std::function<void()> &change)
{
    change();
    ++m_draftRevision;
    emit draftChanged();
}

void DictionaryEditorModel::setDraftIsMisspelling(bool isMisspelling)
{
    if (isMisspelling != m_draftIsMisspelling)
        changeDraft([&] { m_draftIsMisspelling = isMisspelling; });
}

void DictionaryEditorModel::setDraftPreferredText(const QString &text)
{
    if (text != m_draftPreferredText)
        changeDraft([&] { m_draftPreferredText = text; });
}

void DictionaryEditorModel::setDraftRecognizedText(const QString &text)
{
    if (text != m_draftRecognizedText)
        changeDraft([&] { m_draftRecognizedText = text; });
}

bool DictionaryEditorModel::canSubmitSheet() const
{
    if (!m_sheet)
        return false;
    // The recognized text matters only for a misspelling; otherwise whatever is left in that field
    // is ignored.
    if (m_draftIsMisspelling && m_draftRecognizedText.trimmed().isEmpty())
        return false;
    return !m_draftPreferredText.trimmed().isEmpty();
}

void DictionaryEditorModel::setSheet(std::optional<DictionarySheetState> sheet)
{
    m_sheet = std::move(sheet);
    // A refusal belongs to the sheet it happened on, so opening, replacing or closing a sheet
    // forgets it.
    m_refusedSubmission.reset();
    emit sheetChanged();
}

// Serves both adding and editing; no entry means adding. The draft is filled before the sheet is
// announced, so the sheet appears with its fields already set. The entry is moved into the sheet
// last, after the draft has read from it.
void DictionaryEditorModel::presentSheet(std::optional<DictionaryEntry> editedEntry)
{
    setArmedDeleteEntry(std::nullopt);
    changeDraft([&] {
        m_draftIsMisspelling = editedEntry && editedEntry->recognized;
        m_draftPreferredText = editedEntry ? editedEntry->preferred : QString();
        m_draftRecognizedText = editedEntry ? editedEntry->recognized.value_or(QString()) : QString();
    });
    setSheet(DictionarySheetState { .token = QUuid::createUuid(), .editedEntry = std::move(editedEntry) });
}

void DictionaryEditorModel::presentAddSheet()
{
    presentSheet(std::nullopt);
}

void DictionaryEditorModel::presentEditSheet(const QString &entryID)
{
    const auto id = dictionaryIDFromText(entryID);
    // An id that does not parse, or whose word has left the list meanwhile, opens nothing.
    for (const DictionaryEntry &entry : m_entries) {
        if (id && entry.id == *id) {
            presentEditSheet(entry);
            return;
        }
    }
}

void DictionaryEditorModel::presentEditSheet(const DictionaryEntry &entry)
{
    presentSheet(entry);
}

void DictionaryEditorModel::cancelSheet()
{
    if (m_sheet)
        setSheet(std::nullopt);
}

// A successful submission closes the sheet, so a second copy of the same key press stops at
// canSubmitSheet. After a refusal the sheet stays open, and the copy is recognised by its
// unchanged draft revision and banner token. Editing the draft, or dismissing the banner, lets the
// next attempt through.
void DictionaryEditorModel::submitSheet()
{
    if (!canSubmitSheet())
        return;
    // Return in a field and the button's Ctrl+Return can both arrive for one press: the second
    // copy of a draft that was just refused or not stored would only beep again.
    if (m_refusedSubmission && m_refusedSubmission->draftRevision == m_draftRevision && m_banner
        && m_banner->token == m_refusedSubmission->bannerToken)
        return;

    // An edited word gets a new id as well; the entry it replaces is named separately by
    // replacingID.
    const DictionaryEntry entry(QUuid::createUuid(), m_draftPreferredText,
        m_draftIsMisspelling ? std::optional<QString>(m_draftRecognizedText) : std::nullopt);
    std::optional<QUuid> replacingID;
    if (m_sheet->editedEntry)
        replacingID = m_sheet->editedEntry->id;
    // Only an entry refused as such is reported here. A failed save does not throw this far, as
    // persistEntries has already shown it.
    try {
        saveEntry(entry, replacingID);
    } catch (const TranscriptionDictionaryError &error) {
        showFailure(QStringLiteral("Could not save word"), error.message());
    }
    // Refused, or not stored: the sheet stays under the banner that says why.
    if (m_sheet && m_banner)
        m_refusedSubmission = RefusedSubmission { .draftRevision = m_draftRevision, .bannerToken = m_banner->token };
}

void DictionaryEditorModel::saveEntry(const DictionaryEntry &entry, const std::optional<QUuid> &replacingID)
{
    // A refusal thrown here leaves before anything is saved, so the list and the sheet stay as
    // they were.
    const QList<DictionaryEntry> changed = DictionaryEditorRules::applyingEntry(m_entries, entry, replacingID);
    // The sheet also closes when the change is only waiting, because persistEntries counts that as
    // accepted.
    if (persistEntries(changed))
        setSheet(std::nullopt);
}

// ---- Import and export ----

void DictionaryEditorModel::importDictionary()
{
    if (!m_callbacks.chooseImportFile) {
        showFailure(QStringLiteral("Import failed"), QStringLiteral("No file dialog is available."));
        return;
    }
    // No path means no file was chosen, which is not a failure and passes silently.
    if (const std::optional<QString> path = m_callbacks.chooseImportFile())
        importDictionary(*path);
}

void DictionaryEditorModel::importDictionary(const QString &path)
{
    // Declared outside the try because it is needed after it. Reading, decoding and merging must
    // all succeed before anything is saved, so a bad file leaves the dictionary untouched.
    TranscriptionDictionarySettings merged;
    try {
        const QByteArray bytes = DictionaryEditorRules::readImportFile(path, importFileSizeLimit);
        const DictionaryFile file = TranscriptionDictionaryStore::decodeImportData(bytes);
        merged = TranscriptionDictionaryStore::mergedSettings(TranscriptionDictionarySettings { m_entries }, file);
    } catch (const Error &error) {
        showFailure(QStringLiteral("Import failed"), error.message());
        return;
    }
    // The reason is already in the banner, so nothing is added here.
    if (!persistEntries(merged.entries))
        return;
    // The list as stored, with any word another program added meanwhile.
    showBanner(
        QStringLiteral("Dictionary imported"), QStringLiteral("%1 words in your dictionary.").arg(m_entries.size()));
}

void DictionaryEditorModel::exportDictionary()
{
    if (!m_callbacks.chooseExportFile) {
        showFailure(QStringLiteral("Export failed"), QStringLiteral("No file dialog is available."));
        return;
    }
    const std::optional<QString> path = m_callbacks.chooseExportFile(QStringLiteral("dictionary.json"));
    if (!path)
        return;
    // What the list shows is what is written.
    const QByteArray bytes
        = TranscriptionDictionaryStore::encodeExportData(TranscriptionDictionarySettings { m_entries });
    // The result is the reason for a failure; none means the file was written.
    if (const std::optional<QString> failure = writeFileAtomically(*path, bytes)) {
        showFailure(QStringLiteral("Export failed"), *failure);
        return;
    }
    showBanner(QStringLiteral("Dictionary exported"), QFileInfo(*path).fileName());
}

// ---- The banner ----

QString DictionaryEditorModel::bannerToken() const
{
    return m_banner ? dictionaryIDText(m_banner->token) : QString();
}

// Even a repeated message gets a new token, so it counts as a new banner wherever tokens are
// compared.
void DictionaryEditorModel::showBanner(const QString &title, const QString &detail)
{
    m_banner = DictionaryBannerMessage { .token = QUuid::createUuid(), .title = title, .detail = detail };
    emit bannerChanged();
}

// The common end for failures: logged, shown and, if a beep callback is set, heard. Plain notices
// call showBanner directly and stay silent.
void DictionaryEditorModel::showFailure(const QString &title, const QString &detail)
{
    dictionaryLog(title + QStringLiteral(": ") + detail);
    showBanner(title, detail);
    if (m_callbacks.beep)
        m_callbacks.beep();
}

void DictionaryEditorModel::dismissBanner()
{
    if (!m_banner)
        return;
    m_banner.reset();
    emit bannerChanged();
}

} // namespace quillmot
