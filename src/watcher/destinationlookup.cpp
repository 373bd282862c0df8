#include "watcher/destinationlookup.h"

#include "platform/paths.h"
#include "platform/platform.h"

#include <QFile>

#include <chrono>
#include <system_error>

namespace batchconv::watcher {

namespace {

// A change within the same tick of the file system's clock leaves the folder's time as it was, so an
// answer is kept only when the folder had been still for longer than the coarsest such tick (FAT's 2 s).
constexpr std::chrono::seconds settled{3};

} // namespace

DestinationLookup::DestinationLookup(const Platform &platform) : m_platform(platform)
{
}

QString DestinationLookup::find(const QString &pattern)
{
    if (!paths::hasWildcard(paths::namePart(pattern))) {
        m_reusable = false;
        return m_platform.findFirstFile(pattern);
    }

    const QString folder = paths::folderPart(pattern).toString();
    std::error_code error;
    const std::filesystem::file_time_type stamp = std::filesystem::last_write_time(
        QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).toStdString(), error);
    if (error) {
        m_reusable = false;
        return m_platform.findFirstFile(pattern);
    }
    if (m_reusable && pattern == m_pattern && stamp == m_folderStamp)
        return m_found;

    // The stamp is read before the listing: a change during the listing shows as a new stamp next time.
    m_found = m_platform.findFirstFile(pattern);
    m_pattern = pattern;
    m_folderStamp = stamp;
    m_reusable = std::filesystem::file_time_type::clock::now() - stamp > settled;
    return m_found;
}

} // namespace batchconv::watcher
