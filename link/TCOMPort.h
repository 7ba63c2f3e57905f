#pragma once

#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;
class SerialLine;

// The program's only path to the handset: one serial port, synchronous AT
// transactions on it, and a keep-alive "AT" every five seconds that tells
// whether the handset answers.
//
// The port is a name: "COMn" on Windows, a device path on Linux.
class TCOMPort : public QObject {
    Q_OBJECT

public:
    static constexpr int CommandTimeout = 25000;
    static constexpr int KeepAliveTimeout = 150;
    static constexpr int KeepAliveInterval = 5000;

    // Receives an entry line of AT+CPBR without its first six characters.
    using EntryCallback = std::function<void(const QString& entry)>;

    // Opens the port and, when that succeeds, sends the first keep-alive
    // before the line speed is applied.
    TCOMPort(const QString& portName, int baud, QObject* parent = nullptr);
    ~TCOMPort() override;

    // Opens the named device; the name is kept even when the open fails.
    // Call ClosePort first: an open channel refuses a second device.
    void SetPort(const QString& portName);
    // Line speed, 8N1, no XON/XOFF, RTS/CTS; no effect on a closed port.
    void SetBaud(int baud);
    void ClosePort();
    // Reopens the device of PortName() without configuring the line again.
    bool OpenPort();

    // One AT transaction. The reply is every non-echo line followed by CR LF;
    // on a closed port it is exactly "ERROR", nothing is sent and `lines` is
    // left alone. With `lines`, they receive the reply's non-blank lines.
    //
    // Returns whether this exchange got its whole answer: it ended with a
    // final "OK" or "ERROR" line, with the line still there. False for a closed
    // port, a handset that fell silent, a line lost, a reply cut by the
    // exchange's bounds. The outcome belongs to this call; what the channel
    // does afterwards cannot change it.
    bool SendCommand(const QString& command, QStringList* lines, QString& reply, int timeout);
    QString SendCommand(const QString& command, int timeout = CommandTimeout);

    // Holds the channel for the length of an operation of several
    // transactions (reading a book, a poll): the keep-alive skips its ticks
    // meanwhile, so no "AT" of its own goes out between the operation's
    // commands while a busy window lets timers run, and none swallows the late
    // rest of a reply. Nests.
    class Hold {
    public:
        explicit Hold(TCOMPort& port);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TCOMPort& m_port;
    };
    bool IsHeld() const { return m_holds > 0; }

    // When open and not held: "AT" with a 150 ms timeout, Connected := reply
    // contains "OK".
    void KeepAlive();

    // Reads every entry of the selected phone-book memory (AT+CPBR=? and one
    // ranged AT+CPBR=) and hands each entry line to `callback` (may be empty).
    // Returns the last index of the range. Throws EKelvorError / EConvertError;
    // a read whose reply did not come whole (the handset fell silent or went
    // away, the reply was cut) throws "Не удалось прочитать адресную книгу"
    // after the entries that did arrive were handed over, so a part never
    // passes for the whole memory.
    int ReadEntries(const EntryCallback& callback);

    // Bounds of one exchange's reply (see SerialLine); for tests.
    void SetExchangeLimits(qint64 maxBytes, int maxMs);

    bool Opened() const { return m_opened; }
    bool Connected() const { return m_connected; }
    const QString& PortName() const { return m_portName; }
    int Baud() const { return m_baud; }
    // The serial layer's error of the last operation, 0 for success.
    int LastError() const;

private:
    // The serial layer's status report: 0 closed, 1 opened.
    void SerialStatus(int reason, const QString& text);

    QRecursiveMutex Lock;
    QTimer* KeepAliveTimer = nullptr;
    std::unique_ptr<SerialLine> Serial;

    QString m_portName;
    int m_baud = 0;
    bool m_opened = false;
    bool m_connected = false;
    int m_holds = 0;
};
