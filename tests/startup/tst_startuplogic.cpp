/*
 * Tests the steps of start-up one by one: telling a list file by its name, loading its entries,
 * decoding the names left out, handing pictures over and filtering a drop. The last test then
 * joins them, running the selection script as a process and giving its result to computeStartup.
 * One rule runs through the list tests: a picture that was asked for is either an entry or left
 * out with a reason, and the order is kept. The pictures are made once in initTestCase(), and the
 * data functions build their lists from that folder.
 */
#include "platform/platform_linux.h"
#include "startup/handover.h"
#include "startup/joblist.h"
#include "startup/listname.h"
#include "startup/startup.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    void handsOverPictures_data();
    void handsOverPictures();
    void takesOnlyLocalFilesDropped_data();
    void takesOnlyLocalFilesDropped();
    void accountsForEverySelectedName_data();
    void accountsForEverySelectedName();

private:
    QTemporaryDir m_dir;
    QString m_pics; // a folder of pictures the lists name
    // Serves the tests that pass a list path themselves. The last test makes its own platform,
    // with the list as its argument.
    LinuxPlatform m_platform{{}};
};

void StartupLogicTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_pics = QDir(m_dir.path()).canonicalPath() + "/My Pics/";
    // The two "what" names belong together: taken as a pattern, "what?.jpg" would match
    // "what1.jpg" as well, so a lookup by pattern could return the wrong picture.
    for (const char *name : {"a.jpg", "b c.png", ".hidden.bmp", "what?.jpg", "what1.jpg"})
        writeFile(m_pics + name, "picture");
    // A folder with the name of a picture, so that the ending alone cannot pass it off as one.
    QVERIFY(QDir(m_pics).mkdir("sub.jpg"));
}

void StartupLogicTest::recognisesListNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isList");
    QTest::newRow("upper case") << "CMD123.TMP" << true;
    // The shortest name that counts: nothing has to stand between "cmd" and ".tmp".
    QTest::newRow("nothing between") << "cmd.tmp" << true;
    QTest::newRow("mixed case") << "Cmd1a2B.Tmp" << true;
    // This row and the next show that both ends are fixed: nothing may come before "cmd" or after
    // ".tmp".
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
    // The entries, each followed by CR LF, whatever line ends the list itself uses.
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
    // size() counts units of 16 bits, so the byte count is twice that. The units are in the
    // machine's own order, which on a little-endian machine is the one the mark announces.
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE", 2) +
                                         QByteArray(reinterpret_cast<const char *>(line16.utf16()),
                                                    line16.size() * 2)
                                  << entryA << 1;
    // Five lines, one entry: an empty line, a missing file, a folder named like a picture and the
    // picture folder itself all drop out.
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
    // The long line is dropped as a whole, and reading goes on at the right place: the picture
    // after it is still found.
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
    // The text alone would not tell one entry that holds a line end from two entries, so the
    // number is checked too.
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
    // Counts lines, not bytes: each block adds 10000 of them, until there are at least three times
    // as many as the list takes.
    for (qsizetype written = 0; written < 3 * startup::listEntryLimit; written += 10000)
        QCOMPARE(list.write(block), block.size());
    // Has to come before loading, as closing writes out what QFile still holds in its buffer.
    list.close();

    const startup::JobList loaded = startup::loadJobList(listPath, m_platform);
    // Repeats are not merged: the same picture fills every place up to the limit.
    QCOMPARE(loaded.entries.size(), startup::listEntryLimit);
    QCOMPARE(loaded.entries.constLast(), m_pics + "a.jpg");
    QCOMPARE(loaded.leftOut.size(), 1);
    // The lines past the limit share one report line, which carries the path of the list file
    // because no single picture stands for them.
    QCOMPARE(loaded.leftOut.constFirst().name, listPath);
    QVERIFY2(loaded.leftOut.constFirst().reason.startsWith("left out: its lines past the first 100000"),
             qPrintable(loaded.leftOut.constFirst().reason));
}

