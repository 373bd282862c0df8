#pragma once

#include <QString>

namespace batchconv::conversion {

struct RunOutcome;

/** Why a source cannot be handed to the converter: empty when it is an existing regular file. */
QString sourceProblem(const QString &source);

/**
 * Why a converter run does not count as a conversion: empty only when the converter started,
 * exited with status 0 and left a non-empty file at destination.
 */
QString conversionProblem(const RunOutcome &outcome, const QString &destination);

/** Whether both paths name one existing file (by identity, not by name). */
bool sameFile(const QString &a, const QString &b);

} // namespace batchconv::conversion
