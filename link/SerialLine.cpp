#include "link/SerialLine.h"

#include "link/CodePage.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace Qt::StringLiterals;

SerialLine::SerialLine(QObject* parent)
    : QObject(parent) {
    // Input that waits for the next exchange stays bounded; beyond this the
    // port stops reading and the device is held back.
    m_port.setReadBufferSize(ReadBufferSize);
    // Between exchanges the port reads in the background; a hang-up shows as a
    // read error while the port stays open, and its notifier would then fire
    // without end. Close the line as soon as control is back in the loop.
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (m_inExchange || (e != QSerialPort::ReadError && e != QSerialPort::ResourceError))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, session = m_session] {
                if (session == m_session && m_port.isOpen())
                    loseLine();
            },
            Qt::QueuedConnection);
    });
}

SerialLine::~SerialLine() {
    close();
}

QString SerialLine::resolveDevice(const QString& name) {
#ifdef Q_OS_WIN
    return name;
#else
    const QString target = QFileInfo(name).canonicalFilePath();
    return target.isEmpty() ? name : target;
#endif
}

void SerialLine::setError(Error error, const QString& text) {
    m_error = error;
    m_errorText = text;
}

void SerialLine::report(int reason, const QString& text) {
    if (m_status)
        m_status(reason, text);
}

bool SerialLine::open(const QString& name) {
    if (m_port.isOpen()) {
        setError(AlreadyInUse, u"Port already in use"_s);
        return false;
    }
    const QString device = resolveDevice(name);
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        setError(OpenFailed, m_port.errorString());
        m_port.clearError();
        return false;
    }
    // On a pseudo-terminal the modem lines do not exist; that is no error.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clear(QSerialPort::AllDirections);
    m_port.clearError();
    m_reader.clear();
    m_device = device;
    ++m_session;
    setError(NoError);
    report(Opened, device);
    return true;
}

void SerialLine::close() {
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::AllDirections);
        m_port.setRequestToSend(false);
        m_port.setDataTerminalReady(false);
        m_port.close();
        m_port.clearError();
    }
    m_device.clear();
    m_reader.clear();
    ++m_session;
    setError(NoError);
    report(Closed, QString());
}

bool SerialLine::configure(const Settings& s) {
    if (!m_port.isOpen())
        return false; // nothing to configure; the error of the last open stays
    const bool ok = m_port.setBaudRate(s.baud) && m_port.setDataBits(s.dataBits) &&
                    m_port.setParity(s.parity) && m_port.setStopBits(s.stopBits) &&
                    m_port.setFlowControl(s.hardwareFlow   ? QSerialPort::HardwareControl
                                          : s.softwareFlow ? QSerialPort::SoftwareControl
                                                           : QSerialPort::NoFlowControl);
    if (!ok) {
        setError(ConfigureFailed, m_port.errorString());
        m_port.clearError();
        return false;
    }
    setError(NoError);
    return true;
}

void SerialLine::setExchangeLimits(qint64 maxBytes, int maxMs) {
    m_replyLimit = maxBytes;
    m_timeLimit = maxMs;
}

bool SerialLine::lineLost() const {
    const auto e = m_port.error();
    return e == QSerialPort::ReadError || e == QSerialPort::ResourceError;
}

void SerialLine::loseLine() {
    const QString text = m_port.errorString();
    close();
    setError(LineLost, text);
}

bool SerialLine::writeCommand(const QByteArray& bytes) {
    m_port.write(bytes);
    const QDeadlineTimer deadline(m_writeLimit);
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        if (m_port.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            continue;
        if (lineLost()) {
            loseLine();
            return false;
        }
        if (m_port.error() != QSerialPort::TimeoutError && m_port.error() != QSerialPort::NoError) {
            setError(WriteFailed, m_port.errorString());
            m_port.clearError();
            m_port.clear(QSerialPort::Output);
            return false;
        }
        m_port.clearError();
        if (deadline.hasExpired()) {
            // The handshake held the command back too long; drop it and read.
            setError(WriteTimedOut, u"Write timed out"_s);
            m_port.clear(QSerialPort::Output);
            return false;
        }
    }
    return m_port.isOpen();
}

bool SerialLine::giveUp(const QString& text) {
    // Whatever else is buffered belongs to the same endless reply.
    m_reader.clear();
    m_port.clear(QSerialPort::Input);
    setError(ReplyTooLong, text);
    return false;
}

bool SerialLine::readMore(const QElapsedTimer& clock, qint64& received) {
    if (!m_port.isOpen())
        return false;
    const qint64 left = m_timeLimit - clock.elapsed();
    if (left <= 0)
        return giveUp(u"Reply took too long"_s);
    if (m_port.bytesAvailable() == 0 &&
        !m_port.waitForReadyRead(int(qMin<qint64>(m_timeout, left)))) {
        if (lineLost()) {
            loseLine();
            return false;
        }
        m_port.clearError();
        if (clock.elapsed() >= m_timeLimit)
            return giveUp(u"Reply took too long"_s);
        if (m_error == NoError) // a write given up is the cause; keep it
            setError(ReadTimedOut, u"Timed out"_s);
        return false;
    }
    const QByteArray chunk = m_port.readAll();
    received += chunk.size();
    if (received > m_replyLimit)
        return giveUp(u"Reply too long"_s);
    m_reader.append(chunk);
    return true;
}

QString SerialLine::exchange(const QString& command) {
    static const QString crlf = u"\r\n"_s;
    static const QString ok = u"OK"_s;
    static const QString error = u"ERROR"_s;

    QString result;
    if (!m_port.isOpen()) {
        setError(NotOpen, u"Port not open"_s);
        return result;
    }
    setError(NoError);
    m_inExchange = true;
    // Pending input is kept: late bytes of an earlier reply start this one.
    writeCommand(CodePage::toBytes(command) + '\r');

    QElapsedTimer clock;
    clock.start();
    qint64 received = 0;
    QByteArray raw;
    for (;;) {
        if (!m_reader.takeLine(raw)) {
            if (readMore(clock, received))
                continue;
            result += crlf; // the read that failed yields an empty line
            break;
        }
        const QString line = CodePage::fromBytes(raw);
        if (line != command) {
            result += line;
            result += crlf;
        }
        if (line == ok || line == error)
            break;
    }
    m_inExchange = false;
    return result;
}
