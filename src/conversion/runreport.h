#pragma once

#include <QString>
#include <QStringList>

namespace batchconv::conversion {

/** What a run has done so far, and the entries that failed with their reasons. */
class RunReport
{
public:
    void addConverted() { ++m_converted; }
    void addSkipped() { ++m_skipped; }
    void addFailed(const QString &entry, const QString &reason);

    bool hasFailures() const { return !m_failures.isEmpty(); }
    /** One line: how many entries were converted, skipped and failed. */
    QString summary() const;
    /** The failed entries, one per line, each with its reason, in the job list's CR LF form. */
    QString failuresText() const;

private:
    int m_converted = 0;
    int m_skipped = 0;
    QStringList m_failures;
};

} // namespace batchconv::conversion