void StartupLogicTest::saysWhyALineIsLeftOut()
{
    // Every line but an empty one is an entry or a report line with its reason: nothing drops out silently.
    const QString listPath = m_dir.filePath("cmd4.tmp");
    // Far longer than any path Linux takes. The report shortens it to 200 characters and an
    // ellipsis.
    const QString longLine(70000, u'x');
    const QString fifo = m_dir.filePath("a fifo.jpg");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 || errno == EEXIST);
    // The empty second line has no match in the expected report. The device and the FIFO must be
    // turned down without reading them, or loading would not come to an end.
    writeFile(listPath, (m_pics + "a.jpg\n\n" + m_pics + "missing.jpg\n" + m_pics + "sub.jpg\n/dev/null\n" +
                         m_pics + ".hidden.bmp\n" + longLine + "\n/dev/zero\n" + fifo + "\n")
                            .toUtf8());
    const startup::JobList loaded = startup::loadJobList(listPath, m_platform);
    QCOMPARE(loaded.entries, QStringList{m_pics + "a.jpg"});
    QStringList leftOut;
    // Cutting at 210 keeps a failure message short, yet it is more than the 201 characters
    // expected of the long name, so a name that was not shortened would still show.
    for (const startup::LeftOut &line : loaded.leftOut)
        leftOut << line.name.left(210) + " | " + line.reason;
    QCOMPARE(leftOut, (QStringList{m_pics + "missing.jpg | left out: no such file",
                                   m_pics + "sub.jpg | left out: a folder, not a picture",
                                   "/dev/null | left out: not a regular file, or a hidden one",
                                   m_pics + ".hidden.bmp | left out: not a regular file, or a hidden one",
                                   QString(200, u'x') + "… | left out: longer than any path",
                                   "/dev/zero | left out: not a regular file, or a hidden one",
                                   fifo + " | left out: not a regular file, or a hidden one"}));
}

void StartupLogicTest::loadsNothingFromBadListFiles()
{
    const QString unreadable = m_dir.filePath("cmd2.tmp");
    writeFile(unreadable, (m_pics + "a.jpg\n").toUtf8());
    QFile::setPermissions(unreadable, QFile::Permissions{});

    // A missing file and a folder in place of the list: loading must return without entries in
    // both cases.
    QStringList bad{m_dir.filePath("cmd-missing.tmp"), m_dir.path()};
    if (::geteuid() != 0) // root reads it all the same
        bad << unreadable;
    for (const QString &path : bad)
        QVERIFY2(startup::loadJobList(path, m_platform).entries.isEmpty(), qPrintable(path));
}

// In these literals "\\n" is a backslash and an n, as the variable holds them, while "\n" is a
// real line feed. The real one separates names and the written one belongs to a name.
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
    // Only the escapes for line feed, carriage return and backslash are decoded. Anything else
    // keeps its backslash, so no character is lost.
    QTest::newRow("any other escape stays as written")
        << "/media/a\\tb.png" << QStringList{"/media/a\\tb.png"};
    QTest::newRow("a lone backslash at the end") << "/media/a.png\\" << QStringList{"/media/a.png\\"};
    // The three escapes become a line feed, a carriage return and a backslash inside the first
    // name. Only the real line feed after ".png" starts the second.
    QTest::newRow("every escape in one name")
        << "/m/\\n\\r\\\\.png\n/m/plain.png" << QStringList{"/m/\n\r\\.png", "/m/plain.png"};
}

void StartupLogicTest::decodesLeftOutNames()
{
    QFETCH(QString, variable);
    QFETCH(QStringList, names);
    QCOMPARE(startup::decodeLeftOutNames(variable), names);
}

// The functions defined below are run as well: the generated code needs only their declarations in
// the class above.
QTEST_GUILESS_MAIN(StartupLogicTest)
#include "tst_startuplogic.moc"

void StartupLogicTest::handsOverPictures_data()
{
    QTest::addColumn<QStringList>("pictures"); // relative to m_pics
    QTest::addColumn<bool>("listed");          // whether they go on a list file
    QTest::addColumn<QStringList>("leftOut");  // the names no list line can hold, relative to m_pics

    QTest::newRow("one picture: single-file mode") << QStringList{"a.jpg"} << false << QStringList{};
    QTest::newRow("two pictures: a list") << QStringList{"a.jpg", "b c.png"} << true << QStringList{};
    // One ordinary picture is handed over as the argument itself. A name with a line break is not:
    // it makes a list without entries, so that the report can name it.
    QTest::newRow("one name with a line break: an empty list, the name left out")
        << QStringList{"two\nlines.jpg"} << true << QStringList{"two\nlines.jpg"};
    // The carriage return is what keeps the name off the list, since the list reader takes it as a
    // line end. The backslash is there to check that escaping and decoding undo each other.
    QTest::newRow("line breaks and a backslash among pictures")
        << QStringList{"a.jpg", "back\\slash\r.jpg", "b c.png"} << true << QStringList{"back\\slash\r.jpg"};
}

