/*
 * Buffers incoming bytes and cuts complete lines off the front. It remembers how far it has
 * scanned and which byte would finish a two-byte line end.
 */
#include "link/LineReader.h"

void LineReader::append(const QByteArray& bytes) {
    // Consumed bytes are dropped only once they make up at least half the buffer, so compaction
    // stays cheap.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

void LineReader::skipSecondHalf() {
    // When nothing follows the line end yet, the pending half stays remembered for the next
    // append.
    if (m_secondHalf == 0 || m_pos >= m_buffer.size())
        return;
    if (m_buffer.at(m_pos) == m_secondHalf) {
        ++m_pos;
        m_scanned = 0;
    }
    m_secondHalf = 0;
}

bool LineReader::takeLine(QByteArray& line) {
    skipSecondHalf();
    const char* data = m_buffer.constData();
    for (qsizetype i = m_pos + m_scanned; i < m_buffer.size(); ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        line = m_buffer.mid(m_pos, i - m_pos);
        m_pos = i + 1;
        m_scanned = 0;
        m_secondHalf = c == '\r' ? '\n' : '\r';
        skipSecondHalf();
        return true;
    }
    m_scanned = m_buffer.size() - m_pos;
    return false;
}

void LineReader::clear() {
    m_buffer.clear();
    m_pos = 0;
    m_scanned = 0;
    m_secondHalf = 0;
}
