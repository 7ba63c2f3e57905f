#pragma once

#include <QStringView>

// Blanks and control characters at both ends go: entry lines of the handset
// and lines of address-book files are trimmed this way, field by field.
inline QStringView trimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.sliced(first, last - first);
}
