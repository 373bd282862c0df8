#pragma once

#include "conversion/job.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace batchconv {
class Platform;
}

namespace batchconv::conversion {
class RunEngine;
}

namespace batchconv::test {

/** A job's result as the tests compare it: "converted", "skipped: REASON", "kept: …", "failed: REASON". */
QString describe(const conversion::JobResult &result);

/** What a run reported, signal by signal. */
struct RunRecord
{
    bool ended = false;
    QStringList events;       ///< "reached i", "finished i", "end", in the order they came
    QStringList results;      ///< per job, as describe() puts it; empty for a job that never finished
    QStringList details;      ///< per job, the result's detail
    bool allJobsDone = false; ///< every job finished
    QString summary;
    QStringList reportLines; ///< the report's failed, skipped and kept entries, as "entry: reason"
};

/**
 * Runs the jobs on a run engine of its own and records what it reports, the report made from the signals
 * alone as the run's owner makes it; onReached is called as each job is reached. Waits up to timeoutMs.
 */
RunRecord recordRun(Platform &platform, const QList<conversion::Job> &jobs,
                    const conversion::RunSettings &settings,
                    const std::function<void(conversion::RunEngine &, int)> &onReached = {},
                    int timeoutMs = 30000);

} // namespace batchconv::test
