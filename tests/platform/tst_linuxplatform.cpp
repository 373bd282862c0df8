/*
 * Runs the Linux platform class and the path and trash functions against real files in temporary
 * folders, then looks at the disk rather than trusting the returned answers alone. Path, search
 * and attribute tests share one folder that is filled before they run and must keep its exact
 * contents. Trash tests build folders of their own and, for the home trash, point XDG_DATA_HOME at
 * them before the move. Helpers lay out good and bad trash folders, read back the records and
 * block renames. Table tests take their rows from the function of the same name ending in _data.
 */
#include "platform/paths.h"
#include "platform/platform_linux.h"
#include "platform/trash.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using batchconv::LinuxPlatform;
using batchconv::test::writeFile;
namespace paths = batchconv::paths;
namespace trash = batchconv::trash;

namespace {

/** How a test lays out one folder of a volume's trash: permission bits for a real folder, or one of these. */
enum Layout { absent = -1, symlinked = -2, regularFile = -3, othersFolder = -4 };

/** Ways a move into the home trash cannot be done. */
enum Breakage { trashIsAFile, filesIsAFile, infoIsAFile, fileCannotBeRenamed };

/** A user id that is not the test's own: the one of nobody. */
constexpr uid_t otherUser = 65534;

// A file that cannot be opened gives a text of its own instead of an empty result, so a comparison
// with the expected bytes fails and shows why.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Uses lstat, so a symlink is reported as itself and not as what it leads to. The volume tests
// rely on this to tell a real trash folder from a link to one.
std::optional<struct stat> linkStatus(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

/** The value of key in an info file of a trash, as written. */
QByteArray infoValue(const QString &infoFile, const QByteArray &key)
{
    for (const QByteArray &line : contents(infoFile).split('\n')) {
        // The equals sign belongs to the match, so a longer key with the same beginning is not
        // taken. For key Path, the line "Path=/a%20b" is cut after 5 characters and gives
        // "/a%20b", still percent-encoded. The first matching line wins.
        if (line.startsWith(key + '='))
            return line.sliced(key.size() + 1);
    }
    // A missing key, an empty value and an unreadable file all end up as an empty result, so
    // callers check for emptiness where it matters.
    return {};
}

/** The name in trash/files of what came from encodedPath, as its record has it; empty when none. */
QString trashedAs(const QString &trash, const QByteArray &encodedPath)
{
    // Hidden entries are listed too, because the record of a file whose name starts with a dot
    // starts with a dot as well.
    const QStringList infos = QDir(trash + "/info").entryList({"*.trashinfo"}, QDir::Files | QDir::Hidden);
    for (const QString &info : infos) {
        // The comparison is on the encoded bytes, so callers must pass the path percent-encoded as
        // the record would hold it. The stored name comes from the record's own name:
        // "gone.jpg.trashinfo" without its last 10 characters is "gone.jpg".
        if (infoValue(trash + "/info/" + info, "Path") == encodedPath)
            return info.chopped(QStringLiteral(".trashinfo").size());
    }
    return {};
}

/** Lays out name below top as layout says; a symlink names decoy, a folder that would do on its own. */
void lay(const QString &top, const QString &name, int layout, const QString &decoy)
{
    const QString path = top + '/' + name;
    const QByteArray native = QFile::encodeName(path);
    // One int carries both kinds of layout: the named ones are negative, so they can never clash
    // with permission bits, which start at zero. A failed check in here leaves only this function,
    // so the caller must ask whether the test has failed before going on.
    switch (layout) {
    case absent:
        return;
    case symlinked:
        QVERIFY(QFile::link(decoy, path));
        return;
    case regularFile:
        writeFile(path, "not a folder");
        return;
    case othersFolder:
        QVERIFY(QDir().mkdir(path));
        // The mode is one that would pass for the user's own folder, which leaves the foreign
        // owner as the only thing wrong. Giving the folder away needs root.
        QCOMPARE(::chmod(native.constData(), 0700), 0);
        QCOMPARE(::chown(native.constData(), otherUser, otherUser), 0);
        return;
    default:
        QVERIFY(QDir().mkdir(path));
        // The mode is set in a second step because mkdir applies the umask: with 022, a wanted
        // 0777 would come out as 0755 and the row would test something else.
        QCOMPARE(::chmod(native.constData(), mode_t(layout)), 0);
    }
}

/** Makes the file at path impossible to rename, or undoes that; false when this system does not allow it. */
bool pin(const QString &path, bool pinned)
{
    // Root renames in any folder, so root needs the immutable flag; anyone else a folder without write
    // access.
    if (::geteuid() != 0) {
        // Renaming is a change to the containing folder, so that folder loses its write bit, not
        // the file. Whatever else lies in it is pinned as well, and undoing this sets the folder
        // to 0700 whatever it had before.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        return ::chmod(folder.constData(), pinned ? 0500 : 0700) == 0;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // The present flags are read first, so that only the immutable bit changes and the file's
    // other flags are written back as they were.
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = pinned ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // Skipped when the read failed: flags would then not hold the file's real state and must not
    // be written.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    // Also false when the file system has no such flags or the process may not set them, which
    // lets the test skip instead of fail.
    return done;
}

} // namespace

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
    void recordsEachTrashedFile_data();
    void recordsEachTrashedFile();
    void neverReplacesWhatIsInTheTrash();
    void keepsWhatCannotBeTrashed_data();
    void keepsWhatCannotBeTrashed();
    void findsTheTopOfAVolume_data();
    void findsTheTopOfAVolume();
    void usesOnlyTheUsersOwnVolumeTrash_data();
    void usesOnlyTheUsersOwnVolumeTrash();
    void movesIntoTheUsersOwnVolumeTrash();

private:
    // Filled once by initTestCase and only read by the tests. Expected results depend on what is
    // in it: one more .jpg sorting before Zed.jpg would change which file a search finds first.
    QTemporaryDir m_dir;
    // Shared by the tests that do not care about arguments, hence the empty list. It is built
    // before the trash tests set XDG_DATA_HOME, each to a different folder, so the variable has to
    // count at the time of the move.
    LinuxPlatform m_platform{{}};
};

// QTest runs this before the other tests and their data functions. The names are picked for the
// search rows: upper and lower case, a blank, a leading dot, and a real question mark next to a
// name it would match as a wildcard.
void LinuxPlatformTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *name :
         {"b.jpg", "a.jpg", "c.png", "Zed.jpg", "a b.gif", ".hidden.jpg", "x.dat", "what?.gif", "what1.gif"})
        writeFile(m_dir.filePath(name), "data");
    // A folder, a fifo and a symlink all get picture names, so a search that goes by the name
    // alone and not by the kind of entry is caught.
    QVERIFY(QDir(m_dir.path()).mkdir("folder.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("pipe.jpg")).constData(), 0600), 0);
    QVERIFY(QFile::link(m_dir.filePath("a.jpg"), m_dir.filePath("link.jpg")));
}

void LinuxPlatformTest::joinsToFolder()
{
    QCOMPARE(paths::joinToFolder("/opt/conv", "i_view32.exe"), QStringLiteral("/opt/conv/i_view32.exe"));
    // The root already ends in a separator, so a second one must not be added.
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
    // The first star takes "x" and the a after it matches; the second star must then widen step by
    // step to "xxax" before the b fits.
    QTest::newRow("backtracking") << "*a*b"
                                  << "xaxxaxb" << true;
    QTest::newRow("no match") << "*.png"
                              << "a.jpg" << false;
    QTest::newRow("brackets are plain") << "[ab].jpg"
                                        << "a.jpg" << false;
    // A star in the name is a plain character. A matcher that compares equal characters before
    // looking for a wildcard would pair the two stars, use up the pattern and be left with ")".
    QTest::newRow("star over a name holding a star") << "*"
                                                     << "*)" << true;
    // Pairing the stars as equal characters would leave ".png" to match "x.png" and wrongly fail.
    QTest::newRow("star before a star in the name") << "*.png"
                                                    << "*x.png" << true;
    QTest::newRow("star inside, star in the name") << "a*.jpg"
                                                   << "a*b.jpg" << true;
    QTest::newRow("question mark over a star") << "a?b"
                                               << "a*b" << true;
    // No b ever comes, so the answer is no, but trying all ways to place five a's among 200 would
    // take about 2.5 billion attempts. The row makes such a matcher stand out by its running time.
    QTest::newRow("many stars, long name") << "*a*a*a*a*a*b" << QString(200, 'a') << false;
}

void LinuxPlatformTest::matchesWildcards()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(paths::wildcardMatch(pattern, name), matches);
}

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
    // Order goes by character code, where capitals come before small letters, so Zed.jpg precedes
    // a.jpg. The name .hidden.jpg would sort earlier still, but hidden files are left out.
    QTest::newRow("first in name order") << "*.jpg"
                                         << "Zed.jpg";
    QTest::newRow("question mark") << "?.jpg"
                                   << "a.jpg";
    // A real name holding a wildcard character names that file, not the first file it would match.
    QTest::newRow("wildcard character in a real name") << "what?.gif"
                                                       << "what?.gif";
    // Hidden files stay unfound even when asked for by their full name, not just through a
    // pattern.
    QTest::newRow("hidden file") << ".hidden.jpg"
                                 << "";
    QTest::newRow("hidden never matches a pattern") << ".h*"
                                                    << "";
    QTest::newRow("folder") << "folder.jpg"
                            << "";
    QTest::newRow("fifo") << "pipe.jpg"
                          << "";
    // The link is found under its own name, not under that of its target a.jpg.
    QTest::newRow("symlink to a file") << "link.jpg"
                                       << "link.jpg";
    QTest::newRow("trailing separator") << "a.jpg/"
                                        << "";
    QTest::newRow("pattern without match") << "*.tif"
                                           << "";
    QTest::newRow("dot dot") << "../a.jpg"
                             << "";
    QTest::newRow("overlong name") << QString(10000, 'n') << "";
    // If the text were cut at the NUL on its way to a system call, the existing a.jpg would be
    // found instead of nothing.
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

    const QString a = m_dir.filePath("a.jpg");
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("missing") << m_dir.filePath("none.jpg") << false << false;
    // Quotes are taken as part of the name, so the quoted path of an existing file names nothing.
    QTest::newRow("quoted") << '"' + a + '"' << false << false;
    QTest::newRow("wildcard") << m_dir.filePath("*.jpg") << false << false;
    // A NUL would cut the path short and ask about another file.
    QTest::newRow("NUL inside") << a + QChar(0) + "x" << false << false;
    QTest::newRow("folder") << m_dir.filePath("folder.jpg") << true << true;
    QTest::newRow("file") << a << true << false;
    // Attributes are given for whatever exists, so the fifo counts here although the file search
    // passes over the same pipe.jpg.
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
    // Rows for missing paths carry false for isFolder merely to fill the column; it is compared
    // only when there is an answer.
    if (attributes)
        QCOMPARE(attributes->isFolder, isFolder);
}

