/*
 * Opens the master side of a pseudo-terminal and reads what the serial side writes to its slave
 * device. Reading happens either on demand through drain or on a watcher thread, which records
 * each batch with the output speed at that moment. The destructor stops the thread through a
 * shared atomic flag, and a mutex guards the arrival list that the thread appends to and arrivals
 * copies.
 */
#include "tests/link/BarePty.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

BarePty::BarePty() {
    // O_NONBLOCK lets drain's reads return at once when nothing is left; O_NOCTTY keeps the
    // terminal from becoming the test process's controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return;
    // On failure m_master is reset to -1, so isValid reports false and device stays empty.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_device = QFile::decodeName(::ptsname(m_master));
}

BarePty::~BarePty() {
    // The flag is set before join; the thread notices it within one 20 ms poll.
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_master >= 0)
        ::close(m_master);
}

termios BarePty::settings() const {
    termios t{};
    ::tcgetattr(m_master, &t);
    return t;
}

speed_t BarePty::speed() const {
    const termios t = settings();
    return ::cfgetospeed(&t);
}

QByteArray BarePty::drain() {
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        // With the non-blocking master, read returns -1 once the data is gone, or 0 at end; either
        // ends the loop.
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

void BarePty::watch() {
    m_watcher = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) {
                // Poll reports POLLHUP at once while nobody holds the slave open, so a 5 ms sleep
                // keeps the loop from spinning.
                if (p.revents & POLLHUP) // no serial side open now
                    ::usleep(5000);
                continue;
            }
            // The speed is read before draining so it belongs to the bytes taken in this pass.
            const speed_t now = speed();
            const QByteArray bytes = drain();
            if (bytes.isEmpty())
                continue;
            std::lock_guard lock(m_mutex);
            m_arrivals.append({bytes, now});
        }
    });
}

QList<BarePty::Arrival> BarePty::arrivals() const {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}
