#include "model/PromptLineMerge.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace quillmot {
namespace {

using Lines = std::vector<QString>;

Lines linesOf(QString text)
{
    if (text.isEmpty())
        return {};
    // As the helper file's reader takes them: carriage returns just before a line feed are part of
    // the line end; one anywhere else is text.
    static const QRegularExpression returnsBeforeLineFeed(QStringLiteral("\r+\n"));
    text.replace(returnsBeforeLineFeed, QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    return Lines(lines.cbegin(), lines.cend());
}

QString textOf(const Lines &lines)
{
    return QStringList(lines.cbegin(), lines.cend()).join(QLatin1Char('\n'));
}

// One place where a side differs from the base: the base's lines [baseBegin, baseEnd) became the
// side's lines [sideBegin, sideEnd). An empty base range is lines added there.
struct Change {
    qsizetype baseBegin = 0;
    qsizetype baseEnd = 0;
    qsizetype sideBegin = 0;
    qsizetype sideEnd = 0;
    bool mine = false;
};

// The side's changes in base order, from the library's shortest edit script.
QList<Change> changesOf(const Lines &base, const Lines &side, bool mine)
{
    dtl::Diff<QString, Lines> diff(base, side);
    diff.compose();
    QList<Change> changes;
    std::optional<Change> open;
    qsizetype inBase = 0;
    qsizetype inSide = 0;
    const auto close = [&] {
        if (!open)
            return;
        open->baseEnd = inBase;
        open->sideEnd = inSide;
        changes.append(*open);
        open.reset();
    };
    for (const auto &[line, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_COMMON) {
            close();
            ++inBase;
            ++inSide;
            continue;
        }
        if (!open)
            open = Change { inBase, inBase, inSide, inSide, mine };
        if (info.type == dtl::SES_DELETE)
            ++inBase;
        else
            ++inSide;
    }
    close();
    return changes;
}

// Whether a change touches the lines a place of the merge covers: base lines both replace, lines
// added inside the other's range, or lines both add at one spot. Changes that only meet at an edge
// (a line added right after a line the other side changed) stay apart.
bool touches(qsizetype begin, qsizetype end, const Change &change)
{
    const bool placeAdds = begin == end;
    const bool changeAdds = change.baseBegin == change.baseEnd;
    if (placeAdds && changeAdds)
        return begin == change.baseBegin;
    if (changeAdds)
        return begin < change.baseBegin && change.baseBegin < end;
    if (placeAdds)
        return change.baseBegin < begin && begin < change.baseEnd;
    return change.baseBegin < end && begin < change.baseEnd;
}

// A place of the merge: a base range and the changes of either side within it.
struct Place {
    qsizetype baseBegin = 0;
    qsizetype baseEnd = 0;
    QList<Change> changes;
};

// What one side made of the place's base lines: its lines from the first change to the last,
// with the base's unchanged lines around them.
Lines sideLines(const Place &place, const Lines &base, const Lines &side, bool mine)
{
    const Change *first = nullptr;
    const Change *last = nullptr;
    for (const Change &change : place.changes) {
        if (change.mine != mine)
            continue;
        if (!first)
            first = &change;
        last = &change;
    }
    if (!first)
        return Lines(base.cbegin() + place.baseBegin, base.cbegin() + place.baseEnd);
    const qsizetype begin = first->sideBegin - (first->baseBegin - place.baseBegin);
    const qsizetype end = last->sideEnd + (place.baseEnd - last->baseEnd);
    return Lines(side.cbegin() + begin, side.cbegin() + end);
}

} // namespace

PromptLineMerge mergePromptLines(const QString &base, const QString &mine, const QString &theirs)
{
    const Lines baseLines = linesOf(base);
    const Lines mineLines = linesOf(mine);
    const Lines theirLines = linesOf(theirs);

    // The library's merge, where it finds no clash. It calls every change next to another one a
    // clash, and then gives up on the whole text.
    dtl::Diff3<QString, Lines> whole(mineLines, baseLines, theirLines);
    whole.compose();
    if (whole.merge())
        return { textOf(whole.getMergedSequence()), false };

    // Then place by place: the two sides' changes grouped where they touch the same lines, each
    // place merged by the library on its own, the window's lines taken where it still clashes.
    QList<Change> changes = changesOf(baseLines, mineLines, true) + changesOf(baseLines, theirLines, false);
    std::stable_sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) {
        return std::tie(a.baseBegin, a.baseEnd) < std::tie(b.baseBegin, b.baseEnd);
    });
    QList<Place> places;
    for (const Change &change : std::as_const(changes)) {
        if (!places.isEmpty() && touches(places.last().baseBegin, places.last().baseEnd, change)) {
            Place &place = places.last();
            place.baseEnd = std::max(place.baseEnd, change.baseEnd);
            place.changes.append(change);
            continue;
        }
        places.append(Place { change.baseBegin, change.baseEnd, { change } });
    }

    PromptLineMerge result;
    Lines merged;
    qsizetype inBase = 0;
    for (const Place &place : std::as_const(places)) {
        merged.insert(merged.end(), baseLines.cbegin() + inBase, baseLines.cbegin() + place.baseBegin);
        const Lines placeBase(baseLines.cbegin() + place.baseBegin, baseLines.cbegin() + place.baseEnd);
        const Lines placeMine = sideLines(place, baseLines, mineLines, true);
        const Lines placeTheirs = sideLines(place, baseLines, theirLines, false);
        dtl::Diff3<QString, Lines> here(placeMine, placeBase, placeTheirs);
        here.compose();
        const bool joined = here.merge();
        const Lines taken = joined ? here.getMergedSequence() : placeMine;
        result.clashed = result.clashed || !joined;
        merged.insert(merged.end(), taken.cbegin(), taken.cend());
        inBase = place.baseEnd;
    }
    merged.insert(merged.end(), baseLines.cbegin() + inBase, baseLines.cend());
    result.text = textOf(merged);
    return result;
}

} // namespace quillmot