void LinuxPlatformTest::givesLongPathName_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("longPath");

    // The temporary folder may itself be reached through a symlink. A relative argument is
    // resolved from the real current folder, so the expected paths must start from the real one
    // too.
    const QString dir = QDir(m_dir.path()).canonicalPath();
    QTest::newRow("absolute") << dir + "/a.jpg" << dir + "/a.jpg";
    QTest::newRow("relative") << "a.jpg" << dir + "/a.jpg";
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
    // The current folder belongs to the whole process, and a failed QCOMPARE returns at once.
    // Restoring it before the comparison keeps later tests unaffected by a failure here.
    QDir::setCurrent(previous);
    QCOMPARE(result, longPath);
}

void LinuxPlatformTest::joinsArgumentsToCommandLine()
{
    QCOMPARE(LinuxPlatform({}).commandLineText(), QString());
    QCOMPARE(LinuxPlatform({"/My Pictures/a.jpg"}).commandLineText(), QStringLiteral("/My Pictures/a.jpg"));
    // Arguments are joined with one blank, so a path typed without quotes and split by the shell
    // comes out whole again. The text is the same as for the single argument above.
    QCOMPARE(LinuxPlatform({"/My", "Pictures/a.jpg"}).commandLineText(),
             QStringLiteral("/My Pictures/a.jpg"));
}

