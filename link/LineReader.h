#pragma once

#include <QByteArray>

// Cuts the bytes arriving from the handset into lines. CR LF, LF CR, a lone
// CR and a lone LF each end a line; a two-byte end counts once, even when its
// halves arrive in different reads, so the reader keeps that state between
// reads and between exchanges.
class LineReader {
public:
    void append(const QByteArray& bytes);
    // Takes the next complete line (without its end) when there is one.
    bool takeLine(QByteArray& line);
    // Bytes received that do not yet form a complete line.
    qsizetype pending() const { return m_buffer.size() - m_pos; }
    void clear();

private:
    void skipSecondHalf();

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_scanned = 0; // bytes from m_pos on already known to hold no line end
    char m_secondHalf = 0;   // the byte that would complete the last line end
};
