/*
 * Runs single ticks of the status watcher and checks what they decide: the caption, whether the
 * quality controls are enabled and with which note, and whether the window locks down. A test
 * fills WatcherInputs by hand, passes them with a DestinationLookup to watcher::watch() and
 * compares the WatcherView that comes back, so no window is needed. The caption tests depend on
 * real files beside the source, holiday.jpg, which init() writes into a new temporary folder
 * before each data row; files left from one row would otherwise answer the lookup of the next.
 */
#include "designtexts.h"
#include "platform/platform_linux.h"
#include "testsupport.h"
#include "watcher/destinationlookup.h"
#include "watcher/statuswatcher.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace batchconv;
using batchconv::test::writeFile;
using batchconv::watcher::WatcherInputs;
using batchconv::watcher::WatcherView;

namespace {

const QString &warning = test::destinationWarning;
constexpr int pngIndex = 10;

/** Creates files, and folders for names ending in "/", under root. */
void createEntries(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        // Names are appended as they stand, so root must end with a separator. With root ".../My
        // Pics/" the entry "../outside.png" lands one folder up, still inside the temporary
        // folder.
        if (entry.endsWith(u'/'))
            QVERIFY(QDir().mkpath(root + entry));
        else
            writeFile(root + entry, "picture");
    }
}

/** Every entry under root with its size and modification time, to show that nothing was touched. */
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden is needed because some rows create names such as ".trip.png", and Subdirectories
    // because the walk starts above "My Pics".
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QString("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // QDirIterator promises no order, so two walks over the same files are sure to compare equal
    // only once sorted.
    entries.sort();
    return entries;
}

} // namespace

class StatusWatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void destinationInCaption_data();
    void destinationInCaption();
    void destinationAppearsAndDisappears();
    void qualityFollowsFormat_data();
    void qualityFollowsFormat();
    void locksDownOnlyWithoutCommandLine_data();
    void locksDownOnlyWithoutCommandLine();

private:
    /** The inputs of a single-file window on holiday.jpg, the status line holding baseName. */
    WatcherInputs singleFile(const QString &baseName, const QString &extension, int formatIndex) const
    {
        // The braces fill the fields by position, so a change to their order in WatcherInputs has
        // to be followed here. Tests that need another job overwrite singleFile and
        // commandLineEmpty on the result.
        return {true, m_pics, QStringLiteral("holiday.jpg"), baseName, extension, formatIndex, false};
    }

    // Replaced by init(); dropping the old object removes its folder with what the row created.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pics; // the source folder, with its separator
    QString m_source;
    LinuxPlatform m_platform{{}};
};

void StatusWatcherTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Links in the temporary folder's path are resolved here once, so inputs, files and expected
    // captions share one spelling. The space in the folder's name goes through the lookups too.
    m_pics = QDir(m_dir->path()).canonicalPath() + "/My Pics/";
    m_source = m_pics + "holiday.jpg";
    writeFile(m_source, "picture");
}

void StatusWatcherTest::destinationInCaption_data()
{
    QTest::addColumn<QStringList>("entries"); // beside the source; a trailing "/" makes a folder
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("warned"); // the name the caption warns of; empty: the caption names the source
    const QString jpg = "jpg", png = "png", noWarning;

    QTest::newRow("destination is the source") << QStringList{} << "holiday" << jpg << "holiday.jpg";
    QTest::newRow("another format, none there") << QStringList{} << "holiday" << png << noWarning;
    QTest::newRow("another format, there") << QStringList{"holiday.png"} << "holiday" << png << "holiday.png";
    QTest::newRow("edited name, none there") << QStringList{} << "trip" << jpg << noWarning;
    QTest::newRow("only a folder of that name")
        << QStringList{"holiday.png/"} << "holiday" << png << noWarning;
    QTest::newRow("only a hidden file") << QStringList{".trip.png"} << ".trip" << png << noWarning;
    QTest::newRow("only a different case") << QStringList{"HOLIDAY.png"} << "holiday" << png << noWarning;
    // A pattern is warned of as typed, not by the file it matched: "hol*" with png finds
    // holiday-2.png, yet the caption ends in "hol*.png".
    QTest::newRow("star") << QStringList{"holiday-2.png"} << "hol*" << png << "hol*.png";
    QTest::newRow("question mark") << QStringList{"holidax.png"} << "holida?" << png << "holida?.png";
    QTest::newRow("star matching the source") << QStringList{} << "*" << jpg << "*.jpg";
    // Both names would fit "*ol*.png", but one is hidden and the other is a folder, so neither
    // counts as a destination.
    QTest::newRow("wildcard, only hidden files and folders")
        << QStringList{".hol.png", "hola.png/"} << "*ol*" << png << noWarning;
    QTest::newRow("wildcard, nothing with the format")
        << QStringList{"holiday-2.gif"} << "hol*" << png << noWarning;
    // Names a user may type that must neither reach outside the folder nor be cut short.
    QTest::newRow("separator, there")
        << QStringList{"sub/holiday.png"} << "sub/holiday" << png << "sub/holiday.png";
    QTest::newRow("separator, not there") << QStringList{"sub/"} << "sub/none" << png << noWarning;
    QTest::newRow("parent folder") << QStringList{"../outside.png"} << "../outside" << png
                                   << "../outside.png";
    QTest::newRow("folder itself") << QStringList{} << ".." << png << noWarning;
    // A NUL would cut the path short on its way to the file system, naming "holiday" instead.
    QTest::newRow("NUL") << QStringList{"holiday"} << QString("holiday") + QChar(0) + "x" << png << noWarning;
    // Linux file systems commonly stop at 255 bytes a name, so no such file can exist, and the
    // lookup has to answer that rather than fail.
    QTest::newRow("10,000 characters") << QStringList{} << QString(10000, u'a') << png << noWarning;
    // One "a" and 9999 stars: "ab.png" matches, with one star taking the "b" and the others
    // nothing. A matcher that retried each star on its own could run practically without end here.
    const QString longPattern = "a" + QString(9999, u'*');
    QTest::newRow("10,000 characters with a wildcard")
        << QStringList{"ab.png"} << longPattern << png << longPattern + ".png";
    QTest::newRow("empty") << QStringList{} << "" << png << noWarning;
}