void LinuxPlatformTest::detectsAnotherCopy()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // A runtime folder is meant for its owner alone. Using one made for this test also keeps a
    // copy that is really running on the machine from holding the lock.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    {
        LinuxPlatform first({});
        QVERIFY(first.takeInstanceLock());
        // Both copies live in one process, so the lock must also hold between two objects there.
        // One that counts only between processes, as a classic fcntl record lock does, would let
        // the second through.
        LinuxPlatform second({});
        QVERIFY(!second.takeInstanceLock());
        // Asked again, each keeps its answer: the first still holds the lock, the second never took it.
        QVERIFY(first.takeInstanceLock());
        QVERIFY(!second.takeInstanceLock());
    }
    // The first copy has ended: the next one runs alone again.
    LinuxPlatform third({});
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
    // With the work folder as current folder, a trash wrongly made at a relative path would show
    // up as "files" in it, which is checked for below.
    QDir::setCurrent(work.path());
    writeFile(work.filePath("gone.jpg"), "picture");
    const bool moved = m_platform.moveToTrash(work.filePath("gone.jpg"));
    QDir::setCurrent(previous);

    QVERIFY(moved);
    QVERIFY(!QFileInfo::exists(work.filePath("gone.jpg")));
    QVERIFY(QFileInfo::exists(dataHome + "/Trash/files/gone.jpg"));
    QVERIFY(QFileInfo::exists(dataHome + "/Trash/info/gone.jpg.trashinfo"));
    QVERIFY(!QFileInfo::exists(work.filePath("files")));

    QVERIFY(!m_platform.moveToTrash(work.filePath("never-there.jpg")));
    writeFile(work.filePath("doomed.jpg"), "picture");
    QVERIFY(m_platform.removeFile(work.filePath("doomed.jpg")));
    QVERIFY(!QFileInfo::exists(work.filePath("doomed.jpg")));
}

