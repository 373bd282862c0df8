#pragma once

#include <QSet>
#include <QString>

namespace batchconv::conversion {

/** The destination files one run has written, so that no later entry of the run overwrites them. */
class WrittenDestinations
{
public:
    /** Records the file now at path; nothing when nothing is there. */
    void add(const QString &path);
    /** Whether the file now at path is one the run wrote, whatever name reaches it. */
    bool contains(const QString &path) const;

private:
    QSet<QString> m_canonicalPaths;
};

} // namespace batchconv::conversion
