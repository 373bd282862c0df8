/*
 * Runs a program to its end while a local event loop keeps the caller's events flowing, or starts
 * it detached and returns at once. Both ways share prepare(), which ties input and output to the
 * null device. They differ in standard error: runAndWait() gathers it in an unlinked temporary
 * file and reads that once the process has ended, while startDetached() discards it.
 */
#include "conversion/processrunner.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace batchconv::conversion {

namespace {

constexpr qsizetype errorOutputLimit = 64 * 1024;

/** An unnamed temporary file: gone from the folder at once, freed when the last holder closes it. */
class AnonymousFile
{
public:
    AnonymousFile()
    {
        // mkostemp() writes the chosen name over the X's, so this buffer must be writable and
        // unlink() must use it afterwards.
        QByteArray name = QFile::encodeName(QDir::tempPath()) + "/batchconv-stderr-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    ~AnonymousFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    AnonymousFile(const AnonymousFile &) = delete;
    AnonymousFile &operator=(const AnonymousFile &) = delete;

    int fd() const { return m_fd; }

    QByteArray head(qsizetype limit) const
    {
        QByteArray bytes(limit, Qt::Uninitialized);
        qsizetype filled = 0;
        while (m_fd >= 0 && filled < limit) {
            // pread() leaves the file offset alone; the child's duplicate shares that offset, so
            // reading cannot shift where a process still holding it writes next.
            const ssize_t got = ::pread(m_fd, bytes.data() + filled, size_t(limit - filled), off_t(filled));
            if (got <= 0)
                break;
            filled += got;
        }
        bytes.truncate(filled);
        return bytes;
    }

private:
    int m_fd = -1;
};

void prepare(QProcess &process, const QString &program, const QStringList &arguments,
             const QString &workingFolder)
{
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
}

} // namespace

RunOutcome runAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    RunOutcome outcome;
    QProcess process;
    prepare(process, program, arguments, workingFolder);

    // Standard error goes to a file, not a pipe: a pipe would break when this process ends first,
    // and the converter would die of it on its next write.
    const AnonymousFile errorFile;
    if (errorFile.fd() >= 0) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int fd = errorFile.fd();
        // This runs in the child between fork and exec, where only calls as simple as dup2() are
        // allowed. The duplicate does not inherit O_CLOEXEC, so it stays open in the converter
        // while the original descriptor closes.
        process.setChildProcessModifier([fd] { ::dup2(fd, STDERR_FILENO); });
    } else {
        process.setStandardErrorFile(QProcess::nullDevice());
    }

    bool ended = false;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash is followed by finished
        outcome.startError = process.errorString();
        ended = true;
        loop.quit();
    });
    process.start();
    // A failed start may be reported inside start(), before the loop runs. Its quit() would then
    // have no effect and exec() would wait for a signal that has already passed.
    if (!ended)
        loop.exec();

    // Without a started process there is no exit status to read, so the outcome goes back with the
    // error text alone.
    if (!outcome.startError.isEmpty())
        return outcome;
    outcome.started = true;
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitStatus = process.exitCode();
    outcome.errorOutput = QString::fromLocal8Bit(errorFile.head(errorOutputLimit));
    return outcome;
}

bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder,
                   QString *error)
{
    QProcess process;
    prepare(process, program, arguments, workingFolder);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    // A caller that does not need the reason may pass null.
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace batchconv::conversion
