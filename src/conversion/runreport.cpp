/*
 * Tallies how the jobs of a run ended and turns the tallies into one-line English texts. add()
 * sorts each result into counters and, for skipped, failed and kept entries, also stores a line
 * through addLine(), which keeps the lines in list order. The text methods only read the counters,
 * so they can be called at any point of a run and describe what has been added so far. Nothing
 * here sets the counters back: a new run needs a new object.
 */
#include "conversion/runreport.h"

#include "conversion/job.h"

#include <algorithm>
#include <utility>

namespace batchconv::conversion {

namespace {

QString pictures(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(count);
}

} // namespace

// A result with Kind::Empty leaves no trace, neither in a counter nor as a line.
void RunReport::add(const QString &entry, const JobResult &result, int listPosition)
{
    switch (result.kind) {
    case JobResult::Kind::Empty:
        break;
    case JobResult::Kind::Converted:
        ++(result.inPlace ? m_inPlace : m_converted);
        break;
    case JobResult::Kind::Skipped:
        ++m_skipped;
        addLine({Line::Kind::Skipped, entry, QStringLiteral("skipped: ") + result.reason, {}, listPosition});
        break;
    case JobResult::Kind::Failed:
        addFailed(entry, result.reason, result.detail, listPosition);
        break;
    case JobResult::Kind::Kept:
        // Converted all the same: it counts so, and its line says why its source stays.
        ++(result.inPlace ? m_inPlace : m_converted);
        // A kept entry raises two counters, this one and the conversion counter above, so the
        // summary's figures can add up to more than the number of entries.
        ++(result.keptBecause == JobResult::KeptBecause::SourceChanged ? m_keptChanged : m_kept);
        addLine({Line::Kind::Kept, entry, result.reason, result.detail, listPosition});
        break;
    }
}

void RunReport::addFailed(const QString &entry, const QString &reason, const QString &detail,
                          int listPosition)
{
    ++m_failed;
    addLine({Line::Kind::Failed, entry, reason, detail, listPosition});
}

void RunReport::addLine(Line line)
{
    // upper_bound finds the first line with a greater position, so equal positions stay in order
    // of arrival: with lines at 2, 5 and 9, another 5 goes between 5 and 9. Failures without a
    // position carry the largest int and so land at the end.
    const auto after =
        std::upper_bound(m_lines.begin(), m_lines.end(), line.listPosition,
                         [](int position, const Line &l) { return position < l.listPosition; });
    m_lines.insert(after, std::move(line));
}

QString RunReport::summary() const
{
    QString text =
        QStringLiteral("Converted %1, skipped %2, failed %3").arg(m_converted).arg(m_skipped).arg(m_failed);
    if (m_inPlace > 0)
        text += QStringLiteral("; %1 re-encoded in place").arg(m_inPlace);
    // Said apart from the counts: these converted, yet their sources still hold frames no destination has.
    if (m_kept == 1)
        text += QStringLiteral("; 1 source kept: first frame only");
    else if (m_kept > 1)
        text += QStringLiteral("; %1 sources kept: first frame only").arg(m_kept);
    if (m_keptChanged == 1)
        text += QStringLiteral("; 1 source kept: it changed during its conversion");
    else if (m_keptChanged > 1)
        text += QStringLiteral("; %1 sources kept: they changed during their conversion").arg(m_keptChanged);
    return text;
}

QString RunReport::doneNotice(const QString &extension, DeleteMode deleteMode) const
{
    QString notice;
    // The two-string arg() fills %1 and %2 in one pass and leaves %3 for the number.
    if (m_converted > 0 && m_inPlace > 0)
        notice = QStringLiteral("Converted %1 to %2, %3 re-encoded in place")
                     .arg(pictures(m_converted), extension)
                     .arg(m_inPlace);
    else if (m_converted > 0)
        notice = QStringLiteral("Converted %1 to %2").arg(pictures(m_converted), extension);
    else if (m_inPlace > 0)
        notice = QStringLiteral("Re-encoded %1 in place as %2").arg(pictures(m_inPlace), extension);
    // The sources are out of sight once the window has closed: the notice says where they went.
    if (m_converted > 0 && deleteMode != DeleteMode::Keep) {
        notice += m_converted == 1 ? QStringLiteral("; source ") : QStringLiteral("; sources ");
        notice += deleteMode == DeleteMode::Trash ? QStringLiteral("moved to the trash")
                                                  : QStringLiteral("deleted");
    }
    return notice;
}

// Deletions still pending belong to finished conversions: 60 converted, 4 in place and 2 awaiting
// deletion read as 66.
QString RunReport::stoppedNotice(qsizetype entries, qsizetype awaitingDeletion) const
{
    return QStringLiteral("Stopped: converted %1 of %2")
        .arg(m_converted + m_inPlace + awaitingDeletion)
        .arg(pictures(entries));
}

} // namespace batchconv::conversion
