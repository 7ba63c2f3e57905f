#pragma once

#include <QString>

class AddressBook;
class ProgressSink;

// Address-book files: one record a line, "number<TAB>name<TAB>phone", lines
// ended by CR LF. Lines that are empty or start with ";" are comments.
// Written in Windows-1251; read as UTF-8 when the bytes are valid UTF-8 with
// characters beyond ASCII (a byte-order mark is dropped), else as Windows-1251.

// Takes the file's records into the book: a record whose No is already shown
// is overwritten, others are appended, none is marked changed. A line that
// ends after the name (its last tab trimmed away) has an empty number. Capacity has no
// limit afterwards; MaxNo is the highest No shown. A file that cannot be read
// throws EFileError naming it; a line that does not start with a number and a
// tab throws EKelvorError "Неверный формат адресной книги", keeping the
// records of the lines before it.
void LoadFromCsv(AddressBook& book, const QString& path, ProgressSink& progress);

// Writes the book's shown records, in table order, replacing the file only
// once the new one is whole: on any failure (EFileError naming the file) the
// old file stays as it was. An edit in progress is posted first; the cursor
// and the change marks are left alone. Characters Windows-1251 lacks become
// "?" (namesNotInCodePage tells beforehand); a tab or line end inside a field
// becomes a blank.
void SaveToCsv(AddressBook& book, const QString& path, ProgressSink& progress);

// How many shown records have a name that Windows-1251 cannot hold whole.
int namesNotInCodePage(const AddressBook& book);
