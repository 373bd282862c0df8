#pragma once

#include "testplatform.h"
#include "testsupport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace batchconv::test {

/** How the test converter stands in the program folder. */
enum class ConverterSetup { Present, Missing, NotExecutable };

/** Puts the test converter into folder under the converter's name, as setup says. */
void installFakeConverter(const QString &folder, ConverterSetup setup = ConverterSetup::Present);

/** The calls the test converter logged to logPath: each its working folder, then its arguments. */
QList<QStringList> loggedCalls(const QString &logPath);

/**
 * The folders of a run, in a temporary folder of their own: one for the pictures, and the program folder with
 * the test converter in it, which logs its calls while these folders exist.
 */
struct RunFolders
{
    RunFolders();
    ~RunFolders();
    RunFolders(const RunFolders &) = delete;
    RunFolders &operator=(const RunFolders &) = delete;

    /** False when the folders could not be made: the test cannot go on. */
    bool isValid() const { return m_valid; }
    /** A path beside the two folders. */
    QString filePath(const QString &name) const { return dir.filePath(name); }
    QList<QStringList> calls() const { return loggedCalls(log); }

    QTemporaryDir dir;
    QString pictures; ///< without its last separator, links resolved
    QString programFolder;
    QString log;

private:
    bool m_valid = false;
};

} // namespace batchconv::test
