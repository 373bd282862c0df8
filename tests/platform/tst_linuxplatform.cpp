/*
 * Runs the Linux platform layer against real files: wildcard matching, file lookup, attributes,
 * full path names, the lock that detects a second copy, trash and removal. initTestCase fills one
 * temporary folder, and the lookup, attribute and path rows depend on exactly the names it creates
 * there; the lock and trash tests use folders of their own. Some tests change the state of the
 * whole process: the current folder is put back each time, while XDG_RUNTIME_DIR and XDG_DATA_HOME
 * stay changed until the program ends.
 */
#include "platform/paths.h"
#include "platform/platform_linux.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using batchconv::LinuxPlatform;
using batchconv::test::writeFile;
namespace paths = batchconv::paths;

class LinuxPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void joinsToFolder();
    void matchesWildcards_data();
    void matchesWildcards();
    void findsFirstFile_data();
    void findsFirstFile();
    void queriesAttributes_data();
    void queriesAttributes();
    void givesLongPathName_data();
    void givesLongPathName();
    void joinsArgumentsToCommandLine();
    void detectsAnotherCopy();
    void movesToTheTrash();

private:
    QTemporaryDir m_dir;
    // The inner braces are an empty argument list, as in LinuxPlatform({}) further down. The tests
    // that share this object never ask it for the command line.
    LinuxPlatform m_platform{{}};
};

void LinuxPlatformTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The names are picked to tell right from wrong results. "b.jpg" is created before "a.jpg", so
    // creation order gives a wrong first match, and "what1.gif" both matches the pattern
    // "what?.gif" and sorts before the file really called that. Adding a name can change which
    // file a pattern row finds.
    for (const char *name :
         {"b.jpg", "a.jpg", "c.png", "Zed.jpg", "a b.gif", ".hidden.jpg", "x.dat", "what?.gif", "what1.gif"})
        writeFile(m_dir.filePath(name), "data");
    // This folder and the pipe below end in ".jpg" like the pictures, so a lookup that went by
    // name alone would return them.
    QVERIFY(QDir(m_dir.path()).mkdir("folder.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("pipe.jpg")).constData(), 0600), 0);
    QVERIFY(QFile::link(m_dir.filePath("a.jpg"), m_dir.filePath("link.jpg")));
}

// The root already ends in a separator, so joining must not give "//i_view32.exe".
void LinuxPlatformTest::joinsToFolder()
{
    QCOMPARE(paths::joinToFolder("/opt/conv", "i_view32.exe"), QStringLiteral("/opt/conv/i_view32.exe"));
    QCOMPARE(paths::joinToFolder("/", "i_view32.exe"), QStringLiteral("/i_view32.exe"));
}

void LinuxPlatformTest::matchesWildcards_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    QTest::newRow("exact") << "a.jpg"
                           << "a.jpg" << true;
    QTest::newRow("case differs") << "A.jpg"
                                  << "a.jpg" << false;
    QTest::newRow("star") << "*.jpg"
                          << "holiday.jpg" << true;
    QTest::newRow("star matches nothing") << "a*.jpg"
                                          << "a.jpg" << true;
    QTest::newRow("question mark") << "?.jpg"
                                   << "a.jpg" << true;
    QTest::newRow("question mark needs one") << "?.jpg"
                                             << ".jpg" << false;
    // The first star takes "x" and the "a" matches at index 1. The "b" does not follow directly,
    // so the second star has to grow over "xxax" before "b" fits at index 6.
    QTest::newRow("backtracking") << "*a*b"
                                  << "xaxxaxb" << true;
    QTest::newRow("no match") << "*.png"
                              << "a.jpg" << false;
    // Only "*" and "?" are special, unlike in a shell, where "[ab].jpg" would match "a.jpg".
    QTest::newRow("brackets are plain") << "[ab].jpg"
                                        << "a.jpg" << false;
    // A matcher that compared for equal characters before testing for a wildcard would pair the
    // two stars and then fail at ")". The next three rows also put a star into the name.
    QTest::newRow("star over a name holding a star") << "*"
                                                     << "*)" << true;
    QTest::newRow("star before a star in the name") << "*.png"
                                                    << "*x.png" << true;
    QTest::newRow("star inside, star in the name") << "a*.jpg"
                                                   << "a*b.jpg" << true;
    QTest::newRow("question mark over a star") << "a?b"
                                               << "a*b" << true;
    // Guards the running time. The name has no "b", and a matcher trying every placement of the
    // five "a" among 200 would go through about 2.5 billion of them before giving up.
    QTest::newRow("many stars, long name") << "*a*a*a*a*a*b" << QString(200, 'a') << false;
}

