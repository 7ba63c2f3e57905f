#pragma once

#include <QString>
#include <QStringList>

// The index range of the selected phone-book memory, as the handset gives it
// in its answer to AT+CPBR=?, e.g. "+CPBR: (1-250),40,14".
struct EntryRange {
    // What follows "AT+CPBR=" to read the whole range: "1,250".
    QString readArguments;
    // The last index of the range: 250.
    int lastIndex = 0;
};

// Takes the range from the first of the reply's lines that holds "+CPBR:"
// anywhere: what follows its first "(" up to the first ")" after that (the
// ends of the line where there is no such character). The last index is the
// text after its first "-" (all of it without a dash), blanks stripped; every
// "-" becomes "," in the read's arguments.
// Throws EKelvorError "Телефон не вернул параметры для чтения адресной книги"
// when no line holds "+CPBR:", and EConvertError when the last index is not a
// whole number (the further fields of a range without parentheses are not).
EntryRange ParseEntryRange(const QStringList& replyLines);
