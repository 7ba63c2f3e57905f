#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The program's text is QString; where it meets the serial line (and files)
// it becomes 8-bit Windows-1251, the code page the handset software speaks.
// Every such conversion goes through here.
namespace CodePage {

// A character the code page lacks becomes '?', as the system conversion does.
QByteArray toBytes(QStringView text);
QString fromBytes(QByteArrayView bytes);

// The code-page byte of one character ('?' when it has none).
uchar toByte(QChar c);

} // namespace CodePage
