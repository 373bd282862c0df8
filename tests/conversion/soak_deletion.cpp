// A soak of Delete After, run by .ci/run on its own (it mounts a small file system, so it wants root): a list
// of 500 pictures converted to jpg and deleted for good by served converters, while a second thread replaces,
// grows and deletes sources at random and a third fills the disk and frees it again. Afterwards every version
// of every picture that the chaos did not destroy itself must still be somewhere: at its path, or in a
// destination that decodes to it. Every entry ends as one report line, and the counts add up.
#include "conversion/runengine.h"
#include "convertertestbed.h"
#include "runrecorder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

using namespace batchconv;
using namespace batchconv::conversion;

namespace {

constexpr int pictures = 500;
constexpr int width = 96;
constexpr int height = 72;

/** Well apart from each other, so that a JPEG of one is never taken for another. */
const QList<QColor> versionColours{Qt::red,      Qt::green,    Qt::blue,        Qt::cyan,      Qt::magenta,
                                   Qt::yellow,   Qt::black,    Qt::white,       Qt::darkRed,   Qt::darkGreen,
                                   Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow};

/** A picture of one colour under noise, so that its PNG is not trivially small. */
QByteArray pictureBytes(const QColor &colour, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = int(noise.bounded(13)) - 6;
            image.setPixel(x, y,
                           qRgb(qBound(0, colour.red() + n, 255), qBound(0, colour.green() + n, 255),
                                qBound(0, colour.blue() + n, 255)));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/** The index of the version colour a decoded picture shows, or -1 when it shows none of them. */
int versionShown(const QImage &image)
{
    if (image.isNull())
        return -1;
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel), g += qGreen(pixel), b += qBlue(pixel);
        }
    const qint64 count = qint64(image.width()) * image.height();
    for (int v = 0; v < versionColours.size(); ++v) {
        const QColor &c = versionColours.at(v);
        if (qAbs(r / count - c.red()) <= 12 && qAbs(g / count - c.green()) <= 12 &&
            qAbs(b / count - c.blue()) <= 12)
            return v;
    }
    return -1;
}

/** One version of a picture: its colour, and whether the chaos itself destroyed it. */
struct Version
{
    int colour;
    bool destroyed = false;
};

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + ".chaos";
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // On a full disk the new version is never made, and the old one stays.
    if (!written || file.error() != QFileDevice::NoError || file.size() != bytes.size()) {
        QFile::remove(temporary);
        return false;
    }
    return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace

class DeletionSoak : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureIsAccountedFor();
};

void DeletionSoak::everyPictureIsAccountedFor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString volume = dir.filePath("volume");
    QVERIFY(QDir().mkpath(volume));
    // A small disk of its own that fills up; without the right to mount one, the run goes on without it.
    const bool mounted = ::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=12m") == 0;
    if (!mounted)
        qWarning("cannot mount a small file system (%s): the disk never fills", std::strerror(errno));
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH);
    });

    // versions[i]: the versions source i has had, oldest first.
    QList<QList<Version>> versions(pictures);
    std::mutex history;
    QStringList sources;
    for (int i = 0; i < pictures; ++i) {
        const QString path = volume + QStringLiteral("/p%1.png").arg(i, 3, 10, QChar('0'));
        const int colour = i % versionColours.size();
        QVERIFY(writeAtomically(path, pictureBytes(versionColours.at(colour), quint32(i))));
        versions[i] << Version{colour};
        sources << path;
    }
    qInfo("%d pictures, %lld bytes each", pictures, QFile(sources.constFirst()).size());

    std::atomic<bool> running{true};
    std::thread chaos([&] {
        QRandomGenerator random(20261217);
        while (running) {
            const int i = int(random.bounded(pictures));
            const int what = int(random.bounded(3));
            std::lock_guard lock(history);
            Version &current = versions[i].last();
            const bool exists = QFile::exists(sources[i]);
            if (what == 0) { // an editor saves a new version over it, or anew
                const int colour = (current.colour + 1 + int(random.bounded(versionColours.size() - 1))) %
                                   versionColours.size();
                if (writeAtomically(sources[i], pictureBytes(versionColours.at(colour), random.generate()))) {
                    current.destroyed = current.destroyed || exists;
                    versions[i] << Version{colour};
                }
            } else if (what == 1 && exists) { // something appends to it: the same pixels in another file
                QFile file(sources[i]);
                if (file.open(QIODevice::Append) && file.write(QByteArray(512, 'x')) > 0 && file.flush()) {
                    current.destroyed = true;
                    versions[i] << Version{current.colour};
                }
            } else if (what == 2 && QFile::remove(sources[i])) { // the user deletes it
                current.destroyed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4 + random.bounded(8)));
        }
    });
    std::thread filler([&] {
        QRandomGenerator random(17);
        const QString ballast = volume + "/.ballast";
        while (running) {
            QFile file(ballast);
            if (file.open(QIODevice::WriteOnly))
                while (running && file.write(QByteArray(256 * 1024, '\0')) > 0) {
                }
            file.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random.bounded(150)));
            QFile::remove(ballast);
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random.bounded(150)));
        }
        QFile::remove(ballast);
    });

    RunSettings settings;
    settings.extension = QStringLiteral("jpg");
    settings.quality = 90;
    settings.deleteMode = DeleteMode::ForGood;
    settings.overwrite = true;
    settings.converterPath = qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe";
    settings.converters = 2;
    QList<Job> jobs;
    for (const QString &source : sources)
        jobs << listEntryJob(source, settings);
    test::TestPlatform platform({});
    const test::RunRecord record = test::recordRun(platform, jobs, settings, {}, 600000);
    running = false;
    chaos.join();
    filler.join();

    QVERIFY(record.ended);
    QVERIFY(record.allJobsDone);
    QMap<QString, int> outcomes;
    for (const QString &result : record.results)
        outcomes[result.left(60)]++;
    qInfo() << "outcomes:" << outcomes;
    qInfo("report: %s", qPrintable(record.summary));
    // Every entry ends as one line, and the report's counts add up to the entries given.
    QVERIFY(!record.results.contains(QString()));
    const QStringList counts = record.summary.split(u';').constFirst().split(u',');
    int counted = 0;
    for (const QString &count : counts)
        counted += count.section(u' ', -1).toInt();
    QCOMPARE(counted, pictures);

    // No version the chaos did not destroy itself is lost.
    int lost = 0;
    for (int i = 0; i < pictures; ++i) {
        QSet<int> alive;
        alive << versionShown(QImage(sources[i]));
        alive << versionShown(QImage(QString(sources[i]).replace(".png", ".jpg")));
        for (const Version &version : std::as_const(versions[i])) {
            if (version.destroyed || alive.contains(version.colour))
                continue;
            ++lost;
            qWarning("p%03d: version of colour %d lost (%s)", i, version.colour,
                     qPrintable(record.results.at(i)));
        }
    }
    QCOMPARE(lost, 0);
    QCOMPARE(QDir(volume).entryList({".p*"}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(DeletionSoak)
#include "soak_deletion.moc"
