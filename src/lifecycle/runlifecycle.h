#pragma once

#include "conversion/job.h"
#include "conversion/runreport.h"
#include "design/progress.h"
#include "naming/nameanalysis.h"
#include "startup/jobkind.h"
#include "startup/leftout.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace batchconv {
class Platform;
namespace conversion {
class RunEngine;
}
namespace startup {
struct StartupState;
}
} // namespace batchconv

namespace batchconv::lifecycle {

/**
 * Where the window stands in the life of its run. Ready until the convert button starts the run; Running
 * while it converts; Stopping once the window was closed during the run, until the jobs in flight have
 * ended; Reporting while the window shows what failed or kept its source; Closed at the end, for good.
 */
enum class Phase { Ready, Running, Stopping, Reporting, Closed };

/** The options the controls hold when the convert button is pressed. */
struct ChosenOptions : conversion::ConversionOptions
{
    QString baseName;    ///< single file: the name to produce, as the status line holds it
    QStringList entries; ///< list mode: the file list's entries as they stand, character for character
};

/** What the window shows after a run that failed, skipped or kept a source somewhere. */
struct ReportView
{
    QString summary;   ///< for the status line
    QStringList lines; ///< for the file list, one per failed, skipped or kept entry: "entry: reason"
};

/**
 * The run's life, from the job start-up found to the window's close, without widgets: the window hands it
 * what the user does (the convert button, a closed window, an edited list) and shows what it emits. It
 * holds the job (its kind, the single source, the list's entries), runs it through the run engine and
 * decides when the window closes and with which exit status.
 */
class RunLifecycle : public QObject
{
    Q_OBJECT

public:
    explicit RunLifecycle(Platform &platform);
    ~RunLifecycle() override;

    /** Takes the job start-up decided on; barWidth is the progress bar's design width in twips. */
    void prepare(const startup::StartupState &state, double barWidth);
    /** There is nothing to convert any more: the convert button only closes. */
    void dropJob();

    /** The convert button: starts the run; ignored while it runs; closes after a report or without a job. */
    void convert(const ChosenOptions &options);
    /** The window is closed: at once, or once a run's jobs in flight have ended. */
    void close();
    /**
     * Esc: the program is about to end at once, its converters left to finish by themselves. A run under way
     * posts how far it got. Returns the status the program ends with.
     */
    int endAtOnce();

    Phase phase() const { return m_phase; }
    startup::JobKind kind() const { return m_kind; }
    /** The single source, split (empty in the other modes). */
    const naming::PathSplit &source() const { return m_source; }
    /** The status the program ends with now: non-zero after failures or while jobs are still to do. */
    int exitStatusNow() const;
    /** The converter's own message for a line of the report shown, empty for any other line. */
    QString lineDetail(int line) const;

signals:
    void phaseChanged(batchconv::lifecycle::Phase phase);
    /**
     * The status line during a list run: the moving caption, one step further for each entry the run
     * reaches, followed by that entry's file name.
     */
    void captionAdvanced(const QString &caption);
    /** The progress bar as it stands now; it shows from the first press of the convert button on. */
    void progressChanged(const batchconv::design::ProgressBar &bar);
    /** The run needs the user's eyes before the window closes. */
    void reportReady(const batchconv::lifecycle::ReportView &report);
    /** The window closes for good; the program ends with status. */
    void closeRequested(int status);

private:
    void start(const ChosenOptions &options);
    void jobReached(int index);
    void jobFinished(int index, const conversion::JobResult &result);
    void runEnded();
    void enter(Phase phase);
    void closeWith(int status);

    Platform &m_platform;
    std::unique_ptr<conversion::RunEngine> m_engine;
    Phase m_phase = Phase::Ready;
    startup::JobKind m_kind = startup::JobKind::None;
    naming::PathSplit m_source;
    QList<startup::LeftOut> m_leftOut;
    QString m_caption;
    design::ProgressBar m_bar;
    QStringList m_runSources; ///< per job of the run, the source its report line names
    QString m_extension;      ///< the run's target, as the format list showed it
    /// What the run does with its sources once converted.
    conversion::DeleteMode m_deleteMode = conversion::DeleteMode::Keep;
    qsizetype m_finishedJobs = 0;
    conversion::RunReport m_report;
    int m_closeStatus = 0;
};

} // namespace batchconv::lifecycle
