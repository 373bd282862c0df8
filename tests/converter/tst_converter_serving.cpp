// The serving protocol: whatever bytes a name holds reach the other side unchanged, a message cut anywhere is
// incomplete rather than wrong, and a stream that breaks the framing is refused.
#include "common/servingprotocol.h"

#include <QTest>

#include <string>

using iview::OutputCare;
using namespace iview::serving;

// Sends requests and replies through the encoder and back through the decoder, comparing the
// fields, and tries each shorter prefix of the stream on the way. A table of malformed streams
// then goes to decodeRequest, which has to call each one Broken. Each _data function fills the
// table that the test of the same name reads back through QFETCH, so column names and types have
// to agree in both. Carrying std::string through such a table needs the metatype declared here.
Q_DECLARE_METATYPE(std::string)

namespace {

// The length is given because a std::string built from the pointer alone ends at the first NUL:
// "a\0b" would shrink from three bytes to one.
std::string bytes(const char *text, std::size_t length)
{
    return std::string(text, length);
}

} // namespace

class ServingProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void requestsKeepEveryByte_data();
    void requestsKeepEveryByte();
    void repliesKeepEveryByte();
    void brokenStreams_data();
    void brokenStreams();
};

void ServingProtocolTest::requestsKeepEveryByte_data()
{
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("option");

    QTest::newRow("plain") << std::string("/tmp") << std::string("/tmp/a.png")
                           << std::string("/convert=b.jpg");
    QTest::newRow("stay in the folder") << std::string() << std::string("a.png") << std::string("/jpgq=5");
    QTest::newRow("line breaks") << std::string("/tmp/x\ny") << std::string("a\nb\r\n.png")
                                 << std::string("/convert=\n");
    QTest::newRow("framing characters") << std::string("3:,") << std::string("12:ab,,:") << std::string(",");
    QTest::newRow("empty argument") << std::string("/") << std::string() << std::string();
    QTest::newRow("NUL and high bytes")
        << bytes("a\0b", 3) << bytes("\xff\xfe\0.png", 7) << std::string("/convert=\xc3\xa9.jpg");
}

void ServingProtocolTest::requestsKeepEveryByte()
{
    QFETCH(std::string, folder);
    QFETCH(std::string, source);
    QFETCH(std::string, option);
    // The rows take turns at what they ask of the job's output.
    constexpr OutputCare cares[] = {OutputCare::Plain, OutputCare::Safe, OutputCare::ReadBack};
    // The first letter of the row's tag picks the care: "plain" gives 112 % 3 = 1, Safe, and "line
    // breaks" 108 % 3 = 0, Plain. "empty argument", 101 % 3 = 2, is the one row that asks for
    // ReadBack, so renaming a row can drop a value from the test.
    const Request sent{folder, cares[QTest::currentDataTag()[0] % 3], {source, option}};
    // Two requests back to back, as they come on the stream.
    const std::string stream = encodeRequest(sent) + encodeRequest(Request{{}, OutputCare::Plain, {}});
    const std::size_t first = encodeRequest(sent).size();

    // Cut anywhere before its end, the first request is incomplete, never broken or mistaken for another.
    for (std::size_t cut = 0; cut < first; ++cut) {
        Request request;
        std::size_t used = 0;
        QCOMPARE(decodeRequest(std::string_view(stream).substr(0, cut), request, used), Decoded::Incomplete);
    }
    Request received;
    std::size_t used = 0;
    QCOMPARE(decodeRequest(stream, received, used), Decoded::Complete);
    // The second request already follows in the stream, so used has to stop at the boundary
    // between the two.
    QCOMPARE(used, first);
    QCOMPARE(received.workingFolder, sent.workingFolder);
    QVERIFY(received.care == sent.care);
    QCOMPARE(received.arguments, sent.arguments);
    Request next;
    // substr reads the old value of used before the call can overwrite it, so one variable serves
    // as start and as result.
    QCOMPARE(decodeRequest(std::string_view(stream).substr(used), next, used), Decoded::Complete);
    QVERIFY(next.arguments.empty());
}

void ServingProtocolTest::repliesKeepEveryByte()
{
    // 256 + 9 = 265 does not fit in a byte: a status cut to one would come back as 9.
    for (const Reply &sent :
         {Reply{0, ""}, Reply{4, "i_view32.exe: a\nb.png: corrupt\n"}, Reply{256 + 9, "9:,"}}) {
        const std::string stream = encodeReply(sent);
        for (std::size_t cut = 0; cut < stream.size(); ++cut) {
            Reply reply;
            std::size_t used = 0;
            QCOMPARE(decodeReply(std::string_view(stream).substr(0, cut), reply, used), Decoded::Incomplete);
        }
        Reply reply;
        std::size_t used = 0;
        QCOMPARE(decodeReply(stream, reply, used), Decoded::Complete);
        QCOMPARE(used, stream.size());
        QCOMPARE(reply.status, sent.status);
        QCOMPARE(reply.errorOutput, sent.errorOutput);
    }
}

void ServingProtocolTest::brokenStreams_data()
{
    QTest::addColumn<std::string>("stream");

    QTest::newRow("no length") << std::string(":a,");
    QTest::newRow("letters for a length") << std::string("x:");
    QTest::newRow("signed length") << std::string("-1:");
    QTest::newRow("leading zero") << std::string("01:a,");
    QTest::newRow("no comma after the bytes") << std::string("1:a;");
    // No colon has arrived yet; the digits alone have to be enough for a refusal.
    QTest::newRow("length past the limit") << std::string("99999999");
    QTest::newRow("field past the limit") << std::to_string(FieldLimit + 1) + ":";
    // Three fields of the form length, colon, bytes, comma: an empty one, "fast" and the count
    // "0". Only the second is at fault.
    QTest::newRow("unknown option") << std::string("0:,4:fast,1:0,");
    QTest::newRow("count not a number") << std::string("0:,0:,1:x,");
    // The 4 is the number of digits in ArgumentLimit + 1. With another number of digits the row
    // would test the framing, not the limit.
    QTest::newRow("count past the limit")
        << std::string("0:,0:,") + "4:" + std::to_string(ArgumentLimit + 1) + ",";
    QTest::newRow("count with a leading zero") << std::string("0:,0:,2:01,");
    // A request that grows past the longest a whole one may be is refused before it ends, not buffered.
    const std::string longField = std::to_string(RequestLimit) + ":" + std::string(RequestLimit, 'a');
    QTest::newRow("unfinished request past the limit") << "0:,0:,1:1," + longField;
    // Three fields of half the limit make one and a half times RequestLimit, though none of them
    // reaches it alone.
    const std::string field =
        std::to_string(RequestLimit / 2) + ":" + std::string(RequestLimit / 2, 'a') + ",";
    QTest::newRow("whole request past the limit") << "0:,0:,1:3," + field + field + field;
}

void ServingProtocolTest::brokenStreams()
{
    QFETCH(std::string, stream);
    Request request;
    std::size_t used = 0;
    QCOMPARE(decodeRequest(stream, request, used), Decoded::Broken);
}

QTEST_APPLESS_MAIN(ServingProtocolTest)
#include "tst_converter_serving.moc"
