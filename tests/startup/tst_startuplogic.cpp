#include "platform/platform_linux.h"
#include "startup/joblist.h"
#include "startup/listname.h"
#include "startup/startup.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace batchconv;
using batchconv::test::writeFile;

class StartupLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recognisesListNames_data();
    void recognisesListNames();
    void loadsJobList_data();
    void loadsJobList();
    void loadsNothingFromBadListFiles();
    void boundsAListOfMillions();
    void saysWhyALineIsLeftOut();
    void decodesLeftOutNames_data();
    void decodesLeftOutNames();

private:
    QTemporaryDir m_dir;
    QString m_pics; // a folder of pictures the lists name
    LinuxPlatform m_platform{{}};
};

void StartupLogicTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_pics = QDir(m_dir.path()).canonicalPath() + "/My Pics/";
    for (const char *name : {"a.jpg", "b c.png", ".hidden.bmp", "what?.jpg", "what1.jpg"})
        writeFile(m_pics + name, "picture");
    QVERIFY(QDir(m_pics).mkdir("sub.jpg"));
}

void StartupLogicTest::recognisesListNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isList");
    QTest::newRow("upper case") << "CMD123.TMP" << true;
    QTest::newRow("nothing between") << "cmd.tmp" << true;
    QTest::newRow("mixed case") << "Cmd1a2B.Tmp" << true;
    QTest::newRow("prefix") << "mycmd1.tmp" << false;
    QTest::newRow("suffix") << "cmd1.tmp.txt" << false;
    QTest::newRow("ends overlap") << "cmdtmp" << false;
    QTest::newRow("short") << "cmd.tm" << false;
    QTest::newRow("empty") << "" << false;
}

void StartupLogicTest::recognisesListNames()
{
    QFETCH(QString, name);
    QFETCH(bool, isList);
    QCOMPARE(startup::isListFileName(name), isList);
}

void StartupLogicTest::loadsJobList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fileCount");

    const QByteArray pics = m_pics.toUtf8();
    const QString entryA = m_pics + "a.jpg\r\n";
    const QString entryBC = m_pics + "b c.png\r\n";
    QTest::newRow("CR LF") << (pics + "a.jpg\r\n" + pics + "b c.png\r\n") << entryA + entryBC << 2;
    QTest::newRow("LF, no final line end") << (pics + "a.jpg\n" + pics + "b c.png") << entryA + entryBC << 2;
    QTest::newRow("CR") << (pics + "a.jpg\r" + pics + "b c.png\r") << entryA + entryBC << 2;
    QTest::newRow("UTF-8 BOM") << ("\xEF\xBB\xBF" + pics + "a.jpg\r\n") << entryA << 1;
    const QString line16 = m_pics + "a.jpg\r\n";
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE", 2) +
                                         QByteArray(reinterpret_cast<const char *>(line16.utf16()),
                                                    line16.size() * 2)
                                  << entryA << 1;
    QTest::newRow("skips empty, missing and folders")
        << ("\r\n" + pics + "missing.jpg\r\n" + pics + "sub.jpg\r\n" + pics + "\r\n" + pics + "a.jpg\r\n")
        << entryA << 1;
    // A hidden file exists, but the lookup does not report it: it is left out with its reason (below), not
    // turned into its folder.
    QTest::newRow("hidden file") << (pics + ".hidden.bmp\n") << QString() << 0;
    QTest::newRow("wildcards name nothing") << (pics + "*.jpg\n") << QString() << 0;
    // The picked file itself, never another one the name would match as a pattern.
    QTest::newRow("name holding a wildcard") << (pics + "what?.jpg\n") << m_pics + "what?.jpg\r\n" << 1;
    QTest::newRow("empty list") << QByteArray() << QString() << 0;
    QTest::newRow("1 MB line") << (QByteArray(1024 * 1024, 'x') + "\n" + pics + "a.jpg\n") << entryA << 1;
    QTest::newRow("binary") << QByteArray("\x00\x7F\xFF\r\n\x89PNG\x1A\n", 11) << QString() << 0;
}

void StartupLogicTest::loadsJobList()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(int, fileCount);
    const QString listPath = m_dir.filePath("cmd1.tmp");
    writeFile(listPath, content);

    const QStringList entries = startup::loadJobList(listPath, m_platform).entries;
    QString listed;
    for (const QString &entry : entries)
        listed += entry + "\r\n";
    QCOMPARE(listed, text);
    QCOMPARE(entries.size(), fileCount);
}

