#pragma once

#include <QString>
#include <termios.h>

// A pseudo-terminal with nobody on the other side: a device for the serial
// layer's own duties (opening, locking, line settings, a stalled output) that
// involve no handset. The master end is never read unless a test asks.
class BarePty {
public:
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

private:
    int m_master = -1;
    QString m_device;
};
