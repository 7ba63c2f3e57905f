/*
 * Turns a message text into UCS-2 hex pieces and stores each piece with its own write command,
 * after switching the handset to text mode and the hex character set. send checks every answer and
 * throws, so no command follows a failed one.
 */
#include "messages/StoreMessage.h"

#include "link/HandsetText.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

using namespace Qt::StringLiterals;

namespace {

// 40 characters of four hex digits each.
constexpr qsizetype ChunkDigits = 160;
constexpr QChar CtrlZ = QChar(26);

// One transaction; its own result says whether the answer came whole, and a
// whole answer ends in "OK" or "ERROR".
void send(TCOMPort& port, const QString& command, int timeout) {
    QStringList lines;
    QString reply;
    const bool whole = port.SendCommand(command, &lines, reply, timeout);
    if (!whole || lines.isEmpty() || lines.constLast() != u"OK"_s)
        throw EATException(u"Ошибка при сохранении сообщения в телефоне"_s, command);
}

} // namespace

QString MessageHex(const QString& text) {
    QString oneLine = text;
    oneLine.replace(u"\r\n"_s, u" "_s);
    return UCS2HexEncode(oneLine);
}

QStringList MessageChunks(const QString& text) {
    const QString hex = MessageHex(text);
    QStringList chunks;
    // Example: 100 characters give 400 digits, cut into pieces of 160, 160 and 80 digits, so three
    // stored messages.
    for (qsizetype at = 0; at < hex.size(); at += ChunkDigits)
        chunks << hex.mid(at, ChunkDigits);
    return chunks;
}

QString StoreCommand(const QString& recipient, const QString& chunk) {
    // Ctrl-Z ends the message body in GSM 07.05 text mode.
    return u"AT+CMGW=\"+"_s + recipient + u"\"\r\n"_s + chunk + CtrlZ;
}

void StoreMessage(TCOMPort& port, const QString& recipient, const QString& text,
                  ProgressSink& progress, int timeout) {
    const TCOMPort::Hold hold(port);
    const QStringList chunks = MessageChunks(text);
    // With no text there are no pieces: SetMax gets 0, and only the two setup commands are sent.
    progress.SetMax(int(chunks.size()));
    progress.SetMessage(u"Сохранение сообщения в телефоне"_s);
    send(port, u"AT+CMGF=1"_s, timeout);
    send(port, u"AT+CSCS=\"HEX\""_s, timeout);
    for (const QString& chunk : chunks) {
        send(port, StoreCommand(recipient, chunk), timeout);
        progress.StepIt();
    }
}
