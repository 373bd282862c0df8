#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace batchconv {

struct ProgramEnvironment;
namespace disksync {
class DiskHandle;
}

/** What the attribute query reports about something that exists. */
struct FileAttributes
{
    bool isFolder = false;
};

/**
 * The operating-system services the window and its subsystems rely on. One implementation per
 * platform (platform_linux.cpp here); tests derive from it only to observe what they cannot observe
 * for real, such as the beep or the end of the program.
 */
class Platform
{
public:
    virtual ~Platform() = default;

    /** What the program takes from its environment, read once as it started. */
    virtual const ProgramEnvironment &environment() const = 0;
    /** The program's arguments joined with single blanks; empty when there are none. */
    virtual QString commandLineText() const = 0;
    /** Attributes of what exists at path; nothing when nothing is there or the path is empty. */
    virtual std::optional<FileAttributes> attributes(const QString &path) const = 0;
    /**
     * Name, without folder, of the first regular, non-hidden file in name order that matches path,
     * where the last component may hold the wildcards `*` and `?`; empty when there is none.
     */
    virtual QString findFirstFile(const QString &pattern) const = 0;
    /** Absolute, clean form of an existing path; empty when it does not exist or does not fit. */
    virtual QString longPathName(const QString &path) const = 0;
    /** Folder of the running program (symlinks resolved), with no trailing separator but at the root. */
    virtual QString programFolder() const = 0;
    /** File name of the running program without folder and extension. */
    virtual QString programName() const = 0;
    /**
     * Takes the per-user lock that marks the first running copy of the program, and keeps it until the
     * program ends; false only when another copy holds it. Asked again, it gives the first answer.
     */
    virtual bool takeInstanceLock() = 0;
    /** The system's default beep. */
    virtual void beep() = 0;
    /**
     * Moves a file to the user's trash; false (and the file left in place) when that fails. This,
     * removeFile() and syncToDisk() may be called on a thread of their own, one at a time (see
     * SourceDeletions).
     */
    virtual bool moveToTrash(const QString &path) = 0;
    /** Deletes a file for good; false when that fails. */
    virtual bool removeFile(const QString &path) = 0;
    /**
     * Brings files just written on one disk to it, their data and their names (see disksync.h); why that
     * failed, or empty.
     */
    virtual QString syncToDisk(const disksync::DiskHandle &disk, const QStringList &files) = 0;
    /**
     * Tells the user, outside the window, what has just been done: a desktop notification where the
     * desktop takes them; nothing, and no message, where it does not.
     */
    virtual void notify(const QString &summary, const QString &body) = 0;
    /** Ends the program at once with status, leaving any started converter running. */
    virtual void endProgram(int status) = 0;
};

} // namespace batchconv
