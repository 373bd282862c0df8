#pragma once

#include <QList>
#include <QString>

#include <limits>

namespace batchconv::conversion {

/** What a run has done so far, and the entries that failed with their reasons. */
class RunReport
{
public:
    /** One failed entry: the entry as listed, a short reason, and the converter's own words. */
    struct Failure
    {
        QString entry;
        QString reason;
        QString detail;
        int listPosition = 0; ///< where the entry stands in the list; failures are kept in this order

        bool operator==(const Failure &) const = default;
    };

    void addConverted() { ++m_converted; }
    void addSkipped() { ++m_skipped; }
    /**
     * Records a failed entry. Entries end in any order when several converters run at once; the
     * failures stay in list order, so the report reads as the list did.
     */
    void addFailed(const QString &entry, const QString &reason, const QString &detail = {},
                   int listPosition = std::numeric_limits<int>::max());

    bool hasFailures() const { return !m_failures.isEmpty(); }
    const QList<Failure> &failures() const { return m_failures; }
    /** One line: how many entries were converted, skipped and failed. */
    QString summary() const;

private:
    int m_converted = 0;
    int m_skipped = 0;
    QList<Failure> m_failures;
};

} // namespace batchconv::conversion
