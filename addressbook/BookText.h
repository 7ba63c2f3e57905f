#pragma once

#include <QStringView>

// Blanks and control characters at both ends go: entry lines and replies of
// the handset and lines of address-book files are trimmed this way, field by
// field.
inline QStringView trimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.sliced(first, last - first);
}

// An entry line's fields: the text before the first comma and the rest after
// it. Without a comma there is no field, and the rest is the whole text.
struct CommaSplit {
    QStringView head;
    QStringView rest;
    bool found = false;
};

inline CommaSplit splitAtComma(QStringView text) {
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return {QStringView(), text, false};
    return {text.first(comma), text.sliced(comma + 1), true};
}
