// The one reader of a process' resident memory, which the converter reads of itself and the window of a
// converter.
#include "common/residentmemory.h"

#include <QTest>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

class ResidentMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void followsWhatIsTouched();
    void readsAnotherProcess_data();
    void readsAnotherProcess();
};

void ResidentMemoryTest::followsWhatIsTouched()
{
    // Resident pages, not the address space: 64 MiB reserved count only once they are written.
    constexpr std::size_t size = 64 * 1024 * 1024;
    const std::size_t before = iview::residentBytes();
    QVERIFY(before > 0);
    const std::unique_ptr<char[]> block(new char[size]);
    const std::size_t reserved = iview::residentBytes();
    std::memset(block.get(), 1, size);
    const std::size_t touched = iview::residentBytes();
    QVERIFY2(touched >= reserved + size * 9 / 10,
             qPrintable(QString("%1 resident before the writes, %2 after").arg(reserved).arg(touched)));
    QCOMPARE(block[size / 2], char(1));
}

void ResidentMemoryTest::readsAnotherProcess_data()
{
    QTest::addColumn<QByteArray>("process");
    QTest::addColumn<bool>("read");
    QTest::newRow("this one by its id") << QByteArray::number(::getpid()) << true;
    QTest::newRow("self") << QByteArray("self") << true;
    QTest::newRow("no such process") << QByteArray("999999999") << false;
    QTest::newRow("no process at all") << QByteArray("../../etc") << false;
    QTest::newRow("a name too long for any") << QByteArray(200, '1') << false;
}

void ResidentMemoryTest::readsAnotherProcess()
{
    QFETCH(QByteArray, process);
    QFETCH(bool, read);
    QCOMPARE(iview::residentBytes(process.toStdString()) > 0, read);
}

QTEST_GUILESS_MAIN(ResidentMemoryTest)
#include "tst_residentmemory.moc"
