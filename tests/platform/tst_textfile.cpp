/*
 * Writes files with exact bytes into a temporary folder and checks which lines a TextLineReader
 * makes of them. The data-driven tests go through readAllLines and compare the whole list, while
 * the tests for cutting and refusing call the reader directly to see its state between lines. Two
 * tests place bytes around the 64 KiB mark, so their sums hold only as long as the reader takes
 * chunks of that size. The files share one folder but have different names, so no test depends on
 * what another one left.
 */
#include "platform/textfile.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using batchconv::TextLineReader;
using batchconv::test::writeFile;

namespace {

// Asks atEnd() before each readLine(), so an empty file gives an empty list and a final line end
// adds no empty line: "a\n" is one line, not two.
QStringList readAllLines(const QString &path, qsizetype maxLineLength = TextLineReader::defaultMaxLineLength)
{
    TextLineReader reader(path, maxLineLength);
    QStringList lines;
    while (!reader.atEnd())
        lines << reader.readLine();
    return lines;
}

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readsLines_data();
    void readsLines();
    void crLfAcrossChunkBoundary();
    void decodesAcrossChunkBoundary_data();
    void decodesAcrossChunkBoundary();
    void cutsOverlongLines();
    void refusesWhatIsNoRegularFile();

private:
    // Goes away with the test object and takes the files along. Rows of one test write to the same
    // path, one after the other.
    QTemporaryDir m_dir;
};

void TextFileTest::readsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QStringList abc{"a", "b", "c"};
    QTest::newRow("LF") << QByteArray("a\nb\nc\n") << abc;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc\r\n") << abc;
    QTest::newRow("CR") << QByteArray("a\rb\rc\r") << abc;
    QTest::newRow("mixed, last line unterminated") << QByteArray("a\r\nb\rc") << abc;
    QTest::newRow("empty lines kept") << QByteArray("a\n\n\r\nb\n") << QStringList{"a", "", "", "b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // A character the file does not finish is replaced, as decoding the whole file at once does.
    QTest::newRow("unfinished character at the end")
        << QByteArray("a\nbc\xE7\x82") << QStringList{"a", u"bc\uFFFD\uFFFD"_qs};
    // The length is given because the bytes hold zeros, at which a plain C string would end. The
    // literal is split after the mark since "a" is a hex digit and would be read as part of the
    // \xFE escape. The lone last byte is half a unit and becomes one U+FFFD.
    QTest::newRow("odd UTF-16 byte at the end") << QByteArray("\xFF\xFE"
                                                              "a\0\n\0b",
                                                              7)
                                                << QStringList{"a", u"\uFFFD"_qs};
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF/tmp/\xC3\xA9t\xC3\xA9.jpg\r\n")
                               << QStringList{QString::fromUtf8("/tmp/été.jpg")};
    // Sixteen bytes: the mark, then seven units of two bytes. CR and LF are found as whole units
    // here, not as single bytes.
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE/\0a\0\r\0\n\0\xE9\0\r\0\n\0", 16)
                                  << QStringList{"/a", QString::fromUtf8("é")};
    // FF FE counts as a byte-order mark only at the very start. Here it follows two other bytes,
    // so the file is read as UTF-8, and the zero byte stays in the line.
    QTest::newRow("binary") << QByteArray("\x00\x01\xFF\xFE\n\x89PNG", 9)
                            << QStringList{QString::fromUtf8(QByteArray("\x00\x01\xFF\xFE", 4)),
                                           QString::fromUtf8("\x89PNG")};
}

void TextFileTest::readsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = m_dir.filePath("lines.txt");
    writeFile(path, bytes);
    QCOMPARE(readAllLines(path), lines);
}

void TextFileTest::crLfAcrossChunkBoundary()
{
    // The reader takes 64 KiB at a time: a CR at the end of one chunk and its LF at the start of the
    // next must still make one line end, not two.
    QByteArray bytes(64 * 1024 - 1, 'x');
    // The CR is byte 65535, the last of the first chunk, and the LF is byte 65536. Taken as two
    // line ends they would give an empty line between, and three lines in all.
    bytes += "\r\nnext\r\n";
    const QString path = m_dir.filePath("straddle.txt");
    writeFile(path, bytes);
    const QStringList lines = readAllLines(path);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1], QStringLiteral("next"));
}

