#pragma once

#include "windows/UsageStatisticsWindow/UsageStatisticsFormatting.h"
#include "windows/UsageStatisticsWindow/UsageStatisticsSummary.h"

#include "core/Clock.h"
#include "model/Helper.h"
#include "storage/RunHistoryEntry.h"
#include "storage/UsageStatisticsRules.h"
#include "ui/ValueListModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quillmot {

// One row of a mix panel: a helper type or an input source with its share of the range's uses.
// Offered to QML with the roles name and percentText ("42%"); rows with no use are left out.
struct UsageStatisticsMixRow {
    QString name;
    QString percentText;
    friend bool operator==(const UsageStatisticsMixRow &, const UsageStatisticsMixRow &) = default;
};

// One before/after card of the transform section: a much used helper's average input against its
// average output. Offered to QML with one role per field, named as the field.
struct UsageStatisticsBeforeAfterCard {
    QString name;
    // "+12%", "0%", "-25%"; shorter output (negative) is drawn in its own colour.
    QString deltaText;
    bool deltaNegative = false;
    // "120 words".
    QString beforeWordsText;
    QString afterWordsText;
    // Bar lengths as shares of the track, 0.06 … 1.
    double beforeRatio = 0.0;
    double afterRatio = 0.0;
    // A bar grows again from empty when its key changes ("Before-120-240").
    QString beforeAnimationKey;
    QString afterAnimationKey;
    friend bool operator==(const UsageStatisticsBeforeAfterCard &, const UsageStatisticsBeforeAfterCard &) = default;
};

