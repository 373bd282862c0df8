#include "converters/servedconverter.h"

#include "common/residentmemory.h"
#include "common/servingprotocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace batchconv::converters {

namespace {

namespace serving = iview::serving;

constexpr int memoryCheckIntervalMs = 200;
/** How long a converter asked to end with SIGTERM (which removes its unfinished output) has before SIGKILL.
 */
constexpr int killGraceMs = 2000;

/** Signals a converter and every process of its group; the converter alone should it lead none. */
void signalGroup(pid_t leader, int signalNumber)
{
    if (::kill(-leader, signalNumber) != 0)
        ::kill(leader, signalNumber);
}

/** The resident memory of a process and its children (the companion it runs for a job), in bytes. */
qint64 residentBytes(pid_t pid)
{
    const auto residentOf = [](const QByteArray &id) {
        return qint64(iview::residentBytes(std::string_view(id.constData(), std::size_t(id.size()))));
    };
    const QByteArray id = QByteArray::number(pid);
    qint64 total = residentOf(id);
    QFile children(QByteArrayLiteral("/proc/") + id + QByteArrayLiteral("/task/") + id +
                   QByteArrayLiteral("/children"));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray &child : children.readAll().simplified().split(' '))
            if (!child.isEmpty())
                total += residentOf(child);
    return total;
}

/** Waits for a converter that was let go, so that it leaves no zombie while this program runs on. */
class Reaper : public QObject
{
public:
    Reaper(pid_t pid, int pidfd) : QObject(QCoreApplication::instance()), m_pid(pid), m_pidfd(pidfd)
    {
        auto *notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            ::waitpid(m_pid, nullptr, WNOHANG);
            deleteLater();
        });
    }
    ~Reaper() override { ::close(m_pidfd); }

private:
    pid_t m_pid;
    int m_pidfd;
};

} // namespace

ServedConverter::ServedConverter(const QString &program, const ServedLimits &limits, QObject *parent)
    : QObject(parent), m_program(program), m_limits(limits), m_jobTimer(new QTimer(this)),
      m_memoryTimer(new QTimer(this)), m_killTimer(new QTimer(this))
{
    m_jobTimer->setSingleShot(true);
    connect(m_jobTimer, &QTimer::timeout, this, [this] {
        stopForGood(QStringLiteral("the converter took longer than %1 s and was stopped")
                        .arg(m_limits.jobTimeoutMs / 1000.0));
    });
    m_memoryTimer->setInterval(memoryCheckIntervalMs);
    connect(m_memoryTimer, &QTimer::timeout, this, &ServedConverter::watchMemory);
    m_killTimer->setSingleShot(true);
    connect(m_killTimer, &QTimer::timeout, this, [this] {
        if (m_pid > 0)
            signalGroup(m_pid, SIGKILL);
    });
}

ServedConverter::~ServedConverter()
{
    if (m_pid <= 0)
        return;
    // The reaper watches the process from here on.
    delete m_replyNotifier;
    delete m_endNotifier;
    // Without anyone to read its reply, a converter at work finishes its job and then ends.
    ::close(m_socket);
    if (QCoreApplication::instance())
        new Reaper(m_pid, m_pidfd);
    else
        ::close(m_pidfd);
}

bool ServedConverter::isIdle() const
{
    return m_usable && !m_atWork;
}

bool ServedConverter::isUsable() const
{
    return m_usable;
}

bool ServedConverter::startProcess()
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD})
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own, led by the converter: what it starts (its companion) is signalled with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const QByteArray program = QFile::encodeName(m_program);
    QByteArray serveArgument(serving::ServeArgument.data(), qsizetype(serving::ServeArgument.size()));
    char *argv[] = {const_cast<char *>(program.constData()), serveArgument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sockets[1]);
    if (error != 0) {
        ::close(sockets[0]);
        errno = error;
        return false;
    }
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int pidfdError = errno;
        ::close(sockets[0]);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        errno = pidfdError;
        return false;
    }
    m_pid = pid;
    m_pidfd = pidfd;
    m_socket = sockets[0];
    m_replyNotifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_replyNotifier, &QSocketNotifier::activated, this, &ServedConverter::readReplies);
    m_endNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
    connect(m_endNotifier, &QSocketNotifier::activated, this, &ServedConverter::processEnded);
    return true;
}

void ServedConverter::run(const QStringList &arguments, const QString &workingFolder, OutputCare care)
{
    Q_ASSERT(isIdle());
    m_atWork = true;
    if (m_pid <= 0 && !startProcess()) {
        const int error = errno;
        m_usable = false;
        RunOutcome outcome;
        outcome.program = m_program;
        outcome.startError = m_program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        // Like every other end, from the event loop.
        QMetaObject::invokeMethod(
            this, [this, outcome] { endJob(outcome); }, Qt::QueuedConnection);
        return;
    }
    serving::Request request;
    request.workingFolder = QFile::encodeName(workingFolder).toStdString();
    request.care = care;
    for (const QString &argument : arguments)
        request.arguments.push_back(QFile::encodeName(argument).toStdString());
    const std::string bytes = serving::encodeRequest(request);
    m_jobTimer->start(m_limits.jobTimeoutMs);
    m_memoryTimer->start();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // It ended between two jobs; its end fails this one, and a new converter takes the next.
            stopForGood(QStringLiteral("the converter ended before it took the job"));
            break;
        }
        sent += std::size_t(written);
    }
}