void LinuxPlatformTest::matchesWildcards()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(paths::wildcardMatch(pattern, name), matches);
}

// The result is a bare file name without its folder; an empty one means that nothing was found.
void LinuxPlatformTest::findsFirstFile_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("found");

    QTest::newRow("plain name") << "a.jpg"
                                << "a.jpg";
    QTest::newRow("name with blank") << "a b.gif"
                                     << "a b.gif";
    QTest::newRow("missing") << "none.jpg"
                             << "";
    // The order is by character code, in which capitals come before small letters: "Zed.jpg"
    // precedes "a.jpg", although a dictionary would list it last.
    QTest::newRow("first in name order") << "*.jpg"
                                         << "Zed.jpg";
    QTest::newRow("question mark") << "?.jpg"
                                   << "a.jpg";
    // A real name holding a wildcard character names that file, not the first file it would match.
    QTest::newRow("wildcard character in a real name") << "what?.gif"
                                                       << "what?.gif";
    // Being hidden rules the file out even when it is asked for by its exact name.
    QTest::newRow("hidden file") << ".hidden.jpg"
                                 << "";
    QTest::newRow("hidden never matches a pattern") << ".h*"
                                                    << "";
    QTest::newRow("folder") << "folder.jpg"
                            << "";
    QTest::newRow("fifo") << "pipe.jpg"
                          << "";
    // A link counts by what it points to, here the regular file "a.jpg", but is returned under its
    // own name.
    QTest::newRow("symlink to a file") << "link.jpg"
                                       << "link.jpg";
    QTest::newRow("trailing separator") << "a.jpg/"
                                        << "";
    QTest::newRow("pattern without match") << "*.tif"
                                           << "";
    QTest::newRow("dot dot") << "../a.jpg"
                             << "";
    // Linux file systems commonly limit a name to 255 bytes; the failing lookup must come back as
    // "not found".
    QTest::newRow("overlong name") << QString(10000, 'n') << "";
    QTest::newRow("NUL cuts nothing short") << QStringLiteral("a.jpg") + QChar(0) + QStringLiteral("x") << "";
}

void LinuxPlatformTest::findsFirstFile()
{
    QFETCH(QString, pattern);
    QFETCH(QString, found);
    QCOMPARE(m_platform.findFirstFile(m_dir.path() + '/' + pattern), found);
}

void LinuxPlatformTest::queriesAttributes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isFolder");

    // The shared folder is already filled at this point, because initTestCase runs before any
    // _data slot.
    const QString a = m_dir.filePath("a.jpg");
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("missing") << m_dir.filePath("none.jpg") << false << false;
    // Quotes and wildcards are ordinary characters here: the path is looked up as it stands,
    // neither unquoted nor expanded.
    QTest::newRow("quoted") << '"' + a + '"' << false << false;
    QTest::newRow("wildcard") << m_dir.filePath("*.jpg") << false << false;
    // A NUL would cut the path short and ask about another file.
    QTest::newRow("NUL inside") << a + QChar(0) + "x" << false << false;
    QTest::newRow("folder") << m_dir.filePath("folder.jpg") << true << true;
    QTest::newRow("file") << a << true << false;
    // Existing means an entry of any kind, so the pipe that findFirstFile passes over is reported
    // here as something other than a folder.
    QTest::newRow("fifo") << m_dir.filePath("pipe.jpg") << true << false;
    QTest::newRow("device") << "/dev/null" << true << false;
}

void LinuxPlatformTest::queriesAttributes()
{
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QFETCH(bool, isFolder);

    const std::optional<batchconv::FileAttributes> attributes = m_platform.attributes(path);
    QCOMPARE(attributes.has_value(), exists);
    // Read only when there is a value; in the rows for missing paths the isFolder column plays no
    // part.
    if (attributes)
        QCOMPARE(attributes->isFolder, isFolder);
}

