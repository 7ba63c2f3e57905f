#pragma once

#include <QByteArray>
#include <QString>

// The client side of a serial line, as plain as it gets: the device opened with
// open(2), raw termios, and reads with poll(2). Waits are guards against a hang,
// never measurements.
class PtyClient {
public:
    explicit PtyClient(const QString& device);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close();

    bool write(QByteArrayView bytes);
    // Reads until what came ends with a final result (OK, ERROR, +CME/+CMS ERROR) or the
    // "> " prompt, or until nothing more comes within guardMs. Returns everything read.
    QByteArray readReply(int guardMs = 5000);
    // Sends the command and its CR, then readReply().
    QByteArray exchange(QByteArrayView command, int guardMs = 5000);
    // Everything that arrives until `marker` has been seen (or guardMs of silence).
    QByteArray readUntil(QByteArrayView marker, int guardMs = 5000);
    // Everything that arrives within ms.
    QByteArray readFor(int ms);
    // True when the other side hung up: poll reports POLLHUP or a read fails with EIO.
    bool waitForHangUp(int guardMs = 5000);

    static bool endsWithFinal(QByteArrayView bytes);

private:
    // Appends what arrives within ms to `out`; false on silence or hang-up.
    bool readSome(QByteArray& out, int ms);

    int m_fd = -1;
    bool m_hungUp = false;
};
