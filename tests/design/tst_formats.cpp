/*
 * Checks the answers given for each target format, addressed by its index in targetFormats, and
 * the number that results from the quality text and slider. The expected lists are written out
 * here by name, while the loops run over targetFormats itself, so a format added there is tested
 * without a change to the loops. One test also starts the real converter from BATCHCONV_BIN_DIR
 * once per format, which ties the list to what that program does.
 */
#include "design/formats.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace batchconv::design;

/** The format list and the quality controls: what is sent a quality, and which quality. */
class FormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void lossyTargetsAreSentAQuality();
    void fillsQualityList();
    void saysWhichFormatsOurConverterRefuses_data();
    void saysWhichFormatsOurConverterRefuses();
    void quality_data();
    void quality();
};

void FormatsTest::lossyTargetsAreSentAQuality()
{
    const QList<QByteArray> lossy{"jpg", "webp", "avif", "jxl"};
    for (int index = 0; index < int(targetFormats.size()); ++index)
        QCOMPARE(sendsQuality(index), lossy.contains(targetFormats[index]));
    // The places just before and just after the list must answer false too.
    QVERIFY(!sendsQuality(-1) && !sendsQuality(int(targetFormats.size())));
}

void FormatsTest::saysWhichFormatsOurConverterRefuses_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("reason");
    // Every place of the list, the design's nineteen and the modern three.
    const QList<QByteArray> refused{"lwf", "ldf", "ecw", "emf", "fsh", "jpm"};
    // A format missing from refused gets an empty reason, which means that the converter is
    // expected to write it.
    for (int index = 0; index < int(targetFormats.size()); ++index) {
        const QByteArray format(targetFormats[index]);
        QTest::newRow(format) << index
                              << (refused.contains(format)
                                      ? "Not offered: the converter beside batchconv does not write " +
                                            QString::fromLatin1(format.toUpper()) + " pictures"
                                      : QString());
    }
}

void FormatsTest::saysWhichFormatsOurConverterRefuses()
{
    // The design's list against our converter itself: it refuses (status 3) exactly what the list says it
    // does not write, and writes the rest.
    QFETCH(int, index);
    QFETCH(QString, reason);
    QCOMPARE(unwrittenFormatReason(index), reason);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString source = folder.filePath("source.ppm");
    QFile picture(source);
    QVERIFY(picture.open(QIODevice::WriteOnly));
    // Four by four pixels of three bytes each make the 48 bytes that the header calls for.
    picture.write(QByteArray("P6\n4 4\n255\n") + QByteArray(48, '\x80'));
    picture.close();
    QProcess converter;
    converter.start(
        qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe",
        {source, "/convert=" + folder.filePath("out.") + QString::fromLatin1(targetFormats[index])});
    QVERIFY(converter.waitForFinished(60000));
    // The two comparisons together allow only status 3 with a reason and status 0 without one. A
    // status of 4 for a format without a reason passes the first and fails the second.
    QCOMPARE(converter.exitCode() == 3, !reason.isEmpty());
    QCOMPARE(converter.exitCode() == 0, reason.isEmpty());
}

void FormatsTest::fillsQualityList()
{
    const QStringList entries = qualityEntries();
    QCOMPARE(entries.size(), 100);
    QCOMPARE(entries.first(), QStringLiteral(" 1"));
    // Entries count from quality 1 and start with a space, so index 79 holds " 80".
    QCOMPARE(entries[79], QStringLiteral(" 80"));
    QCOMPARE(entries.last(), QStringLiteral(" 100"));
}

void FormatsTest::quality_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("quality");

    // The text wins when it is a whole number from 1 to 100, spaces around it ignored. Otherwise
    // the slider decides; it counts from 0, so 49 stands for quality 50. The sliders in the rows
    // with valid text would give another number, which shows that the text was used.
    QTest::newRow("a list entry") << " 85" << 10 << 85;
    QTest::newRow("typed, lowest") << "1" << 99 << 1;
    QTest::newRow("typed, highest") << "100" << 0 << 100;
    QTest::newRow("typed, padded") << "  42 " << 0 << 42;
    QTest::newRow("zero") << "0" << 49 << 50;
    QTest::newRow("above 100") << "101" << 49 << 50;
    QTest::newRow("negative") << "-5" << 3 << 4;
    // A fraction is not cut to 12 but dropped as a whole, leaving slider 3 to give 4.
    QTest::newRow("fraction") << "12.5" << 3 << 4;
    QTest::newRow("design text") << "Combo2" << 0 << 1;
    QTest::newRow("empty, slider at the end") << "" << 99 << 100;
    // Here -1 + 1 would be 0, so the result is held at the lowest quality, 1.
    QTest::newRow("slider out of range") << "x" << -1 << 1;
}

void FormatsTest::quality()
{
    QFETCH(QString, text);
    QFETCH(int, slider);
    QFETCH(int, quality);
    QCOMPARE(qualityToSend(text, slider), quality);
}

QTEST_GUILESS_MAIN(FormatsTest)
#include "tst_formats.moc"
