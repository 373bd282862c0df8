#pragma once

#include <QString>
#include <QStringList>

namespace batchconv::conversion {

/** What a run has done so far, and the entries that failed with their reasons. */
class RunReport
{
public:
    struct Failure
    {
        QString entry;
        QString reason;
        QString detail;
    };
    const QList<Failure> &failures() const { static QList<Failure> f; return f; }
    void addConverted() { ++m_converted; }
    void addSkipped() { ++m_skipped; }
    void addFailed(const QString &entry, const QString &reason, const QString &detail = {});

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