void StartupLogicTest::handsOverPictures()
{
    // Chosen in the dialog or dropped on the window, pictures reach start-up as the selection script hands
    // a file manager's selection over: every picture is an entry or a left-out name, in order.
    QFETCH(QStringList, pictures);
    QFETCH(bool, listed);
    QFETCH(QStringList, leftOut);
    for (QString &picture : pictures)
        picture.prepend(m_pics);
    for (QString &name : leftOut)
        name.prepend(m_pics);
    // New for each row, so that an empty folder proves that no list file was written.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const startup::Handover handover = startup::handOver(pictures, folder.path());
    // Compares after decoding, so it checks the way there and back and not how the variable is
    // written.
    QCOMPARE(startup::decodeLeftOutNames(handover.leftOutVariable), leftOut);
    if (!listed) {
        QCOMPARE(handover.argument, pictures.first());
        QVERIFY(handover.listFile.isEmpty());
        QVERIFY(QDir(folder.path()).isEmpty());
        return;
    }
    QCOMPARE(handover.argument, handover.listFile);
    // Without such a name start-up would take the list file for a single picture.
    QVERIFY(startup::isListFileName(QFileInfo(handover.listFile).fileName()));
    // The expected entries are the pictures minus the names left out, with the order of the rest
    // unchanged.
    QStringList entries = pictures;
    for (const QString &name : leftOut)
        entries.removeOne(name);
    QCOMPARE(startup::loadJobList(handover.listFile, m_platform).entries, entries);
}

void StartupLogicTest::takesOnlyLocalFilesDropped_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("paths");
    // The first address is decoded, %20 to a space. In the second the "#" belongs to the file name
    // and must not start a fragment.
    QTest::newRow("local files") << QList<QUrl>{QUrl("file:///a/b%20c.png"),
                                                QUrl::fromLocalFile("/a/ü#1.jpg")}
                                 << QStringList{"/a/b c.png", "/a/ü#1.jpg"};
    // A drop is taken whole or not at all: nothing of it is dropped in silence.
    QTest::newRow("a web address among them")
        << QList<QUrl>{QUrl::fromLocalFile("/a/b.png"), QUrl("https://example.org/c.png")} << QStringList{};
    QTest::newRow("nothing") << QList<QUrl>{} << QStringList{};
}

void StartupLogicTest::takesOnlyLocalFilesDropped()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, paths);
    QCOMPARE(startup::localFiles(urls), paths);
}

void StartupLogicTest::accountsForEverySelectedName_data()
{
    QTest::addColumn<QList<QByteArray>>("selection"); // names in the selection, as bytes
    QTest::addColumn<QStringList>("entries");         // the names the window converts, relative to m_pics
    QTest::addColumn<QStringList>("reasons");         // the reason of each name left out, in order

    const QString notUtf8 = QStringLiteral("left out: the name is not valid UTF-8");
    QTest::newRow("a folder among pictures")
        << QList<QByteArray>{"a.jpg", "sub.jpg", "b c.png"} << QStringList{"a.jpg", "b c.png"}
        << QStringList{"left out: a folder, not a picture"};
    // The bytes FF and FE do not occur in valid UTF-8. The test does not create the file with FE,
    // yet the reason is the encoding and not a missing file, so the encoding is judged first.
    QTest::newRow("names that are not UTF-8") << QList<QByteArray>{"a.jpg", "bad\xff.jpg", "bad\xfe\xfe.jpg"}
                                              << QStringList{"a.jpg"} << QStringList{notUtf8, notUtf8};
    // Even a single name has to arrive as a list here, because the test expects a list job in
    // every row.
    QTest::newRow("one name that is not UTF-8")
        << QList<QByteArray>{"bad\xff.jpg"} << QStringList{} << QStringList{notUtf8};
    // The name has both faults, and only the line break is reported: one reason for each name.
    QTest::newRow("a name that is not UTF-8, with a line break")
        << QList<QByteArray>{"a.jpg", "two\nbad\xff.jpg"} << QStringList{"a.jpg"}
        << QStringList{"left out: the name holds a line break"};
    QTest::newRow("a missing name") << QList<QByteArray>{"gone.jpg", "a.jpg"} << QStringList{"a.jpg"}
                                    << QStringList{"left out: no such file"};
}

