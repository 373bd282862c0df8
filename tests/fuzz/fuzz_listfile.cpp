// The list-file reader reads in 64 KiB chunks; whatever the bytes, it must give the lines that decoding the
// whole file at once gives. The input is spread over the chunk boundary by a filler.
#include "platform/textfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype MaxLine = 300;
constexpr qsizetype Chunk = 64 * 1024;

/** The lines of the whole file, decoded in one go; an unfinished character at its end is replaced. */
QStringList linesAtOnce(QByteArray bytes)
{
    const QStringConverter::Flags flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringConverter::Utf8, flags);
    if (bytes.startsWith("\xFF\xFE")) {
        decoder = QStringDecoder(QStringConverter::Utf16LE, flags);
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    const QString text = decoder(bytes);
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        lines.append(text.sliced(start, end - start).left(MaxLine));
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    if (size < 1)
        return 0;
    // The first byte places the rest of the input around the chunk boundary; its low bit picks the filler's
    // lines.
    const qsizetype shift = data[0] >> 1;
    // Long lines keep the filler cheap: a few dozen lines, or one that is cut at the limit.
    const QByteArray line = (data[0] & 1) ? QByteArray(999, 'x') + '\n' : QByteArray(1000, 'x');
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype head = std::min<qsizetype>(rest.size(), 3); // a byte-order mark stays in front
    QByteArray bytes = rest.left(head);
    bytes += line.repeated(Chunk / line.size() + 1).left(std::max<qsizetype>(0, Chunk - shift - head));
    bytes += rest.mid(head);

    const QString path = folder.filePath("list.tmp");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();

    batchconv::TextLineReader reader(path, MaxLine);
    QStringList lines;
    while (!reader.atEnd())
        lines.append(reader.readLine());
    if (lines != linesAtOnce(bytes))
        std::abort();
    return 0;
}
