#include "link/CodePage.h"

#include <QStringDecoder>
#include <array>
#include <memory>

namespace {

// Windows-1251 is a single-byte code page, so both directions are plain
// tables, built once from the platform's converter.
struct Tables {
    std::array<char16_t, 256> toUnicode{};
    std::unique_ptr<uchar[]> fromUnicode{new uchar[0x10000]};

    Tables() {
        std::fill_n(fromUnicode.get(), 0x10000, uchar('?'));
        QStringDecoder decoder("windows-1251");
        Q_ASSERT(decoder.isValid());
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            // A byte the code page leaves undefined maps to itself.
            const char16_t unit = s.size() == 1 ? s.at(0).unicode() : char16_t(b);
            toUnicode[b] = unit;
            fromUnicode[unit] = uchar(b);
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

namespace CodePage {

QByteArray toBytes(QStringView text) {
    const uchar* map = tables().fromUnicode.get();
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (const QChar c : text)
        *d++ = char(map[c.unicode()]);
    return out;
}

QString fromBytes(QByteArrayView bytes) {
    const auto& map = tables().toUnicode;
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char b : bytes)
        *d++ = QChar(map[uchar(b)]);
    return out;
}

uchar toByte(QChar c) {
    return tables().fromUnicode[c.unicode()];
}

} // namespace CodePage
