// A long stream of jobs through one converter that stays up: nothing a job held may stay for the next. A
// suite of its own, as it takes minutes on a busy machine.
#include "conversion/servedconverter.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace batchconv::conversion;

namespace {

qint64 residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    return -1;
}

qsizetype openDescriptors(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size();
}

} // namespace

class ServedStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void longStreamStaysFlat();

private:
    QTemporaryDir m_dir;
};

void ServedStreamTest::longStreamStaysFlat()
{
    // Nothing a job held may stay for the next: after 10,000 jobs the converter holds what it held after 500.
    constexpr int jobs = 10000;
    constexpr int settled = 500;
    QVERIFY(m_dir.isValid());
    QImage tiny(16, 12, QImage::Format_RGB32);
    tiny.fill(Qt::darkMagenta);
    QVERIFY(tiny.save(m_dir.filePath("tiny.jpg")));
    QFile::copy(m_dir.filePath("tiny.jpg"), m_dir.filePath("damaged.jpg"));
    {
        QFile damaged(m_dir.filePath("damaged.jpg"));
        QVERIFY(damaged.resize(damaged.size() - 40));
    }
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in its quarantine, which would look like growth: the converter
    // built with it reuses what it frees at once instead.
    qputenv("ASAN_OPTIONS",
            qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
#endif
    ServedConverter converter(qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe", ServedLimits{});
    RunOutcome last;
    int endedJobs = 0;
    QEventLoop loop;
    connect(&converter, &ServedConverter::jobEnded, this, [&](const RunOutcome &outcome) {
        last = outcome;
        ++endedJobs;
        loop.quit();
    });
    qint64 settledKiB = 0;
    qsizetype settledDescriptors = 0;
    pid_t pid = 0;
    for (int i = 1; i <= jobs; ++i) {
        // Every tenth job fails, so errors and warnings pass through the stream too.
        const bool damaged = i % 10 == 0;
        converter.run(
            {m_dir.filePath(damaged ? "damaged.jpg" : "tiny.jpg"), "/convert=" + m_dir.filePath("out.png")},
            {});
        // The converter's own time limit ends a job that hangs.
        loop.exec();
        QCOMPARE(endedJobs, i);
        QVERIFY2(last.started && !last.crashed && last.exitStatus == (damaged ? 4 : 0),
                 qPrintable(QString("job %1: %2").arg(i).arg(last.errorOutput)));
        if (i == 1)
            pid = converter.processId();
        QCOMPARE(converter.processId(), pid);
        if (i == settled) {
            settledKiB = residentKiB(pid);
            settledDescriptors = openDescriptors(pid);
        }
    }
    const qint64 endKiB = residentKiB(pid);
    qInfo("resident after %d jobs: %lld KiB, after %d: %lld KiB", settled, settledKiB, jobs, endKiB);
    QVERIFY2(endKiB - settledKiB < 8 * 1024,
             qPrintable(QString("%1 KiB -> %2 KiB").arg(settledKiB).arg(endKiB)));
    QCOMPARE(openDescriptors(pid), settledDescriptors);
}

QTEST_GUILESS_MAIN(ServedStreamTest)
#include "tst_servedstream.moc"
