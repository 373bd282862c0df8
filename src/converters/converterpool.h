#pragma once

#include "converters/converterrun.h"
#include "converters/servedconverter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace batchconv::converters {

class ServedRun;

/**
 * Where a run's conversions go. When the converter is our own (it carries the serving protocol's marker) and
 * the run has more than one job, up to `converters` converters stay up for the whole run, each handed one job
 * after another, which saves the converter's start-up per picture. Any other program gets a run of its own
 * per picture, as does everything when BATCHCONV_CONVERTER_SERVED=0.
 *
 * A served converter that crashes, hangs or grows past its bound fails only its job and is replaced. close()
 * and the pool's end close the converters' input: they finish the job at hand and end; none is killed for it.
 */
class ConverterPool : public QObject
{
    Q_OBJECT

public:
    explicit ConverterPool(QObject *parent = nullptr);
    ~ConverterPool() override;

    /**
     * Before a run: decides how its conversions are made; the converters of an earlier run are closed. They
     * stay up, with these limits, only when stayUp allows it, the program is our own and the run has more
     * than one job.
     */
    void prepare(const QString &program, int converters, qsizetype jobs, const ServedLimits &limits = {},
                 bool stayUp = true);
    /** Whether the run's conversions go to converters that stay up. */
    bool serves() const { return m_serves; }

    /**
     * A conversion to start(), owned by parent: served or a run of its own, as prepare() decided. care: what
     * the converter does to DEST before it says it is written.
     */
    ConverterRun *run(const QString &program, const QStringList &arguments, const QString &workingFolder,
                      QObject *parent, OutputCare care = OutputCare::Plain);
    /** Ends the converters that stay up once their job at hand is done. */
    void close();
    /** The process ids of the converters that stay up and may take jobs. */
    QList<pid_t> processIds() const;

private:
    friend class ServedRun;

    void enqueue(ServedRun *run);
    void dispatch();
    void jobEnded(ServedConverter *converter, const RunOutcome &outcome);

    QString m_program;
    bool m_serves = false;
    int m_converters = 1;
    ServedLimits m_limits;
    QList<ServedConverter *> m_converterList;
    QList<QPointer<ServedRun>> m_waiting;
    QHash<ServedConverter *, QPointer<ServedRun>> m_atWork;
};

/** A job handed to the pool: started in turn on a free converter that stays up. */
class ServedRun : public ConverterRun
{
    Q_OBJECT

public:
    ServedRun(ConverterPool *pool, const QStringList &arguments, const QString &workingFolder,
              OutputCare care, QObject *parent);

    void start() override;

    const QStringList &arguments() const { return m_arguments; }
    const QString &workingFolder() const { return m_workingFolder; }
    OutputCare care() const { return m_care; }

private:
    QPointer<ConverterPool> m_pool;
    QStringList m_arguments;
    QString m_workingFolder;
    OutputCare m_care;
};

} // namespace batchconv::converters
