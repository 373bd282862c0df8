#pragma once

#include "common/exitstatus.h"

#include <QString>

#include <optional>

namespace batchconv::converters {
struct RunOutcome;
}

namespace batchconv::conversion {

using converters::RunOutcome;
struct ConverterCall;

/** The longest detail a report line keeps of what the converter wrote. */
inline constexpr qsizetype detailLimit = 300;

/** What the report says of a job: a short reason for its line, and the converter's own words. */
struct Problem
{
    QString reason; ///< without the path of the job's files or the converter's name; empty: no problem
    QString detail; ///< the first line the converter wrote to its standard error (up to detailLimit), if any

    bool isEmpty() const { return reason.isEmpty(); }
};

/** Why a source cannot be handed to the converter: empty when it is an existing regular file. */
QString sourceProblem(const QString &source);

/**
 * Why a converter run does not count as a conversion: empty only when the converter started,
 * exited with status 0 and left a non-empty file at destination (the path as this program reaches
 * it). The reason drops the "converter: FILE: " that the converter puts in front of its message,
 * FILE being the source or the destination as call names them.
 */
Problem conversionProblem(const RunOutcome &outcome, const ConverterCall &call, const QString &destination);

/** The converter's status for a destination written whole that holds only the source's first frame. */
constexpr int firstFrameOnlyStatus = iview::FirstFrameOnly;

/**
 * Why the converter wrote only the first of the source's frames: set only when it exited with
 * firstFrameOnlyStatus and left a non-empty file at destination, so the job converted but its source
 * still holds what no destination has. The reason is the converter's own, shortened as for a failure,
 * or a general one when it wrote none.
 */
std::optional<Problem> firstFrameOnly(const RunOutcome &outcome, const ConverterCall &call,
                                      const QString &destination);

/** Whether both paths name one existing file (by identity, not by name). */
bool sameFile(const QString &a, const QString &b);

} // namespace batchconv::conversion