void ServedConverter::close()
{
    m_usable = false;
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_WR);
}

void ServedConverter::readReplies()
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // At the end of the stream the notifier would fire for ever: the process' end takes over.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_replyNotifier->setEnabled(false);
            break;
        }
        m_received.append(chunk, got);
    }
    serving::Reply reply;
    std::size_t used = 0;
    const serving::Decoded decoded = serving::decodeReply(
        std::string_view(m_received.constData(), std::size_t(m_received.size())), reply, used);
    if (decoded == serving::Decoded::Broken) {
        stopForGood(QStringLiteral("the converter answered out of turn"));
        return;
    }
    if (decoded == serving::Decoded::Incomplete)
        return;
    m_received.remove(0, qsizetype(used));
    if (!m_atWork || !m_stopReason.isEmpty()) {
        stopForGood(QStringLiteral("the converter answered out of turn"));
        return;
    }
    RunOutcome outcome;
    outcome.program = m_program;
    outcome.started = true;
    // 256 and up: the run the job stood for (the companion's) was ended by that signal less 256.
    outcome.crashed = reply.status >= 256;
    outcome.exitStatus = outcome.crashed ? reply.status - 256 : reply.status;
    outcome.errorOutput = QString::fromLocal8Bit(
        QByteArray(reply.errorOutput.data(),
                   qsizetype(std::min(reply.errorOutput.size(), std::size_t(errorOutputLimit)))));
    endJob(outcome);
}

void ServedConverter::processEnded()
{
    m_endNotifier->setEnabled(false);
    // A reply sent just before the end may not have been read yet.
    if (m_replyNotifier->isEnabled())
        readReplies();
    int status = 0;
    ::waitpid(m_pid, &status, WNOHANG);
    const bool wasAtWork = m_atWork;
    forgetProcess();
    if (!wasAtWork)
        return;
    RunOutcome outcome;
    outcome.program = m_program;
    outcome.started = true;
    outcome.crashed = true;
    outcome.exitStatus = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    outcome.errorOutput = !m_stopReason.isEmpty() ? m_stopReason
                          : WIFEXITED(status)
                              ? QStringLiteral("the converter ended without finishing the job")
                              : QString();
    endJob(outcome);
}

void ServedConverter::watchMemory()
{
    if (m_pid <= 0 || !m_stopReason.isEmpty())
        return;
    if (residentBytes(m_pid) > m_limits.memoryBytes)
        stopForGood(QStringLiteral("the converter grew past %1 MB of memory and was stopped")
                        .arg(m_limits.memoryBytes / (1024 * 1024)));
}

void ServedConverter::stopForGood(const QString &reason)
{
    m_usable = false;
    if (m_pid <= 0 || !m_stopReason.isEmpty())
        return;
    m_stopReason = reason;
    m_jobTimer->stop();
    m_memoryTimer->stop();
    // SIGTERM first: the converter removes the unfinished output it holds and then dies of it. A stopped
    // converter must be continued to act on it, and so must a stopped companion, which would otherwise
    // hold its unfinished output, stopped, for ever.
    signalGroup(m_pid, SIGCONT);
    signalGroup(m_pid, SIGTERM);
    m_killTimer->start(killGraceMs);
}

void ServedConverter::endJob(RunOutcome outcome)
{
    m_atWork = false;
    m_jobTimer->stop();
    m_memoryTimer->stop();
    emit jobEnded(outcome);
}

void ServedConverter::forgetProcess()
{
    m_usable = false;
    m_killTimer->stop();
    // Called from a notifier's own signal: they go once it has returned.
    for (QSocketNotifier *notifier : {m_replyNotifier, m_endNotifier}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_replyNotifier = nullptr;
    m_endNotifier = nullptr;
    ::close(m_socket);
    ::close(m_pidfd);
    m_socket = -1;
    m_pidfd = -1;
    m_pid = 0;
}

bool speaksServingProtocol(const QString &path)
{
    // Ours is well under a megabyte, the marker near its start; reading on past this would only make the
    // start of a run slow with a large program that is none.
    constexpr qint64 readLimit = qint64(32) * 1024 * 1024;
    constexpr qint64 chunkSize = qint64(1) << 20;
    const QByteArray marker = QByteArray::fromStdString(serving::marker());
    // Opening a FIFO would wait for a writer, and a device may never end.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray window;
    qint64 read = 0;
    while (read < readLimit) {
        const QByteArray chunk = file.read(chunkSize);
        if (chunk.isEmpty())
            return false;
        read += chunk.size();
        // The marker may straddle two chunks: keep the tail of the last one.
        window = window.right(marker.size() - 1) + chunk;
        if (window.contains(marker))
            return true;
    }
    return false;
}

} // namespace batchconv::converters
