/*
 * Drives one run engine through a list of jobs and turns its signals into plain strings that a
 * test can compare. Three handlers share one record, a run report and a count of finished jobs,
 * all locals of the call: each finished job fills its own slot, and the end signal completes the
 * summary. The handlers are connected before the engine starts, and the call then waits in an
 * event loop for the end signal or the timeout.
 */
#include "runrecorder.h"

#include "conversion/runengine.h"
#include "conversion/runreport.h"

#include <QSignalSpy>
#include <QTest>

namespace batchconv::test {

using namespace conversion;

QString describe(const JobResult &result)
{
    switch (result.kind) {
    case JobResult::Kind::Empty:
        return QStringLiteral("empty");
    case JobResult::Kind::Converted:
        return result.inPlace ? QStringLiteral("converted in place") : QStringLiteral("converted");
    case JobResult::Kind::Skipped:
        return QStringLiteral("skipped: ") + result.reason;
    case JobResult::Kind::Kept:
        return result.reason; // "kept: ..." from the engine itself
    case JobResult::Kind::Failed:
        break;
    }
    return QStringLiteral("failed: ") + result.reason;
}

RunRecord recordRun(Platform &platform, const QList<Job> &jobs, const RunSettings &settings,
                    const std::function<void(RunEngine &, int)> &onReached, int timeoutMs)
{
    RunRecord record;
    // Sized up front because results are written by job index, not appended; a job that never
    // finishes keeps a null string.
    record.results = QStringList(jobs.size());
    record.details = QStringList(jobs.size());
    RunReport report;
    qsizetype finishedJobs = 0;
    RunEngine engine(platform);
    // Declared after the engine and the locals the handlers capture, so it is destroyed before
    // them and cuts the connections while those references still hold.
    QObject context;
    QObject::connect(&engine, &RunEngine::jobReached, &context, [&](int index) {
        record.events << QString("reached %1").arg(index);
        if (onReached)
            onReached(engine, index);
    });
    QObject::connect(&engine, &RunEngine::jobFinished, &context, [&](int index, const JobResult &result) {
        record.events << QString("finished %1").arg(index);
        record.results[index] = describe(result);
        record.details[index] = result.detail;
        report.add(jobs.at(index).source, result, index);
        ++finishedJobs;
    });
    QObject::connect(&engine, &RunEngine::finished, &context, [&] {
        record.events << "end";
        record.allJobsDone = finishedJobs == jobs.size();
        record.summary = report.summary();
        for (const RunReport::Line &line : report.lines())
            record.reportLines << line.entry + ": " + line.reason;
        if (engine.state() != RunEngine::State::Idle)
            record.events << "still running at the end";
    });
    // Connected after the handler above, which therefore has filled in the summary by the time the
    // wait sees the signal.
    QSignalSpy finished(&engine, &RunEngine::finished);
    engine.start(jobs, settings);
    // Nothing is reported from inside start(): the caller connects and sets up first.
    if (!record.events.isEmpty())
        record.events.prepend("reported inside start()");
    record.ended = finished.wait(timeoutMs);
    QTest::qWait(50); // a second finished() would come now
    return record;
}

} // namespace batchconv::test
