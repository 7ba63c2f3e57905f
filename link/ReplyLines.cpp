/*
 * Splits reply text at line ends in one pass and copies each non-blank piece into the list.
 */
#include "link/ReplyLines.h"

namespace {

// Any character at or below space counts as blank, so a line of only tabs or control characters is
// dropped.
bool isBlank(QStringView line) {
    for (const QChar c : line)
        if (c.unicode() > u' ')
            return false;
    return true;
}

} // namespace

QStringList splitReplyLines(QStringView reply) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = reply.size();
    auto take = [&](qsizetype end) {
        const QStringView line = reply.sliced(start, end - start);
        if (!isBlank(line))
            lines.append(line.toString());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = reply[i];
        if (c != u'\r' && c != u'\n')
            continue;
        take(i);
        // CR LF is consumed as one end. LF CR is two ends, and the empty line between them is
        // dropped as blank.
        if (c == u'\r' && i + 1 < n && reply[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        take(n);
    return lines;
}
