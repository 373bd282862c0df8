#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace batchconv::conversion {

/** How much of a program's standard error is kept: its start, so that no program can fill memory with it. */
inline constexpr qsizetype errorOutputLimit = 64 * 1024;

/** How a program run ended. */
struct RunOutcome
{
    QString program; ///< the program as it was given
    bool started = false;
    bool crashed = false;
    int exitStatus = -1; ///< meaningful only when it started and did not crash
    QString startError;  ///< why it could not be started: the program's path and the cause
    QString errorOutput; ///< the start of what it wrote to its standard error, up to errorOutputLimit bytes
};

/**
 * One run of a program (no shell) in the background, watched through the event loop: ended() follows
 * start() once, from the event loop, also when the program cannot be started. Its output goes nowhere
 * and its standard error to an unnamed file, so it runs on undisturbed should this process end first.
 * Destroyed while the program runs, it leaves the program running by itself.
 */
class ProcessRun : public QObject
{
    Q_OBJECT

public:
    /** workingFolder: where the program starts; empty: the current folder. */
    ProcessRun(const QString &program, const QStringList &arguments, const QString &workingFolder = {},
               QObject *parent = nullptr);
    ~ProcessRun() override;

    void start();

signals:
    void ended(const batchconv::conversion::RunOutcome &outcome);

private:
    class ErrorFile;

    void notStarted();
    void exited();

    QProcess *m_process;
    std::unique_ptr<ErrorFile> m_errorFile;
    RunOutcome m_outcome;
};

} // namespace batchconv::conversion
