// The channel's line splitter, fed the handset's bytes whole, byte by byte
// and in pieces of every size, taking lines eagerly or one at a time as an
// exchange does: every way must give the lines of one reference reading, and
// the reply lines the channel hands to its callers must be those lines less
// the blank ones.

#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "link/LineReader.h"
#include "link/ReplyLines.h"

#include <QList>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Reading {
    QList<QByteArray> lines;
    qsizetype pending = 0;
    bool operator==(const Reading&) const = default;
};

// CR LF, LF CR, a lone CR and a lone LF each end a line once.
Reading reference(QByteArrayView bytes) {
    Reading r;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        r.lines.append(bytes.sliced(start, i - start).toByteArray());
        const char other = c == '\r' ? '\n' : '\r';
        i += (i + 1 < bytes.size() && bytes[i + 1] == other) ? 2 : 1;
        start = i;
    }
    r.pending = bytes.size() - start;
    return r;
}

// Feeds the bytes in pieces; after each piece takes every line, or only one
// (the exchange stops at its final line and the rest waits for the next).
Reading feed(QByteArrayView bytes, const std::function<int()>& pieceSize, bool oneAtATime) {
    LineReader reader;
    Reading r;
    QByteArray line;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = qMin<qsizetype>(pieceSize(), bytes.size() - at);
        reader.append(bytes.sliced(at, n).toByteArray());
        at += n;
        if (oneAtATime) {
            if (reader.takeLine(line))
                r.lines.append(line);
            continue;
        }
        while (reader.takeLine(line))
            r.lines.append(line);
    }
    while (reader.takeLine(line))
        r.lines.append(line);
    r.pending = reader.pending();
    return r;
}

QString describe(const Reading& r) {
    QString out;
    for (const QByteArray& l : r.lines)
        out += QString::fromLatin1(l.toPercentEncoding()) + u'|';
    return out + QString::number(r.pending);
}

bool blank(QStringView line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= u' '; });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = Fuzz::input(data, size);
    const Reading expected = reference(bytes);
    const quint32 seed = quint32(size) ^ (size ? data[size / 2] : 0u);

    auto random = [](quint32 seed, int largest) {
        return [pieces = Fuzz::Pieces(seed, largest)]() mutable { return pieces.next(); };
    };
    auto fixed = [](int n) { return [n] { return n; }; };
    const Reading whole = feed(bytes, fixed(int(qMax<size_t>(size, 1))), false);
    FUZZ_CHECK(whole == expected, describe(whole) + u" / "_s + describe(expected));
    FUZZ_CHECK(feed(bytes, fixed(1), false) == expected, describe(expected));
    FUZZ_CHECK(feed(bytes, fixed(1), true) == expected, describe(expected));
    FUZZ_CHECK(feed(bytes, random(seed, 7), false) == expected, describe(expected));
    FUZZ_CHECK(feed(bytes, random(seed, 3), true) == expected, describe(expected));

    // The reply of an exchange is its lines, each followed by CR LF; its
    // callers get the lines that are not blank.
    QString reply;
    QStringList shown;
    for (const QByteArray& l : expected.lines) {
        const QString text = CodePage::fromBytes(l);
        reply += text + u"\r\n"_s;
        if (!blank(text))
            shown.append(text);
    }
    FUZZ_CHECK(splitReplyLines(reply) == shown, reply);

    // Any text: split at every CR and LF, blank lines dropped.
    const QString text = CodePage::fromBytes(bytes);
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
            const QStringView piece = QStringView(text).sliced(start, i - start);
            if (!blank(piece))
                pieces.append(piece.toString());
            start = i + 1;
        }
    }
    FUZZ_CHECK(splitReplyLines(text) == pieces, text);
    return 0;
}
