// The read-back of a still WebP with libwebp alone: a whole picture of the size written is taken, and what a
// decode refuses, or the container does not hold as written, is left to the full read-back.
#include "convertertestkit.h"
#include "direct/webpwhole.h"

#include <QTest>

using namespace iview;
using vips::VImage;

namespace {

constexpr int Width = 96;
constexpr int Height = 64;

QByteArray webpOf(const VImage &picture)
{
    return test::bytesOf(picture.webpsave_buffer(VImage::option()->set("Q", 85)));
}

QByteArray withByte(QByteArray bytes, qsizetype at, char value)
{
    bytes[at] = value;
    return bytes;
}

} // namespace

class ConverterWebpWholeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::startVips(); }

    void takesOnlyAWholeStill_data()
    {
        QTest::addColumn<QByteArray>("webp");
        QTest::addColumn<int>("width"); // of the picture it was written from
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("whole");

        const QByteArray plain = webpOf(test::photo(Width, Height));
        const QByteArray withAlpha = webpOf(test::photo(Width, Height).bandjoin(128));
        QTest::newRow("colours") << plain << Width << false << true;
        QTest::newRow("with alpha") << withAlpha << Width << true << true;
        QTest::newRow("alpha written, none there") << plain << Width << true << false;
        QTest::newRow("another width") << plain << Width + 1 << false << false;
        QTest::newRow("cut short") << plain.left(plain.size() - 40) << Width << false << false;
        QTest::newRow("cut short, its length made to fit")
            << withByte(plain.left(plain.size() - 40), 4, char(quint8(plain[4]) - 40)) << Width << false
            << false;
        QTest::newRow("bytes after its end") << plain + "trailing" << Width << false << false;
        // The frame's start code, which a decoder checks first.
        const qsizetype frame = plain.indexOf("VP8 ") + 8 + 3;
        QTest::newRow("a damaged frame header") << withByte(plain, frame, 0) << Width << false << false;
        QTest::newRow("not a WebP") << QByteArray("RIFF\4\0\0\0WAVE", 12) << Width << false << false;
        VImage frames = test::photo(Width, Height * 2);
        frames.set("page-height", Height);
        QTest::newRow("an animation") << webpOf(frames) << Width << false << false;
    }

    void takesOnlyAWholeStill()
    {
        QFETCH(QByteArray, webp);
        QFETCH(int, width);
        QFETCH(bool, alpha);
        QFETCH(bool, whole);
        QVERIFY(!webp.isEmpty());
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(webp.constData());
        QCOMPARE(webpDecodesWhole({bytes, std::size_t(webp.size())}, width, Height, alpha), whole);
    }
};

QTEST_GUILESS_MAIN(ConverterWebpWholeTest)
#include "tst_converter_webpwhole.moc"
