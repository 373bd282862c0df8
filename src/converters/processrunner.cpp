#include "converters/processrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batchconv::converters {

namespace {

QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

/** Why program did not start, in words that point at the file: Qt only says what exec returned. */
QString whyNotStarted(const QString &program, const QString &qtError)
{
    const QByteArray path = QFile::encodeName(program);
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0) {
        const int error = errno;
        return error == ENOENT ? QStringLiteral("no such file")
                               : lowerFirst(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder, not a program");
    if (::access(path.constData(), X_OK) != 0)
        return QStringLiteral("not executable");
    return lowerFirst(qtError.section(QStringLiteral(": "), -1));
}

void prepare(QProcess &process, const QString &program, const QStringList &arguments,
             const QString &workingFolder, OutputCare care)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(iview::SafeOutputVariable),
                       QString::fromLatin1(iview::safeOutputValue(care)));
    environment.insert(QString::fromLatin1(iview::CallerSyncsVariable),
                       QString::fromLatin1(iview::callerSyncsValue(care)));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
}

} // namespace

/** An unnamed temporary file: gone from the folder at once, freed when the last holder closes it. */
class ProcessRun::ErrorFile
{
public:
    ErrorFile()
    {
        QByteArray name = QFile::encodeName(QDir::tempPath()) + "/batchconv-stderr-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    ~ErrorFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ErrorFile(const ErrorFile &) = delete;
    ErrorFile &operator=(const ErrorFile &) = delete;

    int fd() const { return m_fd; }

    QByteArray head(qsizetype limit) const
    {
        QByteArray bytes(limit, Qt::Uninitialized);
        qsizetype filled = 0;
        while (m_fd >= 0 && filled < limit) {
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

ProcessRun::ProcessRun(const QString &program, const QStringList &arguments, const QString &workingFolder,
                       QObject *parent, OutputCare care)
    : ConverterRun(parent), m_process(new QProcess(this)), m_errorFile(std::make_unique<ErrorFile>())
{
    m_outcome.program = program;
    prepare(*m_process, program, arguments, workingFolder, care);
    // Standard error goes to a file, not a pipe: a pipe would break when this process ends first,
    // and the program would die of it on its next write.
    if (const int fd = m_errorFile->fd(); fd >= 0) {
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setChildProcessModifier([fd] { ::dup2(fd, STDERR_FILENO); });
    } else {
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    connect(m_process, &QProcess::finished, this, &ProcessRun::exited);
    // Queued, so that a failed start is reported from the event loop like any other end.
    connect(
        m_process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                notStarted();
        },
        Qt::QueuedConnection);
}

ProcessRun::~ProcessRun()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // Deleting a running QProcess kills its program; this one is left to finish by itself. Until it
    // has, the application owns it, so it is freed even when the event loop ends first.
    m_process->disconnect(this);
    m_process->setParent(QCoreApplication::instance());
    connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
}

void ProcessRun::start()
{
    m_process->start();
}

void ProcessRun::notStarted()
{
    m_outcome.startError =
        m_outcome.program + QStringLiteral(": ") + whyNotStarted(m_outcome.program, m_process->errorString());
    emit ended(m_outcome);
}

void ProcessRun::exited()
{
    m_outcome.started = true;
    m_outcome.crashed = m_process->exitStatus() == QProcess::CrashExit;
    m_outcome.exitStatus = m_process->exitCode();
    m_outcome.errorOutput = QString::fromLocal8Bit(m_errorFile->head(errorOutputLimit));
    emit ended(m_outcome);
}

} // namespace batchconv::converters
