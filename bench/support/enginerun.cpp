/*
 * Drives one batch through a RunEngine inside a local event loop and measures it from outside with
 * a monotonic clock and getrusage. CPU time is the difference between readings taken before and
 * after the batch, because the system's counters run on over the life of the process. The
 * children's counter includes a process only once it has ended and been waited for, so the batch
 * is followed by a wait for children before that counter is read again.
 */
#include "enginerun.h"

#include "conversion/runreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace batchconv::bench {

using namespace conversion;

namespace {

/** Whether this process still has children: converters that stay up end just after the run. */
bool hasChildren()
{
    // The kernel lists children by the thread that started them, so each thread of this process is
    // looked at. A list that cannot be opened counts as empty.
    for (const QString &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool runThroughEngine(Platform &platform, const QList<Job> &jobs, const RunSettings &settings,
                      EngineTiming &timing, const char *benchName)
{
    RunEngine engine(platform);
    RunReport report;
    qsizetype finished = 0;
    // The index is the job's position in jobs, which leads back to the source path for the report.
    QObject::connect(&engine, &RunEngine::jobFinished, &engine, [&](int index, const JobResult &result) {
        report.add(jobs.at(index).source, result, index);
        ++finished;
    });
    QEventLoop loop;
    QObject::connect(&engine, &RunEngine::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    const double ownBefore = cpuSeconds(RUSAGE_SELF);
    const double convertersBefore = cpuSeconds(RUSAGE_CHILDREN);
    clock.start();
    engine.start(jobs, settings);
    loop.exec();
    // Wall time and this process's CPU are read before the wait, so the converters' shutdown and
    // the polling for it stay out of both.
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double own = cpuSeconds(RUSAGE_SELF) - ownBefore;
    waitForChildren();
    timing = {wall, own, cpuSeconds(RUSAGE_CHILDREN) - convertersBefore};

    for (const RunReport::Line &line : report.lines())
        std::fprintf(stderr, "%s: %s: %s\n", benchName, qPrintable(line.entry), qPrintable(line.reason));
    for (const Job &job : jobs)
        QFile::remove(job.destination);
    // The count also catches a run that finished without a result for each job, which the report
    // alone would not show.
    return finished == jobs.size() && !report.hasFailures();
}

void waitForChildren()
{
    for (int i = 0; i < 500 && hasChildren(); ++i) {
        // Lets pending events about ended processes be handled; an ended child stays in the list
        // until it has been waited for.
        QCoreApplication::processEvents();
        ::usleep(10000);
    }
}

int numberOption(const QStringList &arguments, const QString &name, int fallback)
{
    // A name at the end of the list has no value after it: value() gives an empty string, toInt()
    // 0, and max() turns that into 1.
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 ? std::max(1, arguments.value(at + 1).toInt()) : fallback;
}

} // namespace batchconv::bench
