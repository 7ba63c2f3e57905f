#pragma once

#include "link/TCOMPort.h"

#include <QString>
#include <QStringList>

class ProgressSink;

// Storing a message in the handset's message memory with the text-mode
// commands of GSM 07.05: "AT+CMGF=1", "AT+CSCS=\"HEX\"", then one
// "AT+CMGW=\"+<recipient>\"" CR LF <hex> Ctrl-Z per piece of at most 40
// characters. Each piece becomes a message of its own in the handset,
// addressed to "+" and the recipient whatever the number's type.

// The text as the handset takes it: every CR LF pair a blank, then four
// upper-case hex digits per UTF-16 unit.
QString MessageHex(const QString& text);
// The hex text in pieces of at most 160 digits, in order; none for no text.
QStringList MessageChunks(const QString& text);
// The command that stores one piece.
QString StoreCommand(const QString& recipient, const QString& chunk);

// Sends the commands for `text` under the channel's hold, so no keep-alive
// comes between them. Every answer is checked: the first command that does
// not get a whole answer ending in "OK" (the handset refused it, fell silent
// or went away, the port is closed) ends the storing with EATException
// "Ошибка при сохранении сообщения в телефоне", which carries that command;
// the pieces after it are not sent. The sink gets SetMax(pieces), a message
// and one step per piece stored.
void StoreMessage(TCOMPort& port, const QString& recipient, const QString& text,
                  ProgressSink& progress, int timeout = TCOMPort::CommandTimeout);