void LinuxPlatformTest::recordsEachTrashedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encodedName");

    QTest::newRow("plain") << "gone.jpg" << QByteArray("gone.jpg");
    // The accented letter is two bytes in UTF-8 and each is encoded alone, giving %C3%A9. The
    // percent sign becomes %25, or a reader would take it for the start of a code.
    QTest::newRow("blanks, accents, percent")
        << "my pic \u00e9 100%.jpg" << QByteArray("my%20pic%20%C3%A9%20100%25.jpg");
    QTest::newRow("no extension") << "README" << QByteArray("README");
    // Its info file's name would be too long for the file system: it is trashed under a shorter name.
    const QString longest = QString(NAME_MAX - 4, u'x') + ".jpg";
    // With NAME_MAX at 255 the name is 251 + 4 = 255 bytes and just fits, while its record with
    // ".trashinfo" would need 265.
    QTest::newRow("longest name") << longest << QFile::encodeName(longest);
    // 125 letters of two bytes plus the 5 of "x.jpg" make 255 bytes again, though only 130
    // characters. Counting characters instead of bytes would let the record's name grow too long.
    const QString longestAccented = QString((NAME_MAX - 5) / 2, u'\u00e9') + "x.jpg";
    QTest::newRow("longest name, two bytes a character")
        << longestAccented << QFile::encodeName(longestAccented).toPercentEncoding();
}

