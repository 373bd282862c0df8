#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace batchconv::trash {

/**
 * A folder held open, closed when it goes. Everything below a checked trash folder is reached through
 * it, so what was checked is what is used, whatever is renamed or replaced on the way.
 */
class OpenFolder
{
public:
    OpenFolder() = default;
    explicit OpenFolder(int fd) : m_fd(fd) {}
    OpenFolder(OpenFolder &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OpenFolder &operator=(OpenFolder &&other) noexcept;
    ~OpenFolder();

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

/** A trash folder (the one that holds files/ and info/), held open, and where it was found. */
struct TrashFolder
{
    OpenFolder folder;
    QString path;
};

/** The top folder of the volume that holds folder, an existing path without symlinks; empty when there is
 * none. */
QString volumeTop(const QString &folder);

/**
 * The user's own trash on the volume whose top folder is top: top/.Trash/UID under a top/.Trash that is
 * a real folder with the sticky bit, else top/.Trash-UID; either is made (mode 0700) when missing. One
 * that is a symlink, belongs to someone else or may be written by others is never used: nothing then.
 */
std::optional<TrashFolder> volumeTrash(const QString &top);

/**
 * Moves path into the user's own trash on the volume whose top folder is top, recording its path
 * relative to top. False, and the file left where it was, when there is no such trash or the file cannot
 * be renamed into it.
 */
bool moveToVolumeTrash(const QString &path, const QString &top);

/**
 * Moves path (a symlink itself, not what it names) into the user's trash: the home trash,
 * $XDG_DATA_HOME/Trash (made when missing), when it is on the home trash's volume, else the user's own
 * trash on its volume. Only ever by renaming: false, and the file left where it was, when that fails.
 */
bool moveToTrash(const QString &path);

} // namespace batchconv::trash
