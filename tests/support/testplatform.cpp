/*
 * Overrides that read the public members at each call, so a test can change them after
 * construction, and otherwise defer to LinuxPlatform.
 */
#include "testplatform.h"

#include <utility>

namespace batchconv::test {

TestPlatform::TestPlatform(QStringList arguments, QString programFolder)
    : LinuxPlatform(std::move(arguments)), programFolderOverride(std::move(programFolder))
{
}

void TestPlatform::endProgram(int status)
{
    // Stored first, since the real ending may not return; with endsForReal false, control goes
    // back to the caller.
    endedWith = status;
    if (endsForReal)
        LinuxPlatform::endProgram(status);
}

QString TestPlatform::programFolder() const
{
    return programFolderOverride.isEmpty() ? LinuxPlatform::programFolder() : programFolderOverride;
}

QString TestPlatform::syncToDisk(const disksync::DiskHandle &disk, const QStringList &files)
{
    return syncInstead ? syncInstead(files) : LinuxPlatform::syncToDisk(disk, files);
}

} // namespace batchconv::test
