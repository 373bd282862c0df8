// Written files brought to the disk: which disk a folder is on, the whole-disk sync where the file system
// takes it, and the sync file by file that every other file system gets, with what fails named.
#include "platform/disksync.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace batchconv;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

} // namespace

class DiskSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void holdsTheDiskOfAFolder()
    {
        QTemporaryDir folder;
        const std::unique_ptr<disksync::DiskHandle> disk = disksync::DiskHandle::open(folder.path());
        QVERIFY(disk);
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(folder.path()).constData(), &status), 0);
        QCOMPARE(disk->device(), quint64(status.st_dev));
        writeFile(folder.filePath("a.jpg"), "picture");
        QCOMPARE(disksync::syncToDisk(*disk, {folder.filePath("a.jpg")}), QString());

        QVERIFY(!disksync::DiskHandle::open(folder.filePath("no such folder")));
        writeFile(folder.filePath("not a folder"), "file");
        QVERIFY(!disksync::DiskHandle::open(folder.filePath("not a folder")));
    }

    void syncsFileByFileAndNamesWhatFails()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        const QStringList files{folder.filePath("a.jpg"), folder.filePath("sub/b.jpg")};
        for (const QString &file : files)
            writeFile(file, "picture");
        QCOMPARE(disksync::syncEachFile(files), QString());

        // A destination gone before its sync: its source must not go, and the answer says which.
        const QString gone = folder.filePath("gone.jpg");
        const QString problem = disksync::syncEachFile({files.first(), gone});
        QVERIFY2(problem.startsWith(gone + ": "), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(DiskSyncTest)
#include "tst_disksync.moc"
