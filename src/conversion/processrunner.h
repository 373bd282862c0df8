#pragma once

#include <QString>
#include <QStringList>

namespace batchconv::conversion {

/** How a program run by runAndWait ended. */
struct RunOutcome
{
    bool started = false;
    bool crashed = false;
    int exitStatus = -1; ///< meaningful only when it started and did not crash
    QString startError;  ///< why it could not be started
    QString errorOutput; ///< what it wrote to its standard error, up to a limit

    /** Started, ended by itself with status 0. */
    bool exitedCleanly() const { return started && !crashed && exitStatus == 0; }
};

/**
 * Runs program with arguments (no shell) in workingFolder (empty: the current folder) and returns
 * once it has ended. The calling thread's events keep being dispatched meanwhile; nothing polls.
 * The program's output goes nowhere and its standard error to an unnamed file, so it runs on
 * undisturbed should this process end while it runs.
 */
RunOutcome runAndWait(const QString &program, const QStringList &arguments,
                      const QString &workingFolder = {});

/**
 * Starts program with arguments (no shell) in workingFolder without waiting; it outlives this
 * process. False, with the reason in error, when it could not be started.
 */
bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder,
                   QString *error = nullptr);

} // namespace batchconv::conversion