void StatusWatcherTest::destinationInCaption()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, baseName);
    QFETCH(QString, extension);
    QFETCH(QString, warned);

    createEntries(m_pics, entries);
    // Taken after the row's entries exist and from the temporary root, so the comparison at the
    // end also covers a file placed above "My Pics".
    const QStringList before = snapshot(m_dir->path());
    watcher::DestinationLookup lookup(m_platform);
    const WatcherView view =
        watcher::watch(singleFile(baseName, extension, extension == "jpg" ? 0 : pngIndex), lookup);

    // An absent caption becomes "<unchanged>", which equals neither expected text, so it fails
    // with a readable message.
    QCOMPARE(view.caption.value_or("<unchanged>"), warned.isEmpty() ? m_source : warning + warned);
    QVERIFY(!view.lockDown);
    QCOMPARE(snapshot(m_dir->path()), before);
}

void StatusWatcherTest::destinationAppearsAndDisappears()
{
    // One lookup over several ticks, as the window keeps it: no answer outlives the file.
    watcher::DestinationLookup lookup(m_platform);
    // Captures the one lookup by reference, so a call stands for one tick and a remembered answer
    // would show up in the next.
    const auto caption = [&](const QString &baseName) {
        return watcher::watch(singleFile(baseName, "png", pngIndex), lookup).caption.value_or("<unchanged>");
    };
    QCOMPARE(caption("holiday"), m_source);
    QCOMPARE(caption("h*"), m_source);

    writeFile(m_pics + "holiday.png", "picture");
    QCOMPARE(caption("holiday"), warning + "holiday.png");
    QCOMPARE(caption("h*"), warning + "h*.png");
    QCOMPARE(caption("holiday2"), m_source);

    QVERIFY(QFile::remove(m_pics + "holiday.png"));
    QCOMPARE(caption("holiday"), m_source);
    QCOMPARE(caption("h*"), m_source);
}

void StatusWatcherTest::qualityFollowsFormat_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("quality");

    // Seven formats for both kinds of window give 14 rows; the expected quality differs by format
    // alone, so jpg, webp and jxl are true in both kinds.
    for (const auto &[name, kind] : std::initializer_list<std::pair<const char *, bool>>{
             {"single file", true}, {"list or nothing", false}}) {
        QTest::addRow("%s, jpg", name) << kind << 0 << "jpg" << true;
        QTest::addRow("%s, gif", name) << kind << 1 << "gif" << false;
        QTest::addRow("%s, png", name) << kind << pngIndex << "png" << false;
        QTest::addRow("%s, raw", name) << kind << 18 << "raw" << false;
        QTest::addRow("%s, webp", name) << kind << 19 << "webp" << true;
        QTest::addRow("%s, jxl", name) << kind << 21 << "jxl" << true;
        QTest::addRow("%s, no format", name) << kind << -1 << "" << false;
    }
}

void StatusWatcherTest::qualityFollowsFormat()
{
    QFETCH(bool, single);
    QFETCH(int, formatIndex);
    QFETCH(QString, extension);
    QFETCH(bool, quality);

    watcher::DestinationLookup lookup(m_platform);
    WatcherInputs inputs = singleFile("holiday", extension, formatIndex);
    inputs.singleFile = single;
    const WatcherView view = watcher::watch(inputs, lookup);

    QCOMPARE(view.qualityEnabled, quality);
    QCOMPARE(view.note, quality ? test::qualityNote : QString());
    // Only a single file has a destination to warn of; the other captions are left as they are.
    QCOMPARE(view.caption.has_value(), single);
    QVERIFY(!view.lockDown);
}

void StatusWatcherTest::locksDownOnlyWithoutCommandLine_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("commandLineEmpty");
    QTest::addColumn<bool>("lockDown");

    // The empty command line alone brings the lock-down: an argument that names nothing still
    // leaves the window usable.
    QTest::newRow("no command line") << false << true << true;
    QTest::newRow("argument naming nothing, or a list") << false << false << false;
    QTest::newRow("single file") << true << false << false;
}

void StatusWatcherTest::locksDownOnlyWithoutCommandLine()
{
    QFETCH(bool, single);
    QFETCH(bool, commandLineEmpty);
    QFETCH(bool, lockDown);

    watcher::DestinationLookup lookup(m_platform);
    WatcherInputs inputs = singleFile("holiday", "jpg", 0);
    inputs.singleFile = single;
    inputs.commandLineEmpty = commandLineEmpty;
    const WatcherView view = watcher::watch(inputs, lookup);

    QCOMPARE(view.lockDown, lockDown);
    if (lockDown)
        QCOMPARE(view.caption.value_or("<unchanged>"), test::emptyCommandLine);
    // The quality controls follow the format whatever the job.
    QVERIFY(view.qualityEnabled);
}

QTEST_MAIN(StatusWatcherTest)
#include "tst_statuswatcher.moc"
