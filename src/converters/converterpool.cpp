/*
 * Sends each conversion either to a process of its own or to a queue shared by a bounded set of
 * converters that stay up. A served run queues itself on start(), dispatch() pairs waiting runs
 * with idle converters, and jobEnded() reports the outcome and dispatches again. prepare() has to
 * come before run(), which relies on the program and the choice stored there.
 */
#include "converters/converterpool.h"

#include "converters/processrunner.h"

#include <algorithm>

namespace batchconv::converters {

ConverterPool::ConverterPool(QObject *parent) : QObject(parent)
{
}

// The converters close their input as they go (see ServedConverter).
ConverterPool::~ConverterPool() = default;

void ConverterPool::prepare(const QString &program, int converters, qsizetype jobs,
                            const ServedLimits &limits, bool stayUp)
{
    close();
    m_program = program;
    // With zero or fewer, dispatch() could never start a converter and queued runs would wait
    // forever.
    m_converters = std::max(1, converters);
    m_limits = limits;
    // One picture pays the start-up once either way: it keeps the run of its own.
    m_serves = jobs > 1 && stayUp && speaksServingProtocol(program);
}

ConverterRun *ConverterPool::run(const QString &program, const QStringList &arguments,
                                 const QString &workingFolder, QObject *parent, OutputCare care)
{
    if (!m_serves || program != m_program)
        return new ProcessRun(program, arguments, workingFolder, parent, care);
    return new ServedRun(this, arguments, workingFolder, care, parent);
}

void ConverterPool::close()
{
    for (ServedConverter *converter : std::as_const(m_converterList)) {
        converter->close();
        // One at work is let go once its job has ended (see jobEnded).
        if (!m_atWork.contains(converter))
            converter->deleteLater();
    }
    // Those at work stay listed and count towards m_converters until jobEnded() removes them: with
    // a limit of 4 and 3 still finishing, the next run can add only one at first.
    m_converterList.removeIf([this](ServedConverter *converter) { return !m_atWork.contains(converter); });
}

QList<pid_t> ConverterPool::processIds() const
{
    QList<pid_t> ids;
    for (const ServedConverter *converter : m_converterList)
        if (converter->isUsable() && converter->processId() > 0)
            ids << converter->processId();
    return ids;
}

void ConverterPool::enqueue(ServedRun *run)
{
    m_waiting.append(run);
    dispatch();
}

void ConverterPool::dispatch()
{
    // A run destroyed while it waited has left a null pointer here; dropping it first keeps the
    // loop from using it.
    m_waiting.removeIf([](const QPointer<ServedRun> &run) { return run.isNull(); });
    while (!m_waiting.isEmpty()) {
        auto idle = std::find_if(m_converterList.begin(), m_converterList.end(),
                                 [](ServedConverter *converter) { return converter->isIdle(); });
        ServedConverter *converter = idle == m_converterList.end() ? nullptr : *idle;
        if (!converter && m_converterList.size() < m_converters) {
            converter = new ServedConverter(m_program, m_limits, this);
            connect(converter, &ServedConverter::jobEnded, this,
                    [this, converter](const RunOutcome &outcome) { jobEnded(converter, outcome); });
            m_converterList.append(converter);
        }
        if (!converter)
            return;
        const QPointer<ServedRun> run = m_waiting.takeFirst();
        // Entered before the job is handed over, so that jobEnded() finds the run however soon the
        // end comes.
        m_atWork.insert(converter, run);
        converter->run(run->arguments(), run->workingFolder(), run->care());
    }
}

void ConverterPool::jobEnded(ServedConverter *converter, const RunOutcome &outcome)
{
    const QPointer<ServedRun> run = m_atWork.take(converter);
    // One that failed or was closed takes no job any more; a new one takes its place.
    if (!converter->isUsable()) {
        m_converterList.removeOne(converter);
        // The converter is still emitting the signal that led here, so it must not be deleted on
        // the spot.
        converter->deleteLater();
    }
    // The run may have been destroyed during its job: then no one is told, and the converter goes
    // on to the next.
    if (run)
        emit run->ended(outcome);
    dispatch();
}

ServedRun::ServedRun(ConverterPool *pool, const QStringList &arguments, const QString &workingFolder,
                     OutputCare care, QObject *parent)
    : ConverterRun(parent), m_pool(pool), m_arguments(arguments), m_workingFolder(workingFolder), m_care(care)
{
}

void ServedRun::start()
{
    if (m_pool)
        m_pool->enqueue(this);
}

} // namespace batchconv::converters
