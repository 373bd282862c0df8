/*
 * Runs computeStartup on a TestPlatform, which is given the arguments and a program folder, and
 * compares the StartupState it returns with an expected one. The expected states come from small
 * builders that all start at designState() and change what one kind of job changes. The folders
 * and files are made once in initTestCase(), which Qt Test runs before the data functions that
 * build paths from them. Some tests change the current folder, which belongs to the whole process,
 * so they put it back before they compare.
 */
#include "designtexts.h"
#include "startup/startup.h"
#include "testplatform.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchconv;
using batchconv::startup::JobKind;
using batchconv::startup::StartupState;
using batchconv::test::TestPlatform;
using batchconv::test::writeFile;

// Lets a StartupState travel in a QVariant, which addColumn and QFETCH need for the expected
// state. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(batchconv::startup::StartupState)

namespace {

/** Compares field by field, so that a failure names the field. */
void compareStates(const StartupState &actual, const StartupState &expected)
{
    // Compared as int so that a failure prints both values. A failed QCOMPARE returns from this
    // helper only and not from the test that called it, so the tests call it as their last step.
    QCOMPARE(int(actual.kind), int(expected.kind));
    QCOMPARE(actual.caption, expected.caption);
    QCOMPARE(actual.statusText, expected.statusText);
    QCOMPARE(actual.statusEnabled, expected.statusEnabled);
    QCOMPARE(actual.entries, expected.entries);
    QCOMPARE(actual.fileListEnabled, expected.fileListEnabled);
    QCOMPARE(actual.formatEnabled, expected.formatEnabled);
    QCOMPARE(actual.qualityNote, expected.qualityNote);
    QCOMPARE(actual.qualityIndex, expected.qualityIndex);
    QCOMPARE(actual.iconPath, expected.iconPath);
    QCOMPARE(actual.longPath, expected.longPath);
    QCOMPARE(actual.source.folder, expected.source.folder);
    QCOMPARE(actual.source.fileName, expected.source.fileName);
    QCOMPARE(actual.source.baseName, expected.source.baseName);
    QCOMPARE(actual.leftOut, expected.leftOut);
    QVERIFY(actual == expected); // and any field added later
}

} // namespace

/** What start-up makes of the program's argument, the program folder and the settings file there. */
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decidesTheJob_data();
    void decidesTheJob();
    void takesEveryPathTheSystemTakes_data();
    void takesEveryPathTheSystemTakes();
    void presetsQualityFromSettings_data();
    void presetsQualityFromSettings();

private:
    /** What every start-up shares: the design's caption and enabled controls, quality 85, the icon path. */
    StartupState designState() const;
    // The state when the argument leads to no job: status, file list and format are switched off,
    // while the preset quality and the icon path stay.
    StartupState unusable(const QString &caption) const;
    StartupState list(const QStringList &entries, const QString &listPath,
                      const QList<startup::LeftOut> &leftOut = {}) const;
    // The folder must end with a separator, since the long path is put together by plain joining.
    StartupState singleFile(const QString &folder, const QString &fileName, const QString &baseName) const;

    // Canonical, as the system reports the current folder with links resolved. A temporary folder
    // reached through a link would otherwise not match the result for a relative path.
    QString m_root;
    QString m_program; // the program folder, without a settings file
    // This one and m_lists end with a separator, so a name can be added directly. m_program has
    // none, and its users add their own.
    QString m_pics;
    QString m_lists;
};

StartupState StartupTest::designState() const
{
    StartupState state;
    // The index counts from 0 and the quality from 1, so quality 85 is index 84.
    state.qualityIndex = 84;
    state.iconPath = m_program + "/batchconv.ico";
    return state;
}

StartupState StartupTest::unusable(const QString &caption) const
{
    StartupState state = designState();
    state.caption = caption;
    state.statusText = test::needFile;
    state.statusEnabled = false;
    state.fileListEnabled = false;
    state.formatEnabled = false;
    return state;
}

