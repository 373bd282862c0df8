#pragma once

#include "platform/platform_linux.h"

#include <QByteArray>
#include <QString>

namespace batchconv::test {

/** Writes bytes to path, creating its folders; fails the calling test on error. */
void writeFile(const QString &path, const QByteArray &bytes);

/**
 * The real Linux platform, but the beep and the end of the program are only recorded, another copy
 * can be declared running, and the program folder can be moved (a test cannot move its own program).
 */
class RecordingPlatform : public LinuxPlatform
{
public:
    using LinuxPlatform::LinuxPlatform;

    void beep() override { ++beeps; }
    void endProgram(int status) override { endedWith = status; }
    bool takeInstanceLock() override { return !otherCopy; }
    QString programFolder() const override
    {
        return programFolderOverride.isEmpty() ? LinuxPlatform::programFolder() : programFolderOverride;
    }
    QString programName() const override { return QStringLiteral("batchconv"); }

    int beeps = 0;
    int endedWith = -1;
    bool otherCopy = false;
    QString programFolderOverride;
};

} // namespace batchconv::test