void LinuxPlatformTest::recordsEachTrashedFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, encodedName);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString trash = work.filePath("data/Trash");
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath("data")));
    // The temporary folder's own name needs no percent-encoding.
    const QString folder = QDir(work.path()).canonicalPath();
    // The same name from two folders makes the second move collide with the first, and both
    // pictures have to survive under names of their own.
    const QString first = folder + "/one/" + name;
    const QString second = folder + "/two/" + name;
    writeFile(first, "first picture");
    writeFile(second, "second picture");

    // Nine hours east of UTC, so that a date in UTC is caught wherever the test runs.
    const QByteArray zone = qgetenv("TZ");
    // An unset TZ and an empty one mean different things, so which it was is remembered. The guard
    // restores it even when a failed check returns early.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const auto restoreZone = qScopeGuard([&] { hadZone ? qputenv("TZ", zone) : qunsetenv("TZ"); });
    // The sign in a POSIX TZ value counts westward, so -9 means UTC plus nine hours.
    qputenv("TZ", "XST-9");
    // Records hold whole seconds: a move at 12:00:00.7 is written as 12:00:00, which lies before a
    // start time of 12:00:00.6. The extra second keeps such a date inside the window.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(m_platform.moveToTrash(first));
    QVERIFY(m_platform.moveToTrash(second));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(second));
    // The name in the trash is looked up through the recorded path, since a collision or an
    // overlong name leaves its choice to the code under test.
    const QString firstName = trashedAs(trash, QFile::encodeName(folder) + "/one/" + encodedName);
    const QString secondName = trashedAs(trash, QFile::encodeName(folder) + "/two/" + encodedName);
    QVERIFY(!firstName.isEmpty());
    QVERIFY(!secondName.isEmpty());
    QVERIFY(firstName != secondName);
    QCOMPARE(contents(trash + "/files/" + firstName), "first picture");
    QCOMPARE(contents(trash + "/files/" + secondName), "second picture");
    // Where the record's name fits, the first file must keep its own name. Otherwise, what stands
    // before ".jpg" must be a beginning of the original; a two-byte letter cut in half would
    // decode to some other character and fail that test.
    if (QFile::encodeName(name + ".trashinfo").size() <= NAME_MAX) {
        QCOMPARE(firstName, name);
    } else {
        // Shortened before its extension, and between characters, never inside one.
        QVERIFY2(firstName.endsWith(".jpg") && name.startsWith(firstName.chopped(4)), qPrintable(firstName));
    }

    const QString info = trash + "/info/" + firstName + ".trashinfo";
    QVERIFY(contents(info).startsWith("[Trash Info]\n"));
    const QByteArray deleted = infoValue(info, "DeletionDate");
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(deleted).hasMatch(),
             deleted);
    // The date has no zone, so it is read as local time, with the test's TZ still in force. A date
    // written in UTC would be nine hours early and miss the window.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(deleted), Qt::ISODate);
    QVERIFY2(when >= before && when <= after, deleted); // local time, as the trash wants it
}

