#pragma once

#include <sys/stat.h>

#include <string>

namespace iview {

/**
 * A hidden, uniquely named file beside DEST that becomes DEST only once it is complete: commit() renames it
 * over DEST; otherwise it is removed, also when the process is interrupted.
 */
class TemporaryOutput
{
public:
    /** Creates the empty file; throws Failure (WriteFailed) naming DEST. */
    explicit TemporaryOutput(std::string destination);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    int descriptor() const { return m_descriptor; }
    /** The folder that holds DEST, where scratch files go too. */
    const std::string &folder() const { return m_folder; }
    /** The hidden file's own path, for reading it back before it becomes DEST. */
    const std::string &path() const { return m_path; }

    /**
     * Gives the file DEST's permissions and SOURCE's times, closes it and renames it over DEST; with sync,
     * the data reaches the disk before the name does, and the name before this returns.
     */
    void commit(const struct stat &source, bool sync);

private:
    [[noreturn]] void fail(const std::string &reason);

    std::string m_destination;
    std::string m_folder;
    std::string m_path;
    int m_descriptor = -1;
    bool m_committed = false;
};

/**
 * While it lives, what libraries print on stderr goes nowhere: an encoder's assertion prints the place in its
 * sources before it ends the process, and the converter's own line says what happened instead.
 */
class LibraryChatterSilenced
{
public:
    LibraryChatterSilenced();
    ~LibraryChatterSilenced();
    LibraryChatterSilenced(const LibraryChatterSilenced &) = delete;
    LibraryChatterSilenced &operator=(const LibraryChatterSilenced &) = delete;

private:
    int m_saved = -1;
};

} // namespace iview
