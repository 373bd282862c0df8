#include "platform/textfile.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace batchconv {

namespace {

constexpr qint64 chunkSize = 64 * 1024;

/**
 * How many bytes at the end of a chunk start a character that the next chunk may complete; they wait for it.
 * Each chunk is decoded on its own: Qt's decoder, left to keep such bytes between calls, drops the byte after
 * them when they turn out to be invalid, and a line end could vanish.
 */
qsizetype unfinishedTail(const QByteArray &bytes, bool utf16)
{
    if (utf16) {
        const qsizetype odd = bytes.size() % 2;
        const qsizetype last = bytes.size() - odd - 2;
        const bool highSurrogate = last >= 0 && (uchar(bytes[last + 1]) & 0xFC) == 0xD8;
        return odd + (highSurrogate ? 2 : 0);
    }
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, bytes.size()); ++back) {
        const uchar c = uchar(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const qsizetype length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

TextLineReader::TextLineReader(const QString &path, qsizetype maxLineLength)
    : m_file(path), m_maxLineLength(maxLineLength)
{
    // Only regular files: a folder is no text file, and a FIFO or device could block or never end.
    m_open = QFileInfo(path).isFile() && m_file.open(QIODevice::ReadOnly);
}

bool TextLineReader::fillBuffer()
{
    if (m_eof)
        return false;
    QByteArray bytes = m_file.read(chunkSize);
    if (bytes.isEmpty()) {
        m_eof = true;
        // What is left starts a character the file never finishes: replaced, as in a whole-file decode. Qt
        // makes nothing of a lone UTF-16 byte, but a replacement of the same byte after others, so it is
        // decoded behind a character that is then dropped.
        const QByteArray anchor = m_utf16 ? QByteArray("x\0", 2) : QByteArray("x");
        QString last = m_decoder(anchor + std::exchange(m_unfinished, {}));
        last.remove(0, 1);
        m_buffer += last;
        return !last.isEmpty();
    }
    if (!m_decoderChosen) {
        m_decoderChosen = true;
        // Stateless: each chunk is decoded on its own. ConvertInitialBom: a byte-order mark is taken off the
        // file below, once; one at the start of a later chunk is text, as anywhere else.
        const QStringConverter::Flags flags =
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
        if (bytes.startsWith("\xFF\xFE")) {
            m_decoder = QStringDecoder(QStringConverter::Utf16LE, flags);
            m_utf16 = true;
            bytes.remove(0, 2);
        } else {
            m_decoder = QStringDecoder(QStringConverter::Utf8, flags);
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
        }
    }
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    bytes.prepend(std::exchange(m_unfinished, {}));
    m_unfinished = bytes.right(unfinishedTail(bytes, m_utf16));
    bytes.chop(m_unfinished.size());
    m_buffer += m_decoder(bytes);
    return true;
}

bool TextLineReader::atEnd()
{
    if (!m_open)
        return true;
    while (m_pos >= m_buffer.size()) {
        if (!fillBuffer())
            return m_pos >= m_buffer.size();
    }
    return false;
}

QString TextLineReader::readLine()
{
    m_truncated = false;
    if (atEnd())
        return {};
    QString line;
    for (;;) {
        const QStringView rest = QStringView(m_buffer).sliced(m_pos);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
            ++end;
        const qsizetype room = m_maxLineLength - line.size();
        if (end > room) {
            m_truncated = true;
            line += rest.first(room);
        } else if (!m_truncated) {
            line += rest.first(end);
        }
        if (end < rest.size()) {
            const bool cr = rest[end] == u'\r';
            m_pos += end + 1;
            // CR LF may straddle two chunks: look at the next chunk before deciding.
            if (cr && m_pos >= m_buffer.size())
                fillBuffer();
            if (cr && m_pos < m_buffer.size() && m_buffer[m_pos] == u'\n')
                ++m_pos;
            return line;
        }
        m_pos += rest.size();
        if (!fillBuffer())
            return line;
    }
}

} // namespace batchconv
