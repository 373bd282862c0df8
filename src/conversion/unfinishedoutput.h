#pragma once

#include <QString>

#include <ctime>

namespace batchconv::conversion {

/**
 * Removes what a converter ended in the middle of its job left of destination: the hidden files beside it
 * under the name our converter writes to until DEST is complete, modified since the job started and owned by
 * this user. Returns how many it removed.
 */
int removeUnfinishedOutput(const QString &destination, const timespec &jobStarted);

} // namespace batchconv::conversion
