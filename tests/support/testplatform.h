#pragma once

#include "platform/platform_linux.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace batchconv::test {

/**
 * The real Linux platform, but the beep and the end of the program are only recorded, another copy
 * can be declared running, the program folder can be moved (a test cannot move its own program), and
 * the environment read as it was made can be changed.
 */
class TestPlatform : public LinuxPlatform
{
public:
    /** programFolder: where the program seems to stand (its converter, settings and icon); empty: the test's
     * own. */
    explicit TestPlatform(QStringList arguments, QString programFolder = {});

    void beep() override { ++beeps; }
    void notify(const QString &summary, const QString &body) override { notices << summary + body; }
    /** Recorded; a helper program that must end as the program does sets endsForReal. */
    void endProgram(int status) override;
    bool takeInstanceLock() override { return !otherCopy; }
    QString programFolder() const override;
    QString programName() const override { return QStringLiteral("batchconv"); }
    const ProgramEnvironment &environment() const override { return environmentNow; }
    /** The real sync, unless syncInstead is set: it is called instead, and its answer stands. */
    QString syncToDisk(const disksync::DiskHandle &disk, const QStringList &files) override;

    int beeps = 0;
    QStringList notices; ///< each notification's summary and body, joined
    int endedWith = -1;
    bool otherCopy = false;
    bool endsForReal = false;
    /** Set before a run; called on the sync's thread with the files to sync: why the disk failed, or empty.
     */
    std::function<QString(const QStringList &files)> syncInstead;
    QString programFolderOverride;
    ProgramEnvironment environmentNow = LinuxPlatform::environment();
};

} // namespace batchconv::test