void LinuxPlatformTest::givesLongPathName_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("longPath");

    // The temporary folder may be reached through a symbolic link. The system reports the current
    // folder with links resolved, so the expected paths have to start from the resolved form too.
    const QString dir = QDir(m_dir.path()).canonicalPath();
    QTest::newRow("absolute") << dir + "/a.jpg" << dir + "/a.jpg";
    QTest::newRow("relative") << "a.jpg" << dir + "/a.jpg";
    // The ".." cancels "folder.jpg", which leaves the file directly in the shared folder.
    QTest::newRow("unclean") << dir + "/folder.jpg/../a b.gif" << dir + "/a b.gif";
    QTest::newRow("folder keeps trailing separator") << dir + "/folder.jpg/" << dir + "/folder.jpg/";
    QTest::newRow("missing") << dir + "/none.jpg"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void LinuxPlatformTest::givesLongPathName()
{
    QFETCH(QString, argument);
    QFETCH(QString, longPath);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const QString result = m_platform.longPathName(argument);
    // Put back before the comparison, since a failing QCOMPARE returns at once and would leave
    // later tests in the wrong folder.
    QDir::setCurrent(previous);
    QCOMPARE(result, longPath);
}

// The arguments are joined with single blanks. A path passed without quotes reaches the program in
// two pieces, "/My" and "Pictures/a.jpg", and becomes one path again.
void LinuxPlatformTest::joinsArgumentsToCommandLine()
{
    QCOMPARE(LinuxPlatform({}).commandLineText(), QString());
    QCOMPARE(LinuxPlatform({"/My Pictures/a.jpg"}).commandLineText(), QStringLiteral("/My Pictures/a.jpg"));
    QCOMPARE(LinuxPlatform({"/My", "Pictures/a.jpg"}).commandLineText(),
             QStringLiteral("/My Pictures/a.jpg"));
}

void LinuxPlatformTest::detectsAnotherCopy()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before the first lock is requested, with a fresh folder open to its owner alone, so a
    // copy of the program running in the same session does not disturb the test.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    {
        LinuxPlatform first({});
        QVERIFY(first.takeInstanceLock());
        // Two objects in one process stand for two running copies, so the lock must also keep
        // apart holders that share a process id.
        LinuxPlatform second({});
        QVERIFY(!second.takeInstanceLock());
        // Asked again, each keeps its answer: the first still holds the lock, the second never took it.
        QVERIFY(first.takeInstanceLock());
        QVERIFY(!second.takeInstanceLock());
    }
    // The first copy has ended: the next one runs alone again.
    LinuxPlatform third({});
    // Works only if the end of the block above released the lock: it belongs to the object's
    // lifetime, not to the process.
    QVERIFY(third.takeInstanceLock());
}

void LinuxPlatformTest::movesToTheTrash()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // A data folder that does not exist yet: the trash must be made there, not in the current folder.
    const QString dataHome = work.filePath("data/home");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString previous = QDir::currentPath();
    // Makes the work folder the current one, so that a trash created in the wrong place would
    // appear as "files" in it, which is checked below.
    QDir::setCurrent(work.path());
    writeFile(work.filePath("gone.jpg"), "picture");
    const bool moved = m_platform.moveToTrash(work.filePath("gone.jpg"));
    // Restored before the checks, as a failing one returns at once and the work folder is deleted
    // on return.
    QDir::setCurrent(previous);

    QVERIFY(moved);
    QVERIFY(!QFileInfo::exists(work.filePath("gone.jpg")));
    QVERIFY(QFileInfo::exists(dataHome + "/Trash/files/gone.jpg"));
    // A trashed file has two halves, the file itself and a record of the same name with
    // ".trashinfo" added, from which a file manager can restore it.
    QVERIFY(QFileInfo::exists(dataHome + "/Trash/info/gone.jpg.trashinfo"));
    QVERIFY(!QFileInfo::exists(work.filePath("files")));

    // A missing file is reported as a failure, not as already gone.
    QVERIFY(!m_platform.moveToTrash(work.filePath("never-there.jpg")));
    writeFile(work.filePath("doomed.jpg"), "picture");
    QVERIFY(m_platform.removeFile(work.filePath("doomed.jpg")));
    QVERIFY(!QFileInfo::exists(work.filePath("doomed.jpg")));
}

QTEST_GUILESS_MAIN(LinuxPlatformTest)
#include "tst_linuxplatform.moc"
