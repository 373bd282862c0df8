// The one reader of I_view32.ini, which the window and the converter both use: the fields, the quality
// pattern, the quality a field gives, and the file read safely.
#include "common/settingsfile.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace iview::settings;
using batchconv::test::writeFile;

namespace {

// Takes the length from the array, not from a terminator, so the NUL bytes in UTF-16LE content
// reach the reader and an empty array gives an empty string.
std::string bytes(const QByteArray &array)
{
    return std::string(array.constData(), std::size_t(array.size()));
}

// The byte-order mark, then the 16-bit units as they lie in memory, which is little-endian on a
// little-endian host. size() counts units, so a surrogate pair counts as 2 and takes 4 bytes.
QByteArray utf16le(const QString &text)
{
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row;
// readsFileOnlyWhenSafe() has no rows and runs once.
class SettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure here keeps the other test functions from running, so they can use m_dir unchecked.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void splitsFields_data();
    void splitsFields();
    void matchesQualityField_data();
    void matchesQualityField();
    void givesQuality_data();
    void givesQuality();
    void scansText_data();
    void scansText();
    void readsFileOnlyWhenSafe();

private:
    // One folder shared by the tests that need files and removed with this object.
    QTemporaryDir m_dir;
};

// Commas outside quotes separate fields, so n of them give n + 1 fields: ",," gives three empty
// ones and an empty line still gives one.
void SettingsFileTest::splitsFields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("one field") << QByteArray("Save Quality=80") << QStringList{"Save Quality=80"};
    QTest::newRow("commas") << QByteArray("Save Quality=5,5") << QStringList{"Save Quality=5", "5"};
    QTest::newRow("leading and trailing blanks") << QByteArray("  a , b  ,c") << QStringList{"a", "b", "c"};
    QTest::newRow("quoted with comma") << QByteArray("\"x, y\",z") << QStringList{"x, y", "z"};
    QTest::newRow("text after closing quote dropped") << QByteArray("\"x\"junk,z") << QStringList{"x", "z"};
    QTest::newRow("unclosed quote runs to line end") << QByteArray("\"x,y") << QStringList{"x,y"};
    QTest::newRow("empty line") << QByteArray() << QStringList{""};
    QTest::newRow("empty fields") << QByteArray(",,") << QStringList{"", "", ""};
}

void SettingsFileTest::splitsFields()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, fields);
    QStringList got;
    for (const std::string &field : fieldsOf(bytes(line)))
        got << QString::fromStdString(field);
    QCOMPARE(got, fields);
}

// "save", "quality" and "=" must come in this order, in either case and with other text allowed
// before and between them, and the last character must be an ASCII digit.
void SettingsFileTest::matchesQualityField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("matches");
    QTest::newRow("plain") << "Save Quality=75" << true;
    QTest::newRow("upper case") << "SAVE QUALITY=75" << true;
    QTest::newRow("blanks inside") << "JPEG Save Quality = 75" << true;
    QTest::newRow("no digit at end") << "Save Quality=75x" << false;
    QTest::newRow("no equals") << "Save Quality 75" << false;
    QTest::newRow("wrong order") << "Quality Save=75" << false;
    QTest::newRow("equals before quality") << "Save=Quality 5" << false;
    QTest::newRow("other key") << "Quality=75" << false;
    // In UTF-8 this digit is two bytes above 0x7F, so a check of the last byte for '0' to '9' must
    // refuse it.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("Save Quality=٧") << false;
}

void SettingsFileTest::matchesQualityField()
{
    QFETCH(QString, field);
    QFETCH(bool, matches);
    QCOMPARE(matchesQualityPattern(field.toStdString()), matches);
}

