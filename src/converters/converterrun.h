#pragma once

#include "common/outputcare.h"

#include <QObject>
#include <QString>

namespace batchconv::converters {

using iview::OutputCare;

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

/** How much of a program's standard error is kept: its start, so that no program can fill memory with it. */
inline constexpr qsizetype errorOutputLimit = 64 * 1024;

/**
 * One conversion by the converter, watched through the event loop: ended() follows start() once, from the
 * event loop, also when the converter cannot be started. A run of its own (ProcessRun) or a job handed to a
 * converter that stays up (see ConverterPool): the caller cannot tell them apart.
 */
class ConverterRun : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;

signals:
    void ended(const batchconv::converters::RunOutcome &outcome);
};

} // namespace batchconv::converters