// The Usage Statistics window's state: the history and helpers it was last given, the range the
// user picked and the figures for it. The figures are computed only when asked (the first time
// once the view has drawn its loading card), and then at once on every change: no timer, so a
// window left open over midnight keeps the old day until something changes.
//
// The three static functions word the status menu's saved-time line; they are shared here so the
// menu and the window speak alike.
class UsageStatisticsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Usage Statistics window makes its model.")

    // "loading" until the first figures exist, then "empty" when the range holds no completed
    // helper use, else "content".
    Q_PROPERTY(QString state READ state NOTIFY summaryChanged FINAL)
    // The place of the picked range in rangeTitles (0 Today … 3 All Time). Writing another one
    // reports it to the owner and recomputes at once; writing the same one does nothing.
    Q_PROPERTY(int selectedRange READ selectedRangeIndex WRITE setSelectedRangeIndex NOTIFY selectedRangeChanged FINAL)
    // "Today", "7 Days", "30 Days", "All Time".
    Q_PROPERTY(QStringList rangeTitles READ rangeTitles CONSTANT FINAL)

    // The first card. The total counts up through savedDurationText; 0 until figures exist.
    Q_PROPERTY(double totalSavedSeconds READ totalSavedSeconds NOTIFY summaryChanged FINAL)
    // The split row shows a cell for each kind that saved time; no row when neither did.
    Q_PROPERTY(bool showsDictationSplit READ showsDictationSplit NOTIFY summaryChanged FINAL)
    Q_PROPERTY(bool showsTransformSplit READ showsTransformSplit NOTIFY summaryChanged FINAL)
    // The split cells' values, worded as the status menu words them ("12m", "1.5h").
    Q_PROPERTY(QString dictationSplitText READ dictationSplitText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString transformSplitText READ transformSplitText NOTIFY summaryChanged FINAL)
    // "Helpers used": plain digits; "Active days": "3/7".
    Q_PROPERTY(QString helperUsesText READ helperUsesText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString activeDaysText READ activeDaysText NOTIFY summaryChanged FINAL)

    // The sections between the first card and the overview, in order: "dictation", "transform",
    // "assistant" (each only when the range holds that kind).
    Q_PROPERTY(QStringList sectionKinds READ sectionKinds NOTIFY summaryChanged FINAL)

    // Dictation section. The saved figure counts up through savedDurationText.
    Q_PROPERTY(QString speakingTimeText READ speakingTimeText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString typingTimeText READ typingTimeText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(double dictationSavedSeconds READ dictationSavedSeconds NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString wordsDictatedText READ wordsDictatedText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString dictationCountText READ dictationCountText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString averageDictationTimeText READ averageDictationTimeText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString averageWordsPerDictationText READ averageWordsPerDictationText NOTIFY summaryChanged FINAL)
    // Shows the note "Some dictations are missing recorded speaking time.".
    Q_PROPERTY(bool speakingDurationIsPartial READ speakingDurationIsPartial NOTIFY summaryChanged FINAL)

    // Transform section. The saved figure counts up through savedDurationText; the cards are
    // UsageStatisticsBeforeAfterCard rows keyed by helper name.
    Q_PROPERTY(double transformSavedSeconds READ transformSavedSeconds NOTIFY summaryChanged FINAL)
    Q_PROPERTY(quillmot::ValueListModelBase *beforeAfterCards READ beforeAfterCards CONSTANT FINAL)

    // Assistant section: plain digits, and the compact word count ("12k").
    Q_PROPERTY(QString assistantHelperUsesText READ assistantHelperUsesText NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString wordsGeneratedText READ wordsGeneratedText NOTIFY summaryChanged FINAL)

    // Overview: UsageStatisticsMixRow rows keyed by name, most used first.
    Q_PROPERTY(quillmot::ValueListModelBase *helperTypeMix READ helperTypeMix CONSTANT FINAL)
    Q_PROPERTY(quillmot::ValueListModelBase *sourceMix READ sourceMix CONSTANT FINAL)

    // Figures jump to their values and bars to their lengths instead of moving.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged FINAL)
    // Length of one count or bar animation.
    Q_PROPERTY(int countDurationMs READ countDurationMs CONSTANT FINAL)

    // The two explanations of estimated figures (the typing-time card, the transform box).
    Q_PROPERTY(QString typingTimeInfoTitle READ typingTimeInfoTitle CONSTANT FINAL)
    Q_PROPERTY(QString typingTimeInfoText READ typingTimeInfoText CONSTANT FINAL)
    Q_PROPERTY(QString transformSavedInfoTitle READ transformSavedInfoTitle CONSTANT FINAL)
    Q_PROPERTY(QString transformSavedInfoText READ transformSavedInfoText CONSTANT FINAL)

public:
    using Range = UsageStatisticsRange;
    using Summary = UsageStatisticsSummary;

    struct Setup {
        QList<RunHistoryEntry> entries;
        QList<Helper> helpers;
        Range selectedRange = Range::last7;
        // The user picked another range (not called for the same one).
        std::function<void(Range)> onSelectedRangeChange;
        Clock *clock = nullptr; // unset: the system clock
        // Where days begin; unset: the system's zone at the time the model is made.
        std::optional<QTimeZone> timeZone;
        bool reduceMotion = false;
    };

    // Computes nothing: the window starts in its loading state.
    explicit UsageStatisticsModel(Setup setup, QObject *parent = nullptr);
    ~UsageStatisticsModel() override;

    // --- the status menu's wording ---
    // The raw values, then the title forms ("Today", "7 Days", "30 Days", "All", "All Time",
    // "all"); exact comparisons. Nothing for anything else (callers then use last7).
    static std::optional<Range> rangeFromSavedValue(const QString &savedValue);
    // "today", "in all time", "in last 7 days", "in last 1 day" …
    static QString menuPeriodLabel(int activeDayDenominator, Range range);
    // "1m" … "59m", then "1.5h" below ten hours, then "12h".
    static QString formattedDuration(double seconds);

    static Summary summary(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers, Range range,
        const QDateTime &now, const QTimeZone &timeZone);
    // Range at a place of rangeTitles, and back.
    static std::optional<Range> rangeAtIndex(int index);
    static int indexOfRange(Range range);

    const QList<RunHistoryEntry> &entries() const { return m_entries; }
    const QList<Helper> &helpers() const { return m_helpers; }
    Range selectedRange() const { return m_selectedRange; }
    void setSelectedRange(Range range);
    const std::optional<Summary> &currentSummary() const { return m_summary; }
    const QTimeZone &timeZone() const { return m_timeZone; }

    // New history and helpers; recomputes at once.
    void update(const QList<RunHistoryEntry> &entries, const QList<Helper> &helpers);
    // Recomputes the figures for `now` and publishes them, changed or not.
    void refreshSummaryImmediately(const QDateTime &now);
    void setReduceMotion(bool reduceMotion);

    QString state() const;
    int selectedRangeIndex() const { return indexOfRange(m_selectedRange); }
    void setSelectedRangeIndex(int index);
    QStringList rangeTitles() const;
    double totalSavedSeconds() const;
    bool showsDictationSplit() const;
    bool showsTransformSplit() const;
    QString dictationSplitText() const;
    QString transformSplitText() const;
    QString helperUsesText() const;
    QString activeDaysText() const;
    QStringList sectionKinds() const;
    QString speakingTimeText() const;
    QString typingTimeText() const;
    double dictationSavedSeconds() const;
    QString wordsDictatedText() const;
    QString dictationCountText() const;
    QString averageDictationTimeText() const;
    QString averageWordsPerDictationText() const;
    bool speakingDurationIsPartial() const;
    double transformSavedSeconds() const;
    ValueListModelBase *beforeAfterCards() const;
    QString assistantHelperUsesText() const;
    QString wordsGeneratedText() const;
    ValueListModelBase *helperTypeMix() const;
    ValueListModelBase *sourceMix() const;
    bool reduceMotion() const { return m_reduceMotion; }
    int countDurationMs() const;
    QString typingTimeInfoTitle() const { return UsageStatisticsFormatting::typingTimeInfoTitle(); }
    QString typingTimeInfoText() const { return UsageStatisticsFormatting::typingTimeInfoText(); }
    QString transformSavedInfoTitle() const { return UsageStatisticsFormatting::transformSavedInfoTitle(); }
    QString transformSavedInfoText() const { return UsageStatisticsFormatting::transformSavedInfoText(); }

    // The text of a saved-time figure at any point of its count ("0m" for nothing saved).
    Q_INVOKABLE QString savedDurationText(double seconds) const;
    // The figure `elapsedSeconds` into a count from `from` to `to` (countDurationMs long), with
    // this model's reduced motion.
    Q_INVOKABLE double animatedValue(double from, double to, double elapsedSeconds) const;
    // The view has drawn: with no figures yet, computes them on the next turn of the event loop,
    // so that the loading card is on screen first. Once only; later calls do nothing.
    Q_INVOKABLE void viewAppeared();

signals:
    void summaryChanged();
    void selectedRangeChanged();
    void reduceMotionChanged();

private:
    void publishRows();
    QDateTime now() const;
    const UsageStatisticsDictationSummary *dictationPart() const;
    const UsageStatisticsAssistantSummary *assistantPart() const;

    QList<RunHistoryEntry> m_entries;
    QList<Helper> m_helpers;
    Range m_selectedRange = Range::last7;
    std::function<void(Range)> m_onSelectedRangeChange;
    Clock *m_clock = nullptr;
    QTimeZone m_timeZone;
    bool m_reduceMotion = false;
    bool m_firstRefreshScheduled = false;
    Clock::TimerId m_firstRefreshTimer = 0;
    std::optional<Summary> m_summary;
    ValueListModel<UsageStatisticsBeforeAfterCard> *m_beforeAfterCards = nullptr;
    ValueListModel<UsageStatisticsMixRow> *m_helperTypeMix = nullptr;
    ValueListModel<UsageStatisticsMixRow> *m_sourceMix = nullptr;
};

} // namespace quillmot
