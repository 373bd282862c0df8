#pragma once

#include <QString>

namespace batchconv::conversion {

struct ConverterCall;
struct RunOutcome;

/** Why a job failed: a short reason for the report's line, and the converter's own words. */
struct Problem
{
    QString reason; ///< without the path of the job's files or the converter's name; empty: no problem
    QString detail; ///< the first line the converter wrote to its standard error, when it wrote one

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

/** Whether both paths name one existing file (by identity, not by name). */
bool sameFile(const QString &a, const QString &b);

} // namespace batchconv::conversion
