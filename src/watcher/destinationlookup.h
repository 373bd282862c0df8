#pragma once

#include <QString>
#include <filesystem>

namespace batchconv {

class Platform;

namespace watcher {

/**
 * The platform's file lookup by path pattern, for a lookup repeated ten times a second. A plain name
 * costs one status query anyway; a wildcard lists the whole folder, so its answer is kept while the
 * folder's modification time stays what it was.
 */
class DestinationLookup
{
public:
    explicit DestinationLookup(const Platform &platform);

    /** Name of the first regular, non-hidden file that matches pattern; empty when there is none. */
    QString find(const QString &pattern);

private:
    const Platform &m_platform;
    QString m_pattern;
    QString m_found;
    std::filesystem::file_time_type m_folderStamp;
    bool m_reusable = false;
};

} // namespace watcher
} // namespace batchconv
