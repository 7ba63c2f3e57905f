#include "link/TCOMPort.h"

#include "link/HandsetText.h"
#include "link/ReplyLines.h"
#include "link/SerialLine.h"

#include <QMutexLocker>
#include <QTimer>

using namespace Qt::StringLiterals;

TCOMPort::TCOMPort(const QString& portName, int baud, QObject* parent)
    : QObject(parent) {
    KeepAliveTimer = new QTimer(this);
    KeepAliveTimer->setInterval(KeepAliveInterval);
    connect(KeepAliveTimer, &QTimer::timeout, this, &TCOMPort::KeepAlive);
    KeepAliveTimer->start();
    Serial = std::make_unique<SerialLine>();
    Serial->setStatusHandler(
        [this](int reason, const QString& text) { SerialStatus(reason, text); });
    // The open reports "opened", which sends the first keep-alive at once,
    // still with the line settings the port opened with.
    SetPort(portName);
    SetBaud(baud);
}

TCOMPort::~TCOMPort() {
    delete KeepAliveTimer;
    KeepAliveTimer = nullptr;
    // Closing reports "closed" while the channel is still whole.
    Serial.reset();
}

void TCOMPort::SetPort(const QString& portName) {
    Serial->open(portName);
    m_portName = portName;
}

void TCOMPort::SetBaud(int baud) {
    SerialLine::Settings settings;
    settings.baud = baud;
    Serial->configure(settings); // a closed port keeps no settings
    m_baud = baud;
}

void TCOMPort::ClosePort() {
    if (m_opened)
        Serial->close();
    m_opened = false;
}

bool TCOMPort::OpenPort() {
    // The open's own result: the keep-alive it runs records errors of its own.
    return Serial->open(m_portName);
}

int TCOMPort::LastError() const {
    return Serial->lastError();
}

bool TCOMPort::SendCommand(const QString& command, QStringList* lines, QString& reply,
                           int timeout) {
    reply = u"ERROR"_s;
    if (!m_opened)
        return false;
    QMutexLocker locker(&Lock);
    Serial->setExchangeTimeout(timeout);
    reply = Serial->exchange(command);
    const bool whole = Serial->isOpen() && Serial->lastError() == SerialLine::NoError;
    if (lines)
        *lines = splitReplyLines(reply);
    return whole;
}

QString TCOMPort::SendCommand(const QString& command, int timeout) {
    QString reply;
    SendCommand(command, nullptr, reply, timeout);
    return reply;
}

TCOMPort::Hold::Hold(TCOMPort& port)
    : m_port(port) {
    m_port.Lock.lock();
    ++m_port.m_holds;
}

TCOMPort::Hold::~Hold() {
    --m_port.m_holds;
    m_port.Lock.unlock();
}

void TCOMPort::SetExchangeLimits(qint64 maxBytes, int maxMs) {
    Serial->setExchangeLimits(maxBytes, maxMs);
}

void TCOMPort::KeepAlive() {
    // A tick inside an operation is skipped: the operation's next command
    // tells soon enough whether the handset is there.
    if (!m_opened || m_holds > 0)
        return;
    QString reply;
    SendCommand(u"AT"_s, nullptr, reply, KeepAliveTimeout);
    m_connected = IsOK(reply);
}

void TCOMPort::SerialStatus(int reason, const QString&) {
    if (reason == SerialLine::Closed) {
        m_opened = false;
    } else if (reason == SerialLine::Opened) {
        m_opened = true;
        KeepAlive();
    }
}