void StartupLogicTest::boundsAListOfMillions()
{
    // One picture named over and over, far past the limit: the list keeps its first entries, stops reading,
    // and says so in one line.
    const QString listPath = m_dir.filePath("cmd3.tmp");
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::WriteOnly));
    const QByteArray line = (m_pics + "a.jpg\n").toUtf8();
    const QByteArray block = line.repeated(10000);
    for (qsizetype written = 0; written < 3 * startup::listEntryLimit; written += 10000)
        QCOMPARE(list.write(block), block.size());
    list.close();

    const startup::JobList loaded = startup::loadJobList(listPath, m_platform);
    QCOMPARE(loaded.entries.size(), startup::listEntryLimit);
    QCOMPARE(loaded.entries.constLast(), m_pics + "a.jpg");
    QCOMPARE(loaded.leftOut.size(), 1);
    QCOMPARE(loaded.leftOut.constFirst().name, listPath);
    QVERIFY2(loaded.leftOut.constFirst().reason.startsWith("left out: its lines past the first 100000"),
             qPrintable(loaded.leftOut.constFirst().reason));
}

void StartupLogicTest::saysWhyALineIsLeftOut()
{
    // Every line but an empty one is an entry or a report line with its reason: nothing drops out silently.
    const QString listPath = m_dir.filePath("cmd4.tmp");
    const QString longLine(70000, u'x');
    writeFile(listPath, (m_pics + "a.jpg\n\n" + m_pics + "missing.jpg\n" + m_pics + "sub.jpg\n/dev/null\n" +
                         m_pics + ".hidden.bmp\n" + longLine + "\n")
                            .toUtf8());
    const startup::JobList loaded = startup::loadJobList(listPath, m_platform);
    QCOMPARE(loaded.entries, QStringList{m_pics + "a.jpg"});
    QStringList leftOut;
    for (const startup::LeftOut &line : loaded.leftOut)
        leftOut << line.name.left(210) + " | " + line.reason;
    QCOMPARE(leftOut, (QStringList{m_pics + "missing.jpg | left out: no such file",
                                   m_pics + "sub.jpg | left out: a folder, not a picture",
                                   "/dev/null | left out: not a regular file, or a hidden one",
                                   m_pics + ".hidden.bmp | left out: not a regular file, or a hidden one",
                                   QString(200, u'x') + "… | left out: longer than any path"}));
}

void StartupLogicTest::loadsNothingFromBadListFiles()
{
    const QString unreadable = m_dir.filePath("cmd2.tmp");
    writeFile(unreadable, (m_pics + "a.jpg\n").toUtf8());
    QFile::setPermissions(unreadable, QFile::Permissions{});

    QStringList bad{m_dir.filePath("cmd-missing.tmp"), m_dir.path()};
    if (::geteuid() != 0) // root reads it all the same
        bad << unreadable;
    for (const QString &path : bad)
        QVERIFY2(startup::loadJobList(path, m_platform).entries.isEmpty(), qPrintable(path));
}

void StartupLogicTest::decodesLeftOutNames_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("unset") << QString() << QStringList{};
    QTest::newRow("one name") << "/media/a.png" << QStringList{"/media/a.png"};
    QTest::newRow("one per line, empty lines none") << "/a.png\n\n/b.png\n"
                                                    << QStringList{"/a.png", "/b.png"};
    QTest::newRow("a line feed") << "/media/odd\\nname.png" << QStringList{"/media/odd\nname.png"};
    QTest::newRow("a carriage return") << "/media/odd\\rname.png" << QStringList{"/media/odd\rname.png"};
    QTest::newRow("a backslash") << "/media/back\\\\slash.png" << QStringList{"/media/back\\slash.png"};
    // An escaped backslash before an n is a backslash and an n, not a line feed.
    QTest::newRow("a backslash, then n") << "/media/a\\\\nb.png" << QStringList{"/media/a\\nb.png"};
    QTest::newRow("any other escape stays as written")
        << "/media/a\\tb.png" << QStringList{"/media/a\\tb.png"};
    QTest::newRow("a lone backslash at the end") << "/media/a.png\\" << QStringList{"/media/a.png\\"};
    QTest::newRow("every escape in one name")
        << "/m/\\n\\r\\\\.png\n/m/plain.png" << QStringList{"/m/\n\r\\.png", "/m/plain.png"};
}

void StartupLogicTest::decodesLeftOutNames()
{
    QFETCH(QString, variable);
    QFETCH(QStringList, names);
    QCOMPARE(startup::decodeLeftOutNames(variable), names);
}

QTEST_GUILESS_MAIN(StartupLogicTest)
#include "tst_startuplogic.moc"