// The number is what follows the last "=", or the whole field without one. Zero, negatives and
// values above 100 give 100; others are rounded half to even and raised to at least 1. Zero is
// thus judged before rounding: 0 gives 100, but 0.4, which rounds to 0, gives 1.
void SettingsFileTest::givesQuality_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("quality"); // 0: none
    QTest::newRow("75") << "Save Quality=75" << 75;
    QTest::newRow("1") << "Save Quality=1" << 1;
    QTest::newRow("99") << "Save Quality=99" << 99;
    QTest::newRow("100") << "Save Quality=100" << 100;
    QTest::newRow("just above 100") << "Save Quality=101" << 100;
    QTest::newRow("150") << "Save Quality=150" << 100;
    QTest::newRow("0") << "Save Quality=0" << 100;
    QTest::newRow("negative") << "Save Quality=-5" << 100;
    QTest::newRow("plus sign") << "Save Quality=+40" << 40;
    // Guards against skipping the plus and then parsing "-40", which would count as a negative and
    // give 100.
    QTest::newRow("two signs") << "Save Quality=+-40" << 0;
    QTest::newRow("half to even, down") << "Save Quality=80.5" << 80;
    QTest::newRow("half to even, up") << "Save Quality=81.5" << 82;
    QTest::newRow("rounds to 0 gives 1") << "Save Quality=0.4" << 1;
    QTest::newRow("half rounds to 0 gives 1") << "Save Quality=0.5" << 1;
    QTest::newRow("rounds to 100") << "Save Quality=99.7" << 100;
    QTest::newRow("exponent") << "Save Quality=4e1" << 40;
    QTest::newRow("blanks around") << "Save Quality=  42 " << 42;
    QTest::newRow("last equals counts") << "a=b=7" << 7;
    QTest::newRow("no equals") << "33" << 33;
    QTest::newRow("not a number") << "Save Quality=75x" << 0;
    // strtod would accept this as 16, and "inf" and "nan" below as well; none of them may count as
    // a number here.
    QTest::newRow("hexadecimal") << "Save Quality=0x10" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("infinite") << "Save Quality=inf" << 0;
    QTest::newRow("nan") << "Save Quality=nan" << 0;
}

void SettingsFileTest::givesQuality()
{
    QFETCH(QString, field);
    QFETCH(int, quality);
    QCOMPARE(qualityOf(field.toStdString()).value_or(0), quality);
}

// The expected field is the first that matches the quality pattern, else the last field of the
// whole text.
void SettingsFileTest::scansText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("field");
    QTest::newRow("shipped") << QByteArray("[JPEG]\r\nSave Quality=85\r\n") << "Save Quality=85";
    QTest::newRow("matching line") << QByteArray("[JPEG]\r\nSave Quality=75\r\nOther=1\r\n")
                                   << "Save Quality=75";
    QTest::newRow("first match wins")
        << QByteArray("Save Quality=60\nSave Quality=70\n") << "Save Quality=60";
    // The section plays no part: the window has always taken the first field that matches, wherever it is.
    QTest::newRow("other section") << QByteArray("[PNG]\nSave Quality=40\n") << "Save Quality=40";
    // A decimal comma is a separator too: the field ends before it, so 5,5 comes out as 5.
    QTest::newRow("comma splits fields") << QByteArray("Save Quality=5,5\n") << "Save Quality=5";
    QTest::newRow("no match: last field") << QByteArray("[JPEG]\nSave Quality=75x\n") << "Save Quality=75x";
    QTest::newRow("no match: last field of line") << QByteArray("a,b=12\n") << "b=12";
    // The second line break ends an empty line, whose one empty field replaces "b=12" as the last.
    // A single line break at the end starts no further line, as the row above shows.
    QTest::newRow("an empty last line is a field") << QByteArray("b=12\n\n") << "";
    QTest::newRow("quoted field") << QByteArray("\"Save Quality=5,5\"\n") << "Save Quality=5,5";
    QTest::newRow("CR alone ends a line") << QByteArray("x=1\rSave Quality=30\rOther") << "Save Quality=30";
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBFSave Quality=20\n") << "Save Quality=20";
    QTest::newRow("UTF-16LE") << utf16le(QString::fromUtf8("[JPEG]\r\nÉté Save Quality=55\r\n"))
                              << QString::fromUtf8("Été Save Quality=55");
    // The two units must be joined into one four-byte UTF-8 character; converted one by one they
    // would give invalid UTF-8.
    QTest::newRow("UTF-16LE, surrogate pair")
        << utf16le(QString::fromUtf8("a=😀\r\n")) << QString::fromUtf8("a=😀");
    QTest::newRow("empty file") << QByteArray() << "";
}

