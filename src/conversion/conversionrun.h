#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace batchconv {

class Form1;

namespace conversion {
class RunReport;
class WrittenDestinations;
} // namespace conversion

/**
 * The conversion run behind Command1: one converter run per list entry, awaited with the window
 * live, or one for the single source. Owned by the window; it reads the controls afresh for every
 * entry and writes the progress bar, the moving caption and, after failures, the report.
 */
class ConversionRun : public QObject
{
    Q_OBJECT

public:
    explicit ConversionRun(Form1 &form);

    /** Command1's click. A click while a run waits for its converter is ignored. */
    void start();
    /** A request to close the window; true when the run handles it (see closeRequestedDuringRun). */
    bool takeOverClose();
    /** Non-zero once a run has recorded a failure. */
    int exitStatus() const { return m_failed ? 1 : 0; }

private:
    void runSingleFile();
    void runList();
    void convertEntry(const QString &entry, conversion::WrittenDestinations &written,
                      conversion::RunReport &report);
    /** Deletes a converted source when Delete After asks for it; why that failed, or empty. */
    QString deleteIfAsked(const QString &source, const QString &destination);
    /** Counts a conversion, deleting its source when asked. */
    void conversionDone(const QString &source, const QString &destination, conversion::RunReport &report);
    std::optional<int> qualityToSend() const;
    bool destinationExists(const QString &path) const;
    bool overwriteAllowed() const;
    enum class ProgressStep { Entry, EndOfRun };
    /** Widens the bar by one step and shows its percentage and colour; the end of the run caps both. */
    void growProgress(ProgressStep step);
    /** Closes the window after a clean or stopped run; after failures keeps it open with the report. */
    void finish(const conversion::RunReport &report);

    Form1 &m_form;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_failed = false;
};

} // namespace batchconv
