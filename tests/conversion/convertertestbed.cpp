/*
 * Sets up the folders a conversion test works in, with a test converter under the converter's file
 * name, and reads back its calls. RunFolders points FAKECONV_LOG at its log; started converters
 * inherit that variable and append to the file, which loggedCalls parses. The variable is
 * process-wide, so only one RunFolders may live at a time.
 */
#include "convertertestbed.h"

#include "conversion/commandline.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace batchconv::test {

void installFakeConverter(const QString &folder, ConverterSetup setup)
{
    const QString target = paths::joinToFolder(folder, conversion::converterFileName);
    QFile::remove(target);
    switch (setup) {
    case ConverterSetup::Missing:
        break;
    case ConverterSetup::Present:
        QVERIFY(QFile::link(QStringLiteral(FAKECONVERTER_PATH), target));
        break;
    case ConverterSetup::NotExecutable:
        // A copy, because changing permissions through a link would change the shared test
        // converter itself.
        QVERIFY(QFile::copy(QStringLiteral(FAKECONVERTER_PATH), target));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        break;
    }
}

QList<QStringList> loggedCalls(const QString &logPath)
{
    QList<QStringList> calls;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            calls << QString::fromLocal8Bit(line).split(QChar(0x1f));
    }
    return calls;
}

// dir is declared first, so it exists before the paths built on it.
RunFolders::RunFolders()
    : pictures(QDir(dir.path()).canonicalPath() + QStringLiteral("/pictures")),
      programFolder(dir.filePath(QStringLiteral("program"))), log(dir.filePath(QStringLiteral("calls.log")))
{
    m_valid = dir.isValid() && QDir().mkpath(pictures) && QDir().mkpath(programFolder);
    if (m_valid)
        installFakeConverter(programFolder);
    qputenv("FAKECONV_LOG", QFile::encodeName(log));
}

RunFolders::~RunFolders()
{
    qunsetenv("FAKECONV_LOG");
}

} // namespace batchconv::test
