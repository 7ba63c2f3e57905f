#include "addressbook/CsvAddressBook.h"

#include "addressbook/AddressBook.h"
#include "addressbook/BookText.h"
#include "link/CodePage.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lines go to the file in pieces of about this size.
constexpr qsizetype WriteChunk = 64 * 1024;

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Valid UTF-8 that is not plain ASCII is taken as UTF-8 (its byte-order mark
// dropped); anything else is Windows-1251, in which every byte is a character.
QString decodeFile(const QByteArray& bytes) {
    const bool ascii =
        std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (uchar(c) & 0x80) == 0; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    return CodePage::fromBytes(bytes);
}

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(u"Не удаётся открыть файл «%1»"_s.arg(shownPath(path)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(u"Не удаётся прочитать файл «%1»"_s.arg(shownPath(path)));
    return decodeFile(bytes);
}

// CR LF, a lone LF and a lone CR each end a line; a last line end adds no
// empty line.
QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

// A record line keeps the tabs at its end: a record saved with an empty number
// (or an empty name and number) ends in the tabs that separate those fields.
// Everything else up to a blank goes from both ends.
QStringView trimRecordLine(QStringView line) {
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line[first].unicode() <= u' ')
        ++first;
    while (last > first && line[last - 1].unicode() <= u' ' && line[last - 1] != u'\t')
        --last;
    return line.sliced(first, last - first);
}

// A field cannot hold a tab or a line end (a name from the handset may): each
// becomes a blank, so that the file still loads line by line.
QString field(QString text) {
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

[[noreturn]] void badFormat() {
    throw EKelvorError(u"Неверный формат адресной книги"_s);
}

// One record line, trimmed and not a comment: number, name, phone.
void takeLine(AddressBook& book, QStringView line) {
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0)
        badFormat();
    int number = 0;
    try {
        number = toInteger(trimBlanks(line.first(tab)).toString());
    } catch (const EConvertError&) {
        badFormat();
    }
    book.MaxNo = std::max(book.MaxNo, number);
    QStringView rest = line.sliced(tab + 1);
    // Without a second tab (an editor that trims lines took it) the rest is
    // the name alone, and the number is empty.
    QStringView name = rest;
    QStringView phone;
    if (const qsizetype next = rest.indexOf(u'\t'); next >= 0) {
        name = rest.first(next);
        phone = rest.sliced(next + 1);
    }

    book.storeRecord(number, [&](MemTable& table) {
        table.setText(AddressBook::Name, trimBlanks(name).toString());
        table.enterText(AddressBook::Phone, trimBlanks(phone).toString());
    });
}

// The end of every load: Loading off, the cursor on the first record, and
// MaxNo above every shown number, so that a merge ("Дополнить") cannot lead
// to a new record taking a number already in the table.
class LoadScope {
public:
    explicit LoadScope(AddressBook& book)
        : m_book(book) {}
    ~LoadScope() {
        m_book.PhoneBook.cancel();
        m_book.Loading = false;
        m_book.PhoneBook.first();
        m_book.raiseMaxNoToShown();
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    AddressBook& m_book;
};

} // namespace

void LoadFromCsv(AddressBook& book, const QString& path, ProgressSink& progress) {
    // An edit in progress is the user's: posted now, it keeps its change mark
    // ("Дополнить" merges into the table as it stands).
    book.PhoneBook.checkBrowseMode();
    book.MaxNo = 0;
    book.Capacity = AddressBook::NoLimit;
    MemTable& table = book.PhoneBook;
    MemTable::UpdateGuard updates(table);
    LoadScope scope(book);
    const QString text = readFile(path);
    const QList<QStringView> lines = splitLines(text);

    book.Loading = true;
    progress.SetMax(int(lines.size()));
    progress.SetMessage(u"Чтение адресной книги"_s);
    for (const QStringView raw : lines) {
        const QStringView line = trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        takeLine(book, trimRecordLine(raw));
        progress.StepIt();
    }
}

void SaveToCsv(AddressBook& book, const QString& path, ProgressSink& progress) {
    progress.SetMessage(u"Сохранение адресной книги"_s);
    // The new text goes to a temporary file beside the old one, which it
    // replaces only when it is whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(u"Не удаётся создать файл «%1»"_s.arg(shownPath(path)));

    const MemTable& table = book.PhoneBook;
    book.PhoneBook.checkBrowseMode();
    const int count = table.recordCount();
    progress.SetMax(count);
    QByteArray bytes;
    auto flush = [&] {
        if (file.write(bytes) != bytes.size())
            throw EFileError(u"Не удаётся записать файл «%1»"_s.arg(shownPath(path)));
        bytes.clear();
    };
    for (int row = 0; row < count; ++row) {
        const MemRecord record = table.recordAt(row);
        bytes +=
            CodePage::toBytes(QString(QString::number(record.asInteger(AddressBook::No)) + u'\t' +
                                      field(record.asText(AddressBook::Name)) + u'\t' +
                                      field(record.displayText(AddressBook::Phone)) + u"\r\n"_s));
        if (bytes.size() >= WriteChunk)
            flush();
        progress.StepIt();
    }
    flush();
    if (!commitWhole(file))
        throw EFileError(u"Не удаётся записать файл «%1»"_s.arg(shownPath(path)));
}

int namesNotInCodePage(const AddressBook& book) {
    const MemTable& table = book.PhoneBook;
    int count = 0;
    for (int row = 0; row < table.recordCount(); ++row) {
        const QString name = table.recordAt(row).asText(AddressBook::Name);
        const bool lost = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
            return c != u'?' && CodePage::toByte(c) == uchar('?');
        });
        count += lost ? 1 : 0;
    }
    return count;
}
