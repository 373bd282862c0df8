#pragma once

#include "platform/environment.h"
#include "platform/platform.h"

#include <QStringList>
#include <functional>
#include <memory>

class QLockFile;

namespace batchconv {

/** The platform on Linux: POSIX file system, freedesktop.org trash, a per-user lock file. */
class LinuxPlatform : public Platform
{
public:
    /** arguments: the program's arguments without the program itself; environment: what it takes from
     * its environment, read as it starts unless given. */
    explicit LinuxPlatform(QStringList arguments, ProgramEnvironment environment = readProgramEnvironment());
    ~LinuxPlatform() override;

    const ProgramEnvironment &environment() const override;
    QString commandLineText() const override;
    std::optional<FileAttributes> attributes(const QString &path) const override;
    QString findFirstFile(const QString &pattern) const override;
    QString longPathName(const QString &path) const override;
    QString programFolder() const override;
    QString programName() const override;
    bool takeInstanceLock() override;
    void beep() override;
    bool moveToTrash(const QString &path) override;
    bool removeFile(const QString &path) override;
    QString syncToDisk(const disksync::DiskHandle &disk, const QStringList &files) override;
    void notify(const QString &summary, const QString &body) override;
    [[noreturn]] void endProgram(int status) override;

    /** How the beep sounds: the desktop's bell lives in the widget toolkit, which this layer does not use. */
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    /**
     * Longest long form, in bytes of the local encoding: what the system takes as one path (PATH_MAX
     * with its terminating zero). A longer absolute form names a file no program could open by it.
     */
    static constexpr int maxLongPathBytes = 4095;

private:
    ProgramEnvironment m_environment;
    QString m_commandLine;
    std::unique_ptr<QLockFile> m_instanceLock;
    bool m_lockChecked = false;
    bool m_otherCopy = false;
    std::function<void()> m_beep;
};

} // namespace batchconv