void TextFileTest::decodesAcrossChunkBoundary_data()
{
    QTest::addColumn<QByteArray>("start"); // what the file starts with
    QTest::addColumn<QByteArray>("straddling");
    QTest::addColumn<int>("before"); // how many of its bytes end the first chunk
    QTest::addColumn<QStringList>("lines");

    // The first line fills the chunk up to the straddling bytes.
    QTest::newRow("character split") << QByteArray() << QByteArray("\xC3\xA9\nnext") << 1
                                     << QStringList{u"\u00E9"_qs, "next"};
    QTest::newRow("invalid byte before a line end")
        << QByteArray() << QByteArray("\xE9\nnext") << 1 << QStringList{u"\uFFFD"_qs, "next"};
    QTest::newRow("unfinished character before a line end")
        << QByteArray() << QByteArray("\xE7\x82\nnext") << 2 << QStringList{u"\uFFFD\uFFFD"_qs, "next"};
    // Each F2 opens a four-byte character that does not follow, so each becomes one U+FFFD. The
    // line feed and two of them end the first chunk, and the other two start the next: the count
    // must not change at the seam.
    QTest::newRow("run of unfinished characters")
        << QByteArray() << QByteArray("\n\xF2\xF2\xF2\xF2\nnext") << 3
        << QStringList{"", u"\uFFFD\uFFFD\uFFFD\uFFFD"_qs, "next"};
    // Only the line feed is in the first chunk, so EF BB BF opens the second. It must stay in the
    // text as U+FEFF, as a mark is dropped only at the start of the file.
    QTest::newRow("byte-order mark starting a chunk is text")
        << QByteArray() << QByteArray("\n\xEF\xBB\xBFnext") << 1 << QStringList{"", u"\uFEFFnext"_qs};
    QTest::newRow("utf-16 unit split")
        << QByteArray("\xFF\xFE") << QByteArray("\xE9\0\n\0n\0", 6) << 1 << QStringList{u"\u00E9"_qs, "n"};
    // D83D ends the first chunk and DE00 starts the second. Decoded apart they would be two broken
    // halves instead of one character.
    QTest::newRow("utf-16 surrogate pair split")
        << QByteArray("\xFF\xFE") << QByteArray("\x3D\xD8\x00\xDE\n\0n\0", 8) << 2
        << QStringList{u"\U0001F600"_qs, "n"};
}

void TextFileTest::decodesAcrossChunkBoundary()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, straddling);
    QFETCH(int, before);
    QFETCH(QStringList, lines);

    const bool utf16 = !start.isEmpty();
    const QByteArray filler = utf16 ? QByteArray("x\0", 2) : QByteArray("x");
    // Fills the first chunk up to the straddling bytes. For the surrogate pair that is (65536 - 2
    // - 2) / 2 = 32766 units, or 65532 bytes, which puts the pair at byte 65534.
    QByteArray bytes = start + filler.repeated((64 * 1024 - start.size() - before) / filler.size());
    bytes += straddling;
    const QString path = m_dir.filePath("boundary.txt");
    writeFile(path, bytes);
    QStringList read = readAllLines(path);
    QVERIFY(!read.isEmpty());
    QVERIFY(read.first().startsWith(u'x'));
    // Each filler unit decodes to one character, so taking off the same number leaves just what
    // the straddling bytes add to the first line.
    read.first().remove(0, (64 * 1024 - start.size() - before) / filler.size());
    QCOMPARE(read, lines);
}

void TextFileTest::cutsOverlongLines()
{
    // The long line spans many chunks. What is past the limit must be skipped up to its line end,
    // or the next readLine() would return more of the "y" instead of "after".
    QByteArray bytes = "short\n" + QByteArray(1024 * 1024, 'y') + "\nafter\n";
    const QString path = m_dir.filePath("long.txt");
    writeFile(path, bytes);

    TextLineReader reader(path, 1000);
    QCOMPARE(reader.readLine(), QStringLiteral("short"));
    // The flag speaks of the line read last, so it has to go back to false once a line fits again.
    QVERIFY(!reader.lastLineTruncated());
    QCOMPARE(reader.readLine().size(), 1000);
    QVERIFY(reader.lastLineTruncated());
    QCOMPARE(reader.readLine(), QStringLiteral("after"));
    QVERIFY(!reader.lastLineTruncated());
    QVERIFY(reader.atEnd());
}

void TextFileTest::refusesWhatIsNoRegularFile()
{
    // A plain open of a FIFO for reading waits until someone writes, and /dev/zero has no end and
    // no line end. The reader has to refuse both, or this test would hang.
    const QString fifo = m_dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unreadable = m_dir.filePath("unreadable.txt");
    writeFile(unreadable, "a\n");
    QFile::setPermissions(unreadable, QFile::Permissions{});

    for (const QString &path :
         {m_dir.path(), m_dir.filePath("missing.txt"), fifo, QStringLiteral("/dev/zero")}) {
        TextLineReader reader(path);
        QVERIFY2(!reader.isOpen(), qPrintable(path));
        // A refused file must report its end at once, as a loop like the one in readAllLines would
        // otherwise not stop.
        QVERIFY(reader.atEnd());
        QVERIFY(reader.readLine().isEmpty());
    }
    if (::geteuid() != 0) // root reads it all the same
        QVERIFY(!TextLineReader(unreadable).isOpen());
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
