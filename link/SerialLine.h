#pragma once

#include "link/LineReader.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>

class QElapsedTimer;

// The serial layer under the AT channel, over QSerialPort. It opens a device
// by name exclusively, configures it, runs one AT exchange at a time and
// reports "opened" and "closed" to its owner. It never throws: every failure
// is an error code and, for an exchange, the reply text.
class SerialLine : public QObject {
    Q_OBJECT

public:
    enum Status { Closed = 0, Opened = 1 };

    enum Error {
        NoError = 0,
        AlreadyInUse,    // open while a device is open
        OpenFailed,      // missing, busy or refused device
        NotOpen,         // an exchange on a closed line
        ConfigureFailed, // the device refused a setting
        WriteTimedOut,   // output held back longer than the write limit
        WriteFailed,     // the device refused the output
        ReadTimedOut,    // no further input within the exchange timeout
        LineLost,        // the other side hung up; the line was closed
        ReplyTooLong,    // an exchange went past its size or time bound
    };

    struct Settings {
        int baud = 9600;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        bool softwareFlow = false;
        bool hardwareFlow = true;
    };

    // A device that never stops talking must not hold one exchange forever:
    // these bounds lie far above a full phone book at the slowest line speed.
    static constexpr qint64 DefaultReplyLimit = 16 * 1024 * 1024;   // bytes
    static constexpr int DefaultExchangeTimeLimit = 10 * 60 * 1000; // ms
    static constexpr int DefaultWriteLimit = 30000;                 // ms
    static constexpr qint64 ReadBufferSize = 1024 * 1024;

    using StatusHandler = std::function<void(int reason, const QString& text)>;

    explicit SerialLine(QObject* parent = nullptr);
    ~SerialLine() override;

    void setStatusHandler(StatusHandler handler) { m_status = std::move(handler); }

    // On success: DTR and RTS raised, buffered input discarded, status Opened.
    // On failure nothing is reported and the line stays as it was.
    bool open(const QString& name);
    // Always reports Closed, even when nothing was open.
    void close();
    // A closed line is left alone and keeps its last error.
    bool configure(const Settings& settings);

    bool isOpen() const { return m_port.isOpen(); }
    // The device actually opened: links are resolved, so one device is never
    // open twice under two names.
    QString deviceName() const { return m_device; }

    int lastError() const { return m_error; }
    QString lastErrorText() const { return m_errorText; }

    // Bounds each wait for input of the next exchanges; restarts on input.
    void setExchangeTimeout(int ms) { m_timeout = qMax(0, ms); }
    void setExchangeLimits(qint64 maxBytes, int maxMs);
    void setWriteLimit(int ms) { m_writeLimit = ms; }

    // Sends the command and CR, then collects every line that is not the echo,
    // each followed by CR LF, up to a line "OK" or "ERROR". A timeout, an error
    // or a bound ends it with a bare CR LF.
    QString exchange(const QString& command);

    // Finds the device a name stands for (on Linux, the target of a link).
    static QString resolveDevice(const QString& name);

private:
    bool writeCommand(const QByteArray& bytes);
    bool readMore(const QElapsedTimer& clock, qint64& received);
    bool giveUp(const QString& text);
    bool lineLost() const;
    void loseLine();
    void setError(Error error, const QString& text = {});
    void report(int reason, const QString& text);

    QSerialPort m_port;
    QString m_device;
    LineReader m_reader;
    StatusHandler m_status;
    int m_error = NoError;
    QString m_errorText;
    int m_timeout = 0;
    qint64 m_replyLimit = DefaultReplyLimit;
    int m_timeLimit = DefaultExchangeTimeLimit;
    int m_writeLimit = DefaultWriteLimit;
    bool m_inExchange = false;
    quint64 m_session = 0; // counts opens and closes, so a late hang-up check finds its own line
};
