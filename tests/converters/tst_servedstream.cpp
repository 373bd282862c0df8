// A long stream of jobs through one converter that stays up: nothing a job held may stay for the next. The
// converter's heap in use is read at the start of a job by the preloaded tests/support/converterfaults.cpp,
// after a warm-up and then after each of two windows of jobs; a leak of 100 bytes a job shows in either.
#include "converters/servedconverter.h"
#include "testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace batchconv::converters;

namespace {

qsizetype openDescriptors(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size();
}

} // namespace

class ServedStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void heapStaysFlat_data();
    void heapStaysFlat();

private:
    /** Runs one job and waits for its end; false when it did not end as expected. */
    bool runJob(const QString &source, const QString &destination, int expectedStatus);
    /** The converter's heap in use, from a job the preloaded library answers; -1 when it did not. */
    qint64 heapInUse();

    QTemporaryDir m_dir;
    std::unique_ptr<ServedConverter> m_converter;
    RunOutcome m_last;
};

void ServedStreamTest::init()
{
    QVERIFY(m_dir.isValid());
    QImage tiny(16, 12, QImage::Format_RGB32);
    tiny.fill(Qt::darkMagenta);
    for (const char *name : {"tiny.jpg", "leak.jpg", "heap-here.jpg"})
        QVERIFY(tiny.save(m_dir.filePath(name)));
    QFile::remove(m_dir.filePath("damaged.jpg"));
    QVERIFY(QFile::copy(m_dir.filePath("tiny.jpg"), m_dir.filePath("damaged.jpg")));
    QFile damaged(m_dir.filePath("damaged.jpg"));
    QVERIFY(damaged.resize(damaged.size() - 40));
}

void ServedStreamTest::cleanup()
{
    m_converter.reset();
}

bool ServedStreamTest::runJob(const QString &source, const QString &destination, int expectedStatus)
{
    QEventLoop loop;
    bool ended = false;
    const auto connection =
        connect(m_converter.get(), &ServedConverter::jobEnded, this, [&](const RunOutcome &outcome) {
            m_last = outcome;
            ended = true;
            loop.quit();
        });
    m_converter->run({m_dir.filePath(source), "/convert=" + m_dir.filePath(destination)}, {});
    // The converter's own time limit ends a job that hangs.
    if (!ended)
        loop.exec();
    disconnect(connection);
    if (!m_last.started || m_last.crashed || m_last.exitStatus != expectedStatus) {
        qWarning("%s to %s: started %d, crashed %d, status %d: %s%s", qPrintable(source),
                 qPrintable(destination), m_last.started, m_last.crashed, m_last.exitStatus,
                 qPrintable(m_last.startError), qPrintable(m_last.errorOutput));
        return false;
    }
    return true;
}

qint64 ServedStreamTest::heapInUse()
{
    if (!runJob("heap-here.jpg", "heap.png", 0))
        return -1;
    const QRegularExpressionMatch match = QRegularExpression("heap in use: (\\d+)").match(m_last.errorOutput);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

void ServedStreamTest::heapStaysFlat_data()
{
    QTest::addColumn<QByteArray>("leakBytes");
    QTest::addColumn<bool>("flat");

    QTest::newRow("as built") << QByteArray() << true;
    // The measure itself: a converter made to leak 100 bytes a job must fail it.
    QTest::newRow("leaking 100 bytes a job") << QByteArray("100") << false;
}

void ServedStreamTest::heapStaysFlat()
{
    QFETCH(QByteArray, leakBytes);
    QFETCH(bool, flat);
    constexpr int warmUp = 300;
    constexpr int window = 800;
    // Far below 100 bytes a job over a window, far above what a converter that holds nothing back moves.
    constexpr qint64 allowedGrowth = window * 100 / 4;

    const batchconv::test::ConverterFaults faults
    {
        {"BATCHCONV_TEST_LEAK_BYTES", leakBytes},
#if defined(__SANITIZE_ADDRESS__)
            // A converter built with AddressSanitizer counts its heap itself, and would hold freed memory
            // back in its quarantine. The value replaces the one ConverterFaults sets, so it keeps that
            // one's link-order option too.
            {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0:quarantine_size_mb=0"
                                                       ":thread_local_quarantine_size_kb=0"},
#else
            // The count of bytes in use, since malloc's own counts the memory it keeps for reuse as used.
            {"LD_PRELOAD", HEAPCOUNTER_PATH " " CONVERTERFAULTS_PATH},
#endif
    };
    m_converter = std::make_unique<ServedConverter>(
        qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe", ServedLimits{});

    // Small pictures to png go without libvips, to tif through it; every tenth job fails, so that errors and
    // warnings pass through the stream too.
    int job = 0;
    auto runWindow = [&](int jobs) {
        for (int i = 0; i < jobs; ++i, ++job) {
            const bool damaged = job % 10 == 9;
            const QString target = job % 2 == 0 ? "out.png" : "out.tif";
            if (!runJob(damaged ? "damaged.jpg" : "leak.jpg", target, damaged ? 4 : 0))
                return false;
        }
        return true;
    };
    QVERIFY(runWindow(warmUp));
    const pid_t pid = m_converter->processId();
    const qsizetype descriptors = openDescriptors(pid);
    const qint64 start = heapInUse();
    QVERIFY(start >= 0);
    QVERIFY(runWindow(window));
    const qint64 middle = heapInUse();
    QVERIFY(runWindow(window));
    const qint64 end = heapInUse();
    QCOMPARE(m_converter->processId(), pid);
    QCOMPARE(openDescriptors(pid), descriptors);
    qInfo("heap in use after %d jobs: %lld bytes, after %d: %lld, after %d: %lld", warmUp, start,
          warmUp + window, middle, warmUp + 2 * window, end);
    // Both windows: a leak grows the heap in each, while a cache filled once grows it in the first alone.
    const bool grew = middle - start > allowedGrowth && end - middle > allowedGrowth;
    QVERIFY2(grew != flat, qPrintable(QString("%1 -> %2 -> %3 bytes").arg(start).arg(middle).arg(end)));
}

QTEST_GUILESS_MAIN(ServedStreamTest)
#include "tst_servedstream.moc"
