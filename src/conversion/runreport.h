#pragma once

#include <QList>
#include <QString>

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

        bool operator==(const Failure &) const = default;
    };

    void addConverted() { ++m_converted; }
    void addSkipped() { ++m_skipped; }
    void addFailed(const QString &entry, const QString &reason, const QString &detail = {});

    bool hasFailures() const { return !m_failures.isEmpty(); }
    const QList<Failure> &failures() const { return m_failures; }
    /** One line: how many entries were converted, skipped and failed. */
    QString summary() const;
    /** The failed entries, one per line, each with its reason, in the job list's CR LF form. */
    QString failuresText() const;

private:
    int m_converted = 0;
    int m_skipped = 0;
    QList<Failure> m_failures;
};

} // namespace batchconv::conversion