StartupState StartupTest::list(const QStringList &entries, const QString &listPath,
                               const QList<startup::LeftOut> &leftOut) const
{
    StartupState state = designState();
    state.kind = JobKind::List;
    state.caption = test::batchCaption;
    // The count shows in the caption only when something was left out: two such lines add " (2
    // left out: see the report)". The status text below keeps the plain caption.
    if (!leftOut.isEmpty())
        state.caption += QStringLiteral(" (%1 left out: see the report)").arg(leftOut.size());
    state.leftOut = leftOut;
    state.statusText = test::batchCaption;
    state.statusEnabled = false;
    state.qualityNote = test::qualityNote;
    state.entries = entries;
    // The long path of a list job is the list file itself, not one of its pictures.
    state.longPath = listPath;
    return state;
}

StartupState StartupTest::singleFile(const QString &folder, const QString &fileName,
                                     const QString &baseName) const
{
    StartupState state = designState();
    state.kind = JobKind::SingleFile;
    state.caption = folder;
    state.statusText = baseName;
    state.longPath = folder + fileName;
    // Base name first and folder last, the reverse of the parameters. All three are strings, so a
    // swap would compile and only show in the comparison.
    state.source = {baseName, fileName, folder};
    return state;
}

void StartupTest::initTestCase()
{
    // Static, because the folder is deleted when its object goes. A plain local would take the
    // whole tree away before the first test.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_root = QDir(dir.path()).canonicalPath();
    m_program = m_root + "/program";
    m_pics = m_root + "/My Pics/";
    m_lists = m_root + "/lists/";
    QVERIFY(QDir().mkpath(m_program));
    for (int i = 1; i <= 7; ++i)
        writeFile(m_pics + QString("pic %1.jpg").arg(i), "picture");
    writeFile(m_pics + "trip.day1.png", "picture");
    // A folder with the name of a list file, to show that the name alone does not make a list job.
    QVERIFY(QDir().mkpath(m_pics + "cmd9.tmp"));
    QVERIFY(QDir().mkpath(m_pics + "folder.d"));
    // Opening this to read would wait for a writer, so start-up must settle the matter without
    // doing so.
    QCOMPARE(::mkfifo(QFile::encodeName(m_pics + "pipe.jpg").constData(), 0600), 0);
}