void SettingsFileTest::scansText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, field);
    QCOMPARE(QString::fromStdString(qualityFieldOfText(bytes(content))), field);
    // Read from a file, chunk by chunk, it gives the same field.
    const QString path = m_dir.filePath("I_view32.ini");
    // The rows share this one path, so the content of the row before must be replaced, not added
    // to.
    writeFile(path, content);
    QCOMPARE(QString::fromStdString(qualityFieldOfFile(QFile::encodeName(path).toStdString())), field);
}

void SettingsFileTest::readsFileOnlyWhenSafe()
{
    // The raw field, to tell what was read; qualityIn gives the number made of it, where a
    // fallback hides the cause.
    const auto fieldOf = [](const QString &path) {
        return QString::fromStdString(qualityFieldOfFile(QFile::encodeName(path).toStdString()));
    };
    const auto qualityIn = [](const QString &path) {
        return savedQuality(QFile::encodeName(path).toStdString());
    };

    QCOMPARE(qualityIn(m_dir.filePath("missing.ini")), FallbackQuality);
    QCOMPARE(fieldOf(m_dir.path()), QString());

    // Neither blocks nor grows without end: a FIFO with no writer, a link to an endless device.
    const QString fifo = m_dir.filePath("fifo.ini");
    // A plain blocking open for reading would wait here for a writer that never comes, and the
    // test would hang.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(qualityIn(fifo), FallbackQuality);
    const QString endless = m_dir.filePath("zero.ini");
    // /dev/zero never reports an end of file and holds no line break, so neither could stop a
    // reader.
    QCOMPARE(symlink("/dev/zero", QFile::encodeName(endless).constData()), 0);
    QCOMPARE(qualityIn(endless), FallbackQuality);

    // Binary: no field matches and the last one is no number, so the fallback holds.
    QByteArray binary;
    // 7919 is odd, so 256 steps in a row reach each byte value once (0, 239, 222, ...), line
    // breaks, quotes and NUL included; 4096 steps do so 16 times.
    for (int i = 0; i < 4096; ++i)
        binary += char(i * 7919 % 256);
    const QString binaryPath = m_dir.filePath("binary.ini");
    // Neither appended byte is a digit, so the last field cannot end like a number.
    writeFile(binaryPath, binary + "\xFF\x01");
    QCOMPARE(qualityIn(binaryPath), FallbackQuality);

    // Huge: 20 MB of settings with the quality at the very end still reads to it.
    QByteArray huge;
    const QByteArray filler = "Some Key=some value, another value\r\n";
    huge.reserve(20 * 1024 * 1024);
    // Stops at the first whole line past 20 MiB. The filler's fields never match, so a reader that
    // gave up early would return one of them and not the quality.
    while (huge.size() < 20 * 1024 * 1024)
        huge += filler;
    huge += "Save Quality=33\r\n";
    const QString hugePath = m_dir.filePath("huge.ini");
    writeFile(hugePath, huge);
    QCOMPARE(fieldOf(hugePath), QStringLiteral("Save Quality=33"));
    QCOMPARE(qualityIn(hugePath), 33);

    // A line far longer than the limit is cut, and the lines after it are read.
    const QString longPath = m_dir.filePath("long.ini");
    // At three times the limit, the line goes on well after the cut; its rest must not swallow the
    // line that follows.
    writeFile(longPath, QByteArray(int(LineLimit) * 3, 'x') + "\nSave Quality=12\n");
    QCOMPARE(qualityIn(longPath), 12);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
