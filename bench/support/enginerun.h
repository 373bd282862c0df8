#pragma once

// A batch through the run engine and the real converter, as the window runs a list, timed from this process.

#include "conversion/runengine.h"

#include <QList>
#include <QStringList>

namespace batchconv::bench {

struct EngineTiming
{
    double wallSeconds = 1e300;      ///< the batch, start to end
    double frontEndCpuSeconds = 0;   ///< this process alone
    double convertersCpuSeconds = 0; ///< its converters together, companions included
};

/** User plus system seconds of RUSAGE_SELF or RUSAGE_CHILDREN. */
double cpuSeconds(int who);

/**
 * Runs the jobs and waits until every converter the run started has ended, so that their CPU and peak memory
 * count in RUSAGE_CHILDREN; prints each failure under the benchmark's name and removes the destinations,
 * which each round writes anew. False when any job failed.
 */
bool runThroughEngine(Platform &platform, const QList<conversion::Job> &jobs,
                      const conversion::RunSettings &settings, EngineTiming &timing, const char *benchName);

/** Waits, up to five seconds, until this process has no children left: converters that stay up end just
 * after their run, and only then count in RUSAGE_CHILDREN. */
void waitForChildren();

/** The whole number after the option name, at least 1; fallback without the option. */
int numberOption(const QStringList &arguments, const QString &name, int fallback);

} // namespace batchconv::bench
