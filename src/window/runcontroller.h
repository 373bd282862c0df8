#pragma once

#include "design/progress.h"
#include "naming/nameanalysis.h"
#include "startup/jobkind.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace batchconv {

class Form1;
class Platform;
struct Controls;

namespace conversion {
class RunEngine;
struct RunSettings;
} // namespace conversion
namespace startup {
struct StartupState;
}

/**
 * What the convert button starts: takes the options and the file list from the controls once, hands
 * them to the run engine, and shows what the engine reports: the moving caption, the progress bar
 * and, after failures or kept sources, the report.
 */
class RunController : public QObject
{
    Q_OBJECT

public:
    RunController(Form1 &form, Controls &controls, Platform &platform);

    /** Takes the job start-up decided on; barWidth is the progress bar's design width in twips. */
    void prepare(const startup::StartupState &state, double barWidth);
    /** There is nothing to convert any more: the convert button only closes. */
    void dropJob();

    /** The convert button's click. A click while a run is going is ignored; after a report it closes. */
    void start();
    /** A request to close the window; true when the run handles it: a run stops after its jobs in flight. */
    bool takeOverClose();
    /** The status the program ends with now: non-zero after failures or while jobs are still to do. */
    int exitStatusNow() const;
    /** The converter's own message for a line of the report (failed or kept), empty for any other line. */
    QString lineDetail(int line) const;

private:
    conversion::RunSettings settingsFromControls() const;
    QStringList entriesFromFileList() const;
    void lockOptions();
    void showProgress();
    void runEnded();
    void showReport();

    Form1 &m_form;
    Controls &m_controls;
    Platform &m_platform;
    conversion::RunEngine *m_engine;
    startup::JobKind m_kind = startup::JobKind::None;
    naming::PathSplit m_source;
    QStringList m_loadedEntries;
    QStringList m_leftOut;
    std::optional<design::ProgressBar> m_progress;
    bool m_stopRequested = false;
    bool m_reportShown = false;
    bool m_reportFailed = false; ///< the report shown names a failure, not only kept sources
    QStringList m_lineDetails;
};

} // namespace batchconv