void LinuxPlatformTest::neverReplacesWhatIsInTheTrash()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString trash = work.filePath("data/Trash");
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath("data")));
    // Left behind by some other program: a file without its record, a record without its file.
    writeFile(trash + "/files/a.jpg", "someone else's a");
    writeFile(trash + "/info/b.jpg.trashinfo", "[Trash Info]\nPath=/elsewhere/b.jpg\n");
    const QString folder = QDir(work.path()).canonicalPath();
    writeFile(folder + "/a.jpg", "a");
    writeFile(folder + "/b.jpg", "b");

    // A plain rename replaces an existing target without a word, so a free name has to be secured
    // before the file is moved.
    QVERIFY(m_platform.moveToTrash(folder + "/a.jpg"));
    QVERIFY(m_platform.moveToTrash(folder + "/b.jpg"));

    QCOMPARE(contents(trash + "/files/a.jpg"), "someone else's a");
    QCOMPARE(infoValue(trash + "/info/b.jpg.trashinfo", "Path"), "/elsewhere/b.jpg");
    // Searching by path passes over the old b.jpg record, which names /elsewhere, and finds the
    // one written by this move. An empty name would mean that no record was made.
    const QString a = trashedAs(trash, QFile::encodeName(folder + "/a.jpg"));
    const QString b = trashedAs(trash, QFile::encodeName(folder + "/b.jpg"));
    QVERIFY(a != "a.jpg" && !a.isEmpty());
    QVERIFY(b != "b.jpg" && !b.isEmpty());
    QCOMPARE(contents(trash + "/files/" + a), "a");
    QCOMPARE(contents(trash + "/files/" + b), "b");
}

void LinuxPlatformTest::keepsWhatCannotBeTrashed_data()
{
    QTest::addColumn<int>("breakage");

    QTest::newRow("the trash is a file") << int(trashIsAFile);
    QTest::newRow("its files folder is a file") << int(filesIsAFile);
    QTest::newRow("its info folder is a file") << int(infoIsAFile);
    QTest::newRow("the file cannot be renamed") << int(fileCannotBeRenamed);
}

