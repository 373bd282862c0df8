#include "platform/platform_linux.h"
#include "testsupport.h"
#include "watcher/destinationlookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>

using batchconv::test::writeFile;
using batchconv::watcher::DestinationLookup;
namespace fs = std::filesystem;

class DestinationLookupTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsWildcardAnswerOnlyWhileFolderUnchanged_data();
    void keepsWildcardAnswerOnlyWhileFolderUnchanged();
};

void DestinationLookupTest::keepsWildcardAnswerOnlyWhileFolderUnchanged_data()
{
    QTest::addColumn<bool>("folderSettled"); // unchanged for an hour, or changed a moment ago
    QTest::addColumn<QString>("name");       // the base name looked up, with ".png"
    QTest::addColumn<QString>("afterQuietChange");

    // A file appears but the folder's time reads as before, as within one tick of a coarse clock.
    // Only a settled folder's wildcard answer is kept, so only it misses the new file.
    QTest::newRow("wildcard, settled folder") << true << "h*"
                                              << "";
    QTest::newRow("wildcard, folder just changed") << false << "h*"
                                                   << "hx.png";
    QTest::newRow("plain name, settled folder") << true << "hx"
                                                << "hx.png";
}

void DestinationLookupTest::keepsWildcardAnswerOnlyWhileFolderUnchanged()
{
    QFETCH(bool, folderSettled);
    QFETCH(QString, name);
    QFETCH(QString, afterQuietChange);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/pics/";
    writeFile(folder + "holiday.jpg", "picture");
    const fs::path nativeFolder = QFile::encodeName(folder).toStdString();
    if (folderSettled)
        fs::last_write_time(nativeFolder, fs::last_write_time(nativeFolder) - std::chrono::hours(1));

    batchconv::LinuxPlatform platform({});
    DestinationLookup lookup(platform);
    const QString pattern = folder + name + ".png";
    QCOMPARE(lookup.find(pattern), QString());

    const fs::file_time_type stamp = fs::last_write_time(nativeFolder);
    writeFile(folder + "hx.png", "picture");
    fs::last_write_time(nativeFolder, stamp);
    QCOMPARE(lookup.find(pattern), afterQuietChange);
    // Another pattern is looked up afresh.
    QCOMPARE(lookup.find(folder + "hx*.png"), QStringLiteral("hx.png"));

    // Any change that moves the folder's time is seen at once.
    QVERIFY(QFile::remove(folder + "hx.png"));
    QCOMPARE(lookup.find(pattern), QString());
    writeFile(folder + "hy.png", "picture");
    QCOMPARE(lookup.find(folder + "h*.png"), QStringLiteral("hy.png"));
}

QTEST_APPLESS_MAIN(DestinationLookupTest)
#include "tst_destinationlookup.moc"
