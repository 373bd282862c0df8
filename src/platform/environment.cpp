/*
 * Turns the process's environment variables into one ProgramEnvironment; a number that cannot be
 * used gives way to a default instead of stopping the program.
 */
#include "platform/environment.h"

#include <QThread>

#include <algorithm>

namespace batchconv {

namespace {

/** A variable's whole number of 1 or more, or fallback. */
int positiveVariable(const char *name, int fallback)
{
    bool ok = false;
    // The base follows C notation, so "010" reads as 8, whereas convertersAtOnce() takes it as 10.
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

int convertersAtOnce(const QByteArray &jobsVariable, int cores)
{
    const QByteArray text = jobsVariable.trimmed();
    // toInt() alone would accept a sign; "+4" is refused here and yields the core count.
    const bool digitsOnly =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digitsOnly) {
        bool ok = false;
        const int count = text.toInt(&ok);
        // Too many digits for an int clear ok, and "0" fails the second test.
        if (ok && count >= 1)
            return count;
    }
    return std::max(1, cores);
}

ProgramEnvironment readProgramEnvironment()
{
    ProgramEnvironment environment;
    environment.convertersAtOnce = convertersAtOnce(qgetenv("BATCHCONV_JOBS"), QThread::idealThreadCount());
    // Unset, empty or "false" all leave this on.
    environment.convertersStayUp = qEnvironmentVariable("BATCHCONV_CONVERTER_SERVED") != QLatin1String("0");
    environment.converterTimeoutMs =
        positiveVariable("BATCHCONV_CONVERTER_TIMEOUT_MS", environment.converterTimeoutMs);
    // The default goes in as 4096 megabytes; widening before multiplying matters, as 4096 * 1024 *
    // 1024 overflows an int.
    environment.converterMemoryBytes =
        qint64(positiveVariable("BATCHCONV_CONVERTER_MEMORY_MB",
                                int(environment.converterMemoryBytes / (1024 * 1024)))) *
        1024 * 1024;
    environment.leftOutNames = qEnvironmentVariable("BATCHCONV_LEFT_OUT");
    environment.choosePictures = qEnvironmentVariable("BATCHCONV_CHOOSE") == QLatin1String("1");
    environment.runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    environment.sessionBusAddressed = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    return environment;
}

} // namespace batchconv