void StartupTest::decidesTheJob_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Has to stay empty in rows that name a picture, since the test writes these lines to the
    // first argument and would overwrite the picture.
    QTest::addColumn<QStringList>("listLines"); // written to the list file the argument names, if any
    QTest::addColumn<bool>("otherCopy");
    QTest::addColumn<StartupState>("expected");

    QTest::newRow("no argument") << QStringList{} << QStringList{} << false << unusable(test::programCaption);
    QTest::newRow("missing file") << QStringList{m_pics + "none.jpg"} << QStringList{} << false
                                  << unusable(test::programCaption);
    // The quotes are taken as part of the name, and no file is called that.
    QTest::newRow("quoted path") << QStringList{'"' + m_pics + "pic 1.jpg\""} << QStringList{} << false
                                 << unusable(test::programCaption);
    // The star is not expanded, although several pictures would match it.
    QTest::newRow("wildcards") << QStringList{m_pics + "*.jpg"} << QStringList{} << false
                               << unusable(test::programCaption);
    // The mark of another copy stays only where nothing later sets the caption.
    QTest::newRow("another copy, missing file") << QStringList{m_pics + "none.jpg"} << QStringList{} << true
                                                << unusable("[] " + test::programCaption);

    const QStringList three{m_pics + "pic 1.jpg", m_pics + "pic 2.jpg", m_pics + "trip.day1.png"};
    QStringList seven;
    for (int i = 1; i <= 7; ++i)
        seven << m_pics + QString("pic %1.jpg").arg(i);
    QTest::newRow("list of three") << QStringList{m_lists + "cmd1.tmp"} << three << false
                                   << list(three, m_lists + "cmd1.tmp");
    // The name is matched without regard to case, but the path in the state keeps its capitals.
    QTest::newRow("list of seven, upper-case list name")
        << QStringList{m_lists + "CMD1A2B.TMP"} << seven << false << list(seven, m_lists + "CMD1A2B.TMP");
    // A list with no usable line is still a list job, with no entries, and not the state of a
    // missing file. The empty line is not reported, so the caption counts two and not three.
    QTest::newRow("list, nothing usable")
        << QStringList{m_lists + "cmd.tmp"} << QStringList{"", m_pics + "none.jpg", m_pics + "folder.d"}
        << false
        << list({}, m_lists + "cmd.tmp",
                {{m_pics + "none.jpg", "left out: no such file"},
                 {m_pics + "folder.d", "left out: a folder, not a picture"}});
    // The usable line comes through from between the bad ones. The folder is reported just as the
    // list names it, with its trailing separator.
    QTest::newRow("list, some usable") << QStringList{m_lists + "cmd2.tmp"}
                                       << QStringList{m_pics + "none.jpg", three[0], "", m_pics} << false
                                       << list({three[0]}, m_lists + "cmd2.tmp",
                                               {{m_pics + "none.jpg", "left out: no such file"},
                                                {m_pics, "left out: a folder, not a picture"}});
    QTest::newRow("another copy, list")
        << QStringList{m_lists + "cmd3.tmp"} << three << true << list(three, m_lists + "cmd3.tmp");

    QTest::newRow("picture") << QStringList{m_pics + "pic 1.jpg"} << QStringList{} << false
                             << singleFile(m_pics, "pic 1.jpg", "pic 1");
    // The arguments are joined with one space before the lookup: "pic" and "1.jpg" give "pic
    // 1.jpg".
    QTest::newRow("picture in two arguments") << QStringList{m_pics + "pic", "1.jpg"} << QStringList{}
                                              << false << singleFile(m_pics, "pic 1.jpg", "pic 1");
    // Only what follows the last dot is cut off for the base name.
    QTest::newRow("several dots") << QStringList{m_pics + "trip.day1.png"} << QStringList{} << false
                                  << singleFile(m_pics, "trip.day1.png", "trip.day1");
    // The ".." is resolved first, so the folder shown is the one that really holds the picture.
    QTest::newRow("unclean path") << QStringList{m_pics + "folder.d/../pic 2.jpg"} << QStringList{} << false
                                  << singleFile(m_pics, "pic 2.jpg", "pic 2");
    // Works because decidesTheJob() makes m_pics the current folder before it calls start-up.
    QTest::newRow("relative") << QStringList{"pic 3.jpg"} << QStringList{} << false
                              << singleFile(m_pics, "pic 3.jpg", "pic 3");
    // A folder is treated like a file here: its name is split at the dot, and "folder" becomes the
    // base name.
    QTest::newRow("folder") << QStringList{m_pics + "folder.d"} << QStringList{} << false
                            << singleFile(m_pics, "folder.d", "folder");
    // Everything up to the last separator is the folder, so nothing remains for the file name and
    // the base name.
    QTest::newRow("folder with trailing separator") << QStringList{m_pics + "folder.d/"} << QStringList{}
                                                    << false << singleFile(m_pics + "folder.d/", "", "");
    QTest::newRow("list name that is a folder") << QStringList{m_pics + "cmd9.tmp"} << QStringList{} << false
                                                << singleFile(m_pics, "cmd9.tmp", "cmd9");
    QTest::newRow("fifo") << QStringList{m_pics + "pipe.jpg"} << QStringList{} << false
                          << singleFile(m_pics, "pipe.jpg", "pipe");
    QTest::newRow("device") << QStringList{"/dev/null"} << QStringList{} << false
                            << singleFile("/dev/", "null", "null");
    QTest::newRow("another copy, picture") << QStringList{m_pics + "pic 1.jpg"} << QStringList{} << true
                                           << singleFile(m_pics, "pic 1.jpg", "pic 1");
}

void StartupTest::decidesTheJob()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, listLines);
    QFETCH(bool, otherCopy);
    QFETCH(StartupState, expected);

    // Joined with CR LF, and the last line gets its line end too. Rows without lines skip this, so
    // a missing file stays missing.
    if (!listLines.isEmpty())
        writeFile(arguments.first(), listLines.join("\r\n").toUtf8() + "\r\n");
    TestPlatform platform(arguments, m_program);
    platform.otherCopy = otherCopy;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_pics));
    const StartupState state = startup::computeStartup(platform);
    // Put back before the comparison, so that a failed one does not leave later tests in the wrong
    // folder.
    QVERIFY(QDir::setCurrent(previous));

    compareStates(state, expected);
}

