/*
 * Opens a pseudo-terminal or serial device for raw, non-blocking I/O and reads from it until an AT
 * final result, a marker, a time span or a hang-up. Every read goes through readSome, which waits
 * once on poll and appends at most 4096 bytes. A silent poll ends readReply and readUntil, so
 * their guard limits the silence between pieces, not the whole wait. m_hungUp is set by readSome
 * or waitForHangUp and stays set; after that readSome returns false at once.
 */
#include "tests/sim/PtyClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyClient::PtyClient(const QString& device) {
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK makes read and
    // write return EAGAIN instead of blocking; write and readSome answer that by polling. On
    // failure m_fd stays negative, isOpen is false and every call returns at once.
    m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return;
    termios t{};
    tcgetattr(m_fd, &t);
    // cfmakeraw turns off echo, line editing and CR/LF translation, so the bytes the tests compare
    // are exactly the bytes the other side sent.
    cfmakeraw(&t);
    tcsetattr(m_fd, TCSANOW, &t);
}

PtyClient::~PtyClient() {
    close();
}

void PtyClient::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PtyClient::write(QByteArrayView bytes) {
    while (!bytes.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, bytes.data(), size_t(bytes.size()));
        if (n > 0) {
            bytes = bytes.sliced(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return bytes.isEmpty();
}

bool PtyClient::readSome(QByteArray& out, int ms) {
    if (m_fd < 0 || m_hungUp)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
        out.append(buffer, n);
        return true;
    }
    if (n == 0 || (n < 0 && errno == EIO) || (p.revents & POLLHUP))
        m_hungUp = true;
    // True only for EAGAIN, where poll reported readiness but nothing could be read, so the
    // calling loops poll again rather than treating it as silence.
    return n < 0 && errno == EAGAIN;
}

bool PtyClient::endsWithFinal(QByteArrayView bytes) {
    if (bytes.endsWith("\r\n> "))
        return true;
    if (!bytes.endsWith("\r\n"))
        return false;
    // Example: for "\r\nOK\r\n" the body is "\r\nOK", the last CRLF is at 0, and the line is "OK".
    // A bare "OK\r\n" has no CRLF before it and does not count.
    const QByteArrayView body = bytes.chopped(2);
    const qsizetype start = body.lastIndexOf("\r\n");
    if (start < 0)
        return false;
    const QByteArrayView line = body.sliced(start + 2);
    return line == "OK" || line == "ERROR" || line.startsWith("+CME ERROR:") ||
           line.startsWith("+CMS ERROR:");
}

QByteArray PtyClient::readReply(int guardMs) {
    QByteArray out;
    while (!endsWithFinal(out) && readSome(out, guardMs)) {
    }
    return out;
}

QByteArray PtyClient::exchange(QByteArrayView command, int guardMs) {
    write(command);
    write("\r");
    return readReply(guardMs);
}

QByteArray PtyClient::readUntil(QByteArrayView marker, int guardMs) {
    QByteArray out;
    while (!out.contains(marker) && readSome(out, guardMs)) {
    }
    return out;
}

QByteArray PtyClient::readFor(int ms) {
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        readSome(out, int(qMax<qint64>(1, ms - timer.elapsed())));
    return out;
}

bool PtyClient::waitForHangUp(int guardMs) {
    QElapsedTimer timer;
    timer.start();
    QByteArray ignored;
    while (!m_hungUp && timer.elapsed() < guardMs) {
        // When readSome gives up without noticing a hang-up, a poll with zero wait checks revents
        // for POLLHUP directly.
        if (!readSome(ignored, 100) && !m_hungUp) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP))
                m_hungUp = true;
        }
    }
    return m_hungUp;
}