void LinuxPlatformTest::keepsWhatCannotBeTrashed()
{
    QFETCH(int, breakage);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString trash = work.filePath("data/Trash");
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath("data")));
    // The picture gets a folder of its own: for anyone but root, pinning takes write access from
    // that folder, and the trash beside it must still be possible to create.
    const QString picture = work.filePath("pictures/kept.jpg");
    writeFile(picture, "picture");
    if (breakage == trashIsAFile)
        writeFile(trash, "not a folder");
    if (breakage == filesIsAFile)
        writeFile(trash + "/files", "not a folder");
    if (breakage == infoIsAFile)
        writeFile(trash + "/info", "not a folder");
    if (breakage == fileCannotBeRenamed && !pin(picture, true))
        QSKIP("this system cannot keep a file from being renamed");

    const bool moved = m_platform.moveToTrash(picture);
    // Unpinned before the checks, because a failed one returns at once and a pinned file would
    // keep the temporary folder from being removed.
    if (breakage == fileCannotBeRenamed)
        QVERIFY(pin(picture, false));

    QVERIFY(!moved);
    QCOMPARE(contents(picture), "picture");
    // Nothing half done stays behind: no record of a file that never came.
    QCOMPARE(QDir(trash + "/info").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void LinuxPlatformTest::findsTheTopOfAVolume_data()
{
    QTest::addColumn<QString>("base");

    QTest::newRow("temporary folder") << QDir::tempPath();
    // Its own volume on most systems, mounted below another one.
    QTest::newRow("shared memory") << "/dev/shm";
}

void LinuxPlatformTest::findsTheTopOfAVolume()
{
    QFETCH(QString, base);
    // The shared memory folder is not there or not writable on some systems, so its row is skipped
    // rather than failed.
    if (!QFileInfo(base).isDir() || !QFileInfo(base).isWritable())
        QSKIP("no such folder to write to here");
    QTemporaryDir work(base + "/volume-XXXXXX");
    QVERIFY(work.isValid());
    // Symlinks are resolved first, since the top is compared with this path as text.
    const QString deep = QDir(work.path()).canonicalPath() + "/a/b";
    QVERIFY(QDir().mkpath(deep));

    const QString top = trash::volumeTop(deep);
    const auto device = [](const QString &path) {
        const std::optional<struct stat> st = linkStatus(path);
        return st ? st->st_dev : dev_t(-1);
    };
    // The added separator keeps /dev/shm from passing as a folder above /dev/shmem. The root is
    // tested apart because adding one to it would give "//".
    QVERIFY2(top == "/" || deep.startsWith(top + '/'), qPrintable(top));
    QCOMPARE(device(top), device(deep));
    // The top shares its device with the deep folder while its parent is on another. The root has
    // no parent to compare with.
    if (top != "/")
        QVERIFY2(device(QFileInfo(top).path()) != device(top), qPrintable(top));
}

void LinuxPlatformTest::usesOnlyTheUsersOwnVolumeTrash_data()
{
    QTest::addColumn<int>("shared");    // top/.Trash
    QTest::addColumn<int>("sharedOwn"); // top/.Trash/UID
    QTest::addColumn<int>("own");       // top/.Trash-UID
    QTest::addColumn<QString>("used");

    // Numbers are octal permission bits for a real folder. The last column is the folder to be
    // picked, with UID standing for the user's number, or empty when none may be used.
    QTest::newRow(".Trash-UID") << int(absent) << int(absent) << 0700 << ".Trash-UID";
    QTest::newRow(".Trash-UID readable by all") << int(absent) << int(absent) << 0755 << ".Trash-UID";
    QTest::newRow(".Trash-UID missing: made") << int(absent) << int(absent) << int(absent) << ".Trash-UID";
    QTest::newRow(".Trash-UID a symlink") << int(absent) << int(absent) << int(symlinked) << "";
    QTest::newRow(".Trash-UID writable by all") << int(absent) << int(absent) << 0777 << "";
    // The sticky bit makes a shared .Trash acceptable but does not help here: in the user's own
    // folder, write access for others rules it out either way.
    QTest::newRow(".Trash-UID writable by all, sticky") << int(absent) << int(absent) << 01777 << "";
    QTest::newRow(".Trash-UID writable by the group") << int(absent) << int(absent) << 0770 << "";
    QTest::newRow(".Trash-UID a file") << int(absent) << int(absent) << int(regularFile) << "";
    QTest::newRow(".Trash-UID another user's") << int(absent) << int(absent) << int(othersFolder) << "";
    // Both places are in order, and the one inside the shared .Trash comes first.
    QTest::newRow("sticky .Trash, UID in it") << 01777 << 0700 << 0700 << ".Trash/UID";
    QTest::newRow("sticky .Trash, UID missing: made") << 01777 << int(absent) << int(absent) << ".Trash/UID";
    // The UID folder in it is fine, but the shared folder above it is not, so the choice falls to
    // .Trash-UID, which is made.
    QTest::newRow(".Trash without the sticky bit") << 0777 << 0700 << int(absent) << ".Trash-UID";
    QTest::newRow(".Trash a symlink to a sticky folder")
        << int(symlinked) << int(absent) << int(absent) << ".Trash-UID";
    QTest::newRow(".Trash a file") << int(regularFile) << int(absent) << int(absent) << ".Trash-UID";
    QTest::newRow(".Trash/UID a symlink") << 01777 << int(symlinked) << int(absent) << ".Trash-UID";
    QTest::newRow(".Trash/UID writable by all") << 01777 << 0777 << int(absent) << ".Trash-UID";
    QTest::newRow(".Trash/UID another user's") << 01777 << int(othersFolder) << int(absent) << ".Trash-UID";
    QTest::newRow("neither is the user's own") << 0777 << 0700 << 0777 << "";
}

void LinuxPlatformTest::usesOnlyTheUsersOwnVolumeTrash()
{
    QFETCH(int, shared);
    QFETCH(int, sharedOwn);
    QFETCH(int, own);
    QFETCH(QString, used);

    if ((sharedOwn == othersFolder || own == othersFolder) && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    const QString uid = QString::number(::geteuid());
    QTemporaryDir volume;
    QTemporaryDir elsewhere;
    QVERIFY(volume.isValid() && elsewhere.isValid());
    const QString top = QDir(volume.path()).canonicalPath();
    // What a symlink leads to would do as a trash on its own: only the symlink itself is wrong.
    const QString sharedDecoy = elsewhere.filePath("shared");
    const QString ownDecoy = elsewhere.filePath("own");
    // The decoys get the very modes a real trash would need, so a link to one can be refused for
    // nothing but being a link.
    lay(elsewhere.path(), "shared", 01777, {});
    lay(elsewhere.path(), "own", 0700, {});
    lay(top, ".Trash", shared, sharedDecoy);
    // Only a real .Trash can hold a UID folder. Through a symlink it would land in the decoy,
    // which must stay empty for the check below.
    if (shared >= 0)
        lay(top, ".Trash/" + uid, sharedOwn, ownDecoy);
    lay(top, ".Trash-" + uid, own, ownDecoy);
    if (QTest::currentTestFailed())
        return;

    const std::optional<trash::TrashFolder> picked = trash::volumeTrash(top);

    // A refused link must not have been followed even for a moment: a folder made through it would
    // be left in the decoy.
    QCOMPARE(QDir(sharedDecoy).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), true);
    QCOMPARE(QDir(ownDecoy).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), true);
    if (used.isEmpty()) {
        QVERIFY2(!picked, qPrintable(picked ? picked->path : QString()));
        return;
    }
    QVERIFY(picked);
    const QString expected = top + '/' + QString(used).replace("UID", uid);
    QCOMPARE(picked->path, expected);
    // The folder held open is the one named.
    struct stat held
    {
    };
    // The open descriptor and the path are looked up separately; the same inode number shows that
    // both lead to the same folder.
    QCOMPARE(::fstat(picked->folder.fd(), &held), 0);
    const std::optional<struct stat> named = linkStatus(expected);
    QVERIFY(named);
    QCOMPARE(held.st_ino, named->st_ino);
    // Only a folder that was absent before has to come out as 0700. One that existed keeps its
    // mode, as in the row with 0755.
    const bool made = used.startsWith(".Trash/") ? sharedOwn == absent : own == absent;
    if (made)
        QCOMPARE(named->st_mode & 07777, mode_t(0700));
}

