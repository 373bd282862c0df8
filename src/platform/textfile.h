#pragma once

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace batchconv {

/**
 * Reads a text file line by line, without holding the whole file: UTF-8, UTF-8 with a BOM or
 * UTF-16LE with a BOM; a line ends at LF, CR LF or CR and the line end is not part of the line.
 * A line longer than the limit is cut there and reported as truncated, so a binary or hostile file
 * cannot take unbounded memory.
 */
class TextLineReader
{
public:
    static constexpr qsizetype defaultMaxLineLength = 64 * 1024;

    explicit TextLineReader(const QString &path, qsizetype maxLineLength = defaultMaxLineLength);

    /** False when the file could not be opened for reading (missing, unreadable, not a regular file). */
    bool isOpen() const { return m_open; }
    /** True once every line has been read, or when the file is not open. */
    bool atEnd();
    /** The next line; empty at the end. */
    QString readLine();
    /** Whether the line read last was longer than the limit and cut. */
    bool lastLineTruncated() const { return m_truncated; }

private:
    bool fillBuffer();

    QFile m_file;
    QStringDecoder m_decoder;
    QByteArray m_unfinished; // the start of a character that the next chunk completes
    bool m_utf16 = false;
    QString m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_maxLineLength;
    bool m_open = false;
    bool m_eof = false;
    bool m_decoderChosen = false;
    bool m_truncated = false;
};

} // namespace batchconv
