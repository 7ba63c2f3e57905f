#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The input of the serial target: what the program does, step by step, and
// the bytes the far end of the line sends before each step. Steps are
// separated by the two bytes FE FF; a step's first byte says what the
// program does (modulo the number of actions), the rest is sent.
namespace SerialScript {

enum Action : quint8 {
    At,            // SendCommand "AT"
    RangeQuery,    // SendCommand "AT+CPBR=?"
    RangeRead,     // SendCommand "AT+CPBR=1,250"
    Maker,         // SendCommand "at+cgmi"
    ReadEntries,   // TCOMPort::ReadEntries (two commands)
    ReadPhoneBook, // a phone book read into an address book (four commands)
    HangUp,        // the far end sends, then hangs up; the next step gets a new line
    ClosedPort,    // the channel is closed, asked, opened again; the bytes come after
    ActionCount
};

inline constexpr char separator[] = "\xFE\xFF";

struct Step {
    Action action = At;
    QByteArray bytes;
};

inline QList<Step> parse(QByteArrayView input) {
    QList<Step> steps;
    while (!input.isEmpty()) {
        qsizetype end = input.indexOf(QByteArrayView(separator, 2));
        if (end < 0)
            end = input.size();
        const QByteArrayView record = input.first(end);
        input = input.sliced(qMin(end + 2, input.size()));
        if (record.isEmpty())
            continue;
        steps.append({Action(quint8(record[0]) % ActionCount), record.sliced(1).toByteArray()});
    }
    return steps;
}

inline QByteArray make(const QList<Step>& steps) {
    QByteArray out;
    for (const Step& s : steps) {
        if (!out.isEmpty())
            out.append(separator, 2);
        out.append(char(s.action)).append(s.bytes);
    }
    return out;
}

} // namespace SerialScript