void LinuxPlatformTest::movesIntoTheUsersOwnVolumeTrash()
{
    const QString uid = QString::number(::geteuid());
    QTemporaryDir volume;
    QVERIFY(volume.isValid());
    const QString top = QDir(volume.path()).canonicalPath();
    const QString picture = top + "/sub folder/pic \u00e9.jpg";
    writeFile(picture, "picture");

    QVERIFY(trash::moveToVolumeTrash(picture, top));

    QVERIFY(!QFileInfo::exists(picture));
    const QString trash = top + "/.Trash-" + uid;
    // The stored file keeps its plain name; percent-encoding is used only for the path inside the
    // record.
    QCOMPARE(contents(trash + "/files/pic \u00e9.jpg"), "picture");
    // Below the volume's top, so the record holds wherever the volume is mounted.
    QCOMPARE(infoValue(trash + "/info/pic \u00e9.jpg.trashinfo", "Path"), "sub%20folder/pic%20%C3%A9.jpg");

    // Another user made the name first, as a symlink to a folder of theirs: the picture stays.
    QTemporaryDir shared;
    QTemporaryDir theirs;
    QVERIFY(shared.isValid() && theirs.isValid());
    const QString sharedTop = QDir(shared.path()).canonicalPath();
    // The link takes the very name the trash would get, so it can be neither used nor made anew,
    // and the move has to give up.
    QVERIFY(QFile::link(theirs.path(), sharedTop + "/.Trash-" + uid));
    const QString kept = sharedTop + "/kept.jpg";
    writeFile(kept, "picture");

    QVERIFY(!trash::moveToVolumeTrash(kept, sharedTop));

    QCOMPARE(contents(kept), "picture");
    // Nothing may have been written through the link, not even empty trash folders.
    QVERIFY(QDir(theirs.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Starts without a graphical application object, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(LinuxPlatformTest)
#include "tst_linuxplatform.moc"
