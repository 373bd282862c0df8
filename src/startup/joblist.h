#pragma once

#include <QString>
#include <QStringList>

namespace batchconv {
class Platform;
}

namespace batchconv::startup {

/**
 * The entries of the list file at listPath, one per usable line in the list's order: every line that names
 * something that exists and is not a folder, as its folder part as written, then the name the file lookup
 * reports.
 */
QStringList loadJobList(const QString &listPath, const Platform &platform);

} // namespace batchconv::startup