void StartupLogicTest::accountsForEverySelectedName()
{
    // The real selection script beside a stand-in for the window, which keeps what it was handed; start-up
    // then reads that as the window would. Every name selected is an entry or a line of the report.
    QFETCH(QList<QByteArray>, selection);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, reasons);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The variable must name the folder that holds the script. If it is not set, the copy on the
    // next line fails and the test stops there.
    const QString script = qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/batchconv-selection";
    QVERIFY(QFile::copy(script, folder.filePath("batchconv-selection")));
    // Writes the variable to "batchconv.left" beside itself, but only if it is set, so no such
    // file means no variable. It copies its first argument to "cmdcopy.tmp", a name start-up
    // accepts as a list and a copy the test can read once the script has ended.
    writeFile(folder.filePath("batchconv"), "#!/bin/sh\n[ -z \"${BATCHCONV_LEFT_OUT+set}\" ] || printf '%s' "
                                            "\"$BATCHCONV_LEFT_OUT\" >\"$0.left\"\n"
                                            "cp -- \"$1\" \"${0%/*}/cmdcopy.tmp\"\n");
    // Both need the right to be executed, as the test starts one of them as a program.
    for (const char *name : {"batchconv", "batchconv-selection"})
        QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray pics = QFile::encodeName(m_pics);
    for (const QByteArray &name : selection) {
        // Creates only the names with an FF byte and no line break. The ordinary pictures exist
        // since initTestCase(), and the others are reported without a file.
        if (!name.contains('\xff') || name.contains('\n'))
            continue;
        // Qt cannot name these files: the system's own call does.
        const QByteArray path = pics + name;
        FILE *file = std::fopen(path.constData(), "w");
        QVERIFY(file);
        std::fclose(file);
    }

    // The names as a file manager hands them: bytes, which a QString argument could not carry.
    const QByteArray scriptPath = QFile::encodeName(folder.filePath("batchconv-selection"));
    // Owns the bytes that argv points into, so it must live and stay unchanged until the process
    // has been started.
    QList<QByteArray> names;
    for (const QByteArray &name : selection)
        names << pics + name;
    std::vector<char *> argv{const_cast<char *>(scriptPath.constData())};
    for (QByteArray &name : names)
        argv.push_back(name.data());
    // The null pointer marks the end of the arguments. Without it the call would read on past the
    // vector.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns the error number itself and leaves errno aside, so 0 is success. The path is used as
    // it is, with no search through PATH.
    QCOMPARE(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = -1;
    // Waits for the script to end, as the files read below are complete only then.
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QFile left(folder.filePath("batchconv.left"));
    // Start-up runs in this process, so the text goes into its own environment. No file gives an
    // empty value, from which no names come.
    qputenv("BATCHCONV_LEFT_OUT", left.open(QIODevice::ReadOnly) ? left.readAll() : QByteArray());
    LinuxPlatform platform({folder.filePath("cmdcopy.tmp")});
    const startup::StartupState state = startup::computeStartup(platform);
    // Cleared before the checks, since a failed one returns at once and would leave the variable
    // for the next row.
    qunsetenv("BATCHCONV_LEFT_OUT");
    QCOMPARE(state.kind, startup::JobKind::List);
    QStringList expected;
    for (const QString &entry : entries)
        expected << m_pics + entry;
    QCOMPARE(state.entries, expected);
    QStringList given;
    for (const startup::LeftOut &line : state.leftOut)
        given << line.reason;
    QCOMPARE(given, reasons);
    // Closes the account: in the first row two entries and one name left out make the three
    // selected.
    QCOMPARE(state.entries.size() + state.leftOut.size(), selection.size());
    // Takes in names that were not created, such as the one with a line break. The call just fails
    // for those, and its result is not needed.
    for (const QByteArray &name : std::as_const(names))
        if (name.contains('\xff'))
            ::unlink(name.constData()); // Qt could not remove it with the folder
}
