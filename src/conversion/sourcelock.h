#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace batchconv::conversion {

/**
 * A claim on one source while its job runs, so that two copies of the program never convert or delete the
 * same picture at once: a lock on a file named after the source's device and inode in the user's runtime
 * folder, held until the claim ends. The claim ends with the object; an ended program's claims end with it.
 */
class SourceLock
{
public:
    /**
     * Claims source; nothing when another holder has it. The claims live in runtimeFolder (the user's,
     * XDG_RUNTIME_DIR), or in a folder of the user's own in the temporary one when it is empty. A source
     * that does not exist, or a folder that cannot hold the lock, gives a claim that holds nothing: the job
     * then meets its own checks.
     */
    static std::unique_ptr<SourceLock> take(const QString &source, const QByteArray &runtimeFolder);

    ~SourceLock();
    SourceLock(const SourceLock &) = delete;
    SourceLock &operator=(const SourceLock &) = delete;

private:
    SourceLock(int descriptor, QByteArray path) : m_descriptor(descriptor), m_path(std::move(path)) {}

    int m_descriptor;
    QByteArray m_path;
};

} // namespace batchconv::conversion
