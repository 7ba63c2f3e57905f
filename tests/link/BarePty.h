#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <termios.h>
#include <thread>

// A pseudo-terminal with nobody on the other side: a device for the serial
// layer's own duties (opening, locking, line settings, a stalled output) that
// involve no handset. Nothing ever answers on it.
class BarePty {
public:
    // Bytes that came from the serial side, with the line speed set at the
    // moment they arrived.
    struct Arrival {
        QByteArray bytes;
        speed_t speed;
    };

    BarePty();
    ~BarePty();
    BarePty(const BarePty&) = delete;
    BarePty& operator=(const BarePty&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString device() const { return m_device; }
    // The line settings as the device holds them now.
    termios settings() const;
    speed_t speed() const;
    // Bytes the serial side wrote so far, taken off the device.
    QByteArray drain();

    // Takes every write off the device as it arrives, on a thread of its own.
    void watch();
    QList<Arrival> arrivals() const;

private:
    int m_master = -1;
    QString m_device;
    std::thread m_watcher;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<Arrival> m_arrivals;
};