void StartupTest::takesEveryPathTheSystemTakes_data()
{
    QTest::addColumn<int>("folders"); // of 200 bytes each, one inside the other
    QTest::addColumn<bool>("usable");

    QTest::newRow("over 509 bytes") << 4 << true;
    // Each level adds 201 bytes, the name and a separator. Nineteen make 3819, which leaves room
    // for the root and the file name below the 4096 bytes Linux takes. Twenty-one make 4221 and
    // are past it wherever the root lies.
    QTest::newRow("just under what the system takes whole") << 19 << true;
    // Reached through the current folder, yet no absolute path names it: no job can be made of it.
    QTest::newRow("longer than any absolute path") << 21 << false;
}

void StartupTest::takesEveryPathTheSystemTakes()
{
    QFETCH(int, folders);
    QFETCH(bool, usable);

    // Built one step at a time from the current folder: past the system's limit no path reaches it whole.
    const QString previous = QDir::currentPath();
    // Below the 255 bytes that common file systems allow for one name, so only the depth is put to
    // the test.
    const QString name(200, u'd');
    QString folder = m_root;
    QVERIFY(QDir::setCurrent(m_root));
    for (int i = 0; i < folders; ++i) {
        // A level that is already there is accepted, as a run that broke off can leave some of
        // them under the shared root.
        QVERIFY(::mkdir(QFile::encodeName(name).constData(), 0700) == 0 || errno == EEXIST);
        QVERIFY(QDir::setCurrent(name));
        // Kept as text for the expected result only. The system is given one name at a time.
        folder += u'/' + name;
    }
    writeFile("deep.jpg", "picture");
    TestPlatform platform({"deep.jpg"}, m_program);
    // Must run while the deepest folder is still the current one, because the argument is a bare
    // file name.
    const StartupState state = startup::computeStartup(platform);
    // Taken down the way it was built: a tree this deep cannot be removed by its whole paths.
    QFile::remove("deep.jpg");
    for (int i = 0; i < folders; ++i) {
        // One step up first, since rmdir takes the name as seen from the parent. It removes only
        // empty folders, which is why the picture had to go before.
        QVERIFY(QDir::setCurrent(".."));
        QCOMPARE(::rmdir(QFile::encodeName(name).constData()), 0);
    }
    QVERIFY(QDir::setCurrent(previous));

    if (usable)
        compareStates(state, singleFile(folder + u'/', "deep.jpg", "deep"));
    else
        compareStates(state, unusable(test::programCaption));
}

void StartupTest::presetsQualityFromSettings_data()
{
    // Null and empty differ here: an empty array would still write a settings file, though one
    // without content.
    QTest::addColumn<QByteArray>("settings"); // null: no settings file
    QTest::addColumn<int>("index");

    QTest::newRow("saved 75") << QByteArray("[JPEG]\r\nSave Quality=75\r\n") << 74;
    // A saved 0 selects the last index, 99, where taking one off would give -1. The key is found
    // without a section line above it.
    QTest::newRow("saved 0") << QByteArray("Save Quality=0\r\n") << 99;
    // The part after the comma is dropped: 5 gives index 4.
    QTest::newRow("saved 5,5") << QByteArray("Save Quality=5,5\r\n") << 4;
    // Nothing preset: quality 85, never the design's empty list that would send quality 1.
    QTest::newRow("no number") << QByteArray("Save Quality=75x\r\n") << 84;
    QTest::newRow("no quality saved") << QByteArray("[JPEG]\n") << 84;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\x00\xFF", 10) << 84;
    QTest::newRow("no settings file") << QByteArray() << 84;
}

void StartupTest::presetsQualityFromSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, index);

    // A folder of its own for each row, so that the settings of one row cannot reach the row that
    // has no file.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    if (!settings.isNull())
        writeFile(program.filePath("I_view32.ini"), settings);
    TestPlatform platform({m_pics + "pic 1.jpg"}, program.path());

    QCOMPARE(startup::computeStartup(platform).qualityIndex, index);
}

// Makes a GUI application object if the test is linked with Qt Gui or Widgets. Without a display
// it then needs a platform plugin such as offscreen.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
