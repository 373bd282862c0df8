#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace batchconv {

/**
 * What the program takes from its environment, read once as it starts (readProgramEnvironment()) and handed
 * on from there: nothing deeper down reads a variable. The README's table lists each one.
 */
struct ProgramEnvironment
{
    int convertersAtOnce = 1;                                 ///< BATCHCONV_JOBS, or the cores
    bool convertersStayUp = true;                             ///< BATCHCONV_CONVERTER_SERVED is not 0
    int converterTimeoutMs = 10 * 60 * 1000;                  ///< BATCHCONV_CONVERTER_TIMEOUT_MS
    qint64 converterMemoryBytes = qint64(4096) * 1024 * 1024; ///< BATCHCONV_CONVERTER_MEMORY_MB
    QString leftOutNames;        ///< BATCHCONV_LEFT_OUT: names the selection script could not list
    bool choosePictures = false; ///< BATCHCONV_CHOOSE is 1: the selection script had no files to hand over
    QByteArray runtimeFolder;    ///< XDG_RUNTIME_DIR: where the claims between copies and the user bus live
    bool sessionBusAddressed = false; ///< DBUS_SESSION_BUS_ADDRESS is set
};

/** The environment of this process as it is now. */
ProgramEnvironment readProgramEnvironment();

/**
 * How many converters run at once: the whole number in the BATCHCONV_JOBS text (null when unset) when it is
 * 1 or more, otherwise the cores this program may use.
 */
int convertersAtOnce(const QByteArray &jobsVariable, int cores);

} // namespace batchconv
