#pragma once

#include <QString>

#include <ctime>
#include <optional>

namespace batchconv::conversion {

/**
 * A file as the deletion gate compares it: which file it is (device and inode), its size, its modification
 * time and its status change time, which every write and every rename onto the name changes.
 */
struct FileState
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    timespec modified = {};
    timespec changed = {};
};

/** The state of the file at path, links followed; nothing when there is none. */
std::optional<FileState> fileStateOf(const QString &path);

/** What the gate records of a job's files just before its converter is started. */
struct JobStart
{
    std::optional<FileState> source;
    std::optional<FileState> destination; ///< what stood at the destination before: nothing, or an older file
};

/** The record of the job's files, taken just before its converter starts. */
JobStart recordJobStart(const QString &source, const QString &destination);

/**
 * Whether the file now at destination was written by this job: there was none before, or it is another file
 * or the same file written since (a status 0 beside an older file of that name proves nothing).
 */
bool writtenByThisJob(const JobStart &start, const QString &destination);

/**
 * Why a converted source must stay because its destination is no longer the file the job wrote, as it stood
 * then (removed, replaced or changed since); empty when it still is.
 */
QString destinationChangedReason(const std::optional<FileState> &written, const QString &destination);

/**
 * Why a converted source must stay although the run deletes sources: it is no longer the file the converter
 * read (replaced, grown, shortened or touched since the job started); empty when it may go.
 */
QString sourceChangedReason(const JobStart &start, const QString &source);

} // namespace batchconv::conversion
