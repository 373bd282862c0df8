#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace batchconv::conversion {

/**
 * One file as far as it can be told apart from others: its path with every symbolic link resolved
 * (also when the file does not exist yet) and, when it exists, its device and inode.
 */
class FileIdentity
{
public:
    /** path as this program reaches it; a relative one counts from the current folder. */
    explicit FileIdentity(const QString &path);

    bool sameFileAs(const FileIdentity &other) const;

private:
    QString m_resolvedPath;
    std::optional<std::pair<quint64, quint64>> m_deviceAndInode;
};

/** The files one job touches, its source and its destination; none for an empty source. */
class JobFiles
{
public:
    JobFiles() = default;
    JobFiles(const QString &source, const QString &destination);

    /** Whether the two jobs touch a common file, by path or by identity. */
    bool sharesWith(const JobFiles &other) const;

private:
    QList<FileIdentity> m_files;
};

} // namespace batchconv::conversion
