#pragma once

#include <QList>
#include <QString>

#include <limits>

namespace batchconv::conversion {

struct JobResult;
enum class DeleteMode;

/**
 * What a run has done so far, and the entries a user must hear about: those that failed, those skipped,
 * and those converted but whose source was kept because the destination holds only its first frame.
 * Sources re-encoded in place are counted apart from the other conversions.
 */
class RunReport
{
public:
    /** One entry the report names: the entry as listed, a short reason, and the converter's own words. */
    struct Line
    {
        enum class Kind { Failed, Skipped, Kept };
        Kind kind = Kind::Failed;
        QString entry;
        QString reason;
        QString detail;
        int listPosition = 0; ///< where the entry stands in the list; lines are kept in this order
    };

    /**
     * Counts how the entry at listPosition ended. Entries end in any order when several converters run
     * at once; the lines stay in list order, so the report reads as the list did.
     */
    void add(const QString &entry, const JobResult &result, int listPosition);
    /** Records a failed entry; without a list position it goes after every listed one. */
    void addFailed(const QString &entry, const QString &reason, const QString &detail = {},
                   int listPosition = std::numeric_limits<int>::max());

    bool hasFailures() const { return m_failed > 0; }
    bool hasSkips() const { return m_skipped > 0; }
    bool hasKept() const { return m_kept + m_keptChanged > 0; }
    /** Whether the user must see the report before the window closes: something failed, skipped or kept. */
    bool needsReading() const { return hasFailures() || hasSkips() || hasKept(); }
    /** The failed, skipped and kept entries together, in list order; each line says which it is. */
    const QList<Line> &lines() const { return m_lines; }
    /**
     * One line: how many entries were converted, skipped and failed, how many sources were re-encoded in
     * place and how many kept.
     */
    QString summary() const;
    /**
     * What a run that went well says when the window closes, as a desktop notification's summary:
     * "Converted 12 pictures to png", "Re-encoded 8 pictures in place as jpg", or both joined; empty when
     * nothing was converted. When the run's deleteMode sent the sources away, it ends saying where:
     * "; sources moved to the trash" or "; sources deleted" (a source re-encoded in place stays: it holds
     * its result).
     */
    QString doneNotice(const QString &extension, DeleteMode deleteMode) const;
    /**
     * What a run ended at once (Esc) says as the window vanishes, as a desktop notification's summary: how
     * many of its entries were converted, in place or not, "Stopped: converted 66 of 300 pictures".
     * awaitingDeletion counts the pictures converted that the report has yet to hear of, their sources
     * still to go when the run ended (and staying so).
     */
    QString stoppedNotice(qsizetype entries, qsizetype awaitingDeletion) const;

private:
    void addLine(Line line);

    int m_converted = 0; ///< to a destination of their own
    int m_inPlace = 0;
    int m_skipped = 0;
    int m_failed = 0;
    int m_kept = 0;        ///< sources kept because their destination holds only the first frame
    int m_keptChanged = 0; ///< sources kept because they changed during their conversion
    QList<Line> m_lines;
};

} // namespace batchconv::conversion
