// The address-book file loader, on a file of the input's bytes, into an
// empty book and merged into a book with records, marks, a hidden deleted
// record and an edit in progress ("Дополнить"). The book is held against a
// model of the file's rules; afterwards it is whole (no edit, no loading,
// MaxNo above every shown number). A loaded book saved and loaded again
// saves to the same bytes.

#include "addressbook/AddressBook.h"
#include "addressbook/CsvAddressBook.h"
#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"
#include "platform/Errors.h"
#include "platform/ProgressSink.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

struct Row {
    int no = 0;
    QString name;
    QString phone;
    int flags = 0;
    bool changed = false;
    bool deleted = false;
    bool operator==(const Row&) const = default;
};

QString describe(const QList<Row>& rows) {
    QString out;
    for (const Row& r : rows)
        out += u"[%1|%2|%3|%4|%5%6]"_s.arg(r.no)
                   .arg(r.name, r.phone)
                   .arg(r.flags)
                   .arg(int(r.changed))
                   .arg(int(r.deleted));
    return out;
}

QList<Row> stored(AddressBook& book) {
    MemTable& t = book.PhoneBook;
    QList<Row> rows;
    t.detachFilter();
    for (int row = 0; row < t.recordCount(); ++row) {
        const MemRecord r = t.recordAt(row);
        rows.append({r.asInteger(AddressBook::No), r.asText(AddressBook::Name),
                     r.asText(AddressBook::Phone), r.asInteger(AddressBook::Flags),
                     r.asBoolean(AddressBook::Changed), r.asBoolean(AddressBook::Deleted)});
    }
    t.attachFilter();
    return rows;
}

bool looksUtf8(QByteArrayView bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (uchar(c) & 0x80) == 0; }))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

QStringView trimmed(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text;
}

// The file's rules on a model of the stored records; false when a line is
// not a record.
bool loadModel(QList<Row>& rows, const QString& text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(QStringView(text).sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(QStringView(text).sliced(start));

    for (QStringView line : lines) {
        if (trimmed(line).isEmpty() || trimmed(line).startsWith(u';'))
            continue;
        // Blanks go from both ends, but tabs at the end stay.
        while (!line.isEmpty() && line.front().unicode() <= u' ')
            line = line.sliced(1);
        while (!line.isEmpty() && line.back().unicode() <= u' ' && line.back() != u'\t')
            line.chop(1);
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            return false;
        Row row;
        try {
            row.no = toInteger(trimmed(line.first(tab)).toString());
        } catch (const EConvertError&) {
            return false;
        }
        QStringView rest = line.sliced(tab + 1);
        const qsizetype next = rest.indexOf(u'\t');
        row.name = trimmed(next >= 0 ? rest.first(next) : rest).toString().left(40);
        QString phone = next >= 0 ? trimmed(rest.sliced(next + 1)).toString() : QString();
        row.flags =
            phone.startsWith(u'+') ? AddressBook::InternationalType : AddressBook::LocalType;
        qsizetype plus = 0;
        while (plus < phone.size() && phone[plus] == u'+')
            ++plus;
        row.phone = phone.mid(plus).left(20);
        const auto shown = std::find_if(rows.begin(), rows.end(),
                                        [&](const Row& r) { return !r.deleted && r.no == row.no; });
        if (shown != rows.end())
            *shown = row;
        else
            rows.append(row);
    }
    return true;
}

QString decoded(const QByteArray& bytes) {
    if (looksUtf8(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return utf8.decode(bytes);
    }
    return CodePage::fromBytes(bytes);
}

// Loads the file; the error's message, empty when it loaded.
QString load(AddressBook& book, const QString& path) {
    NullProgress progress;
    QString error;
    try {
        LoadFromCsv(book, path, progress);
    } catch (const EKelvorError& e) {
        error = e.message();
        FUZZ_CHECK(error == u"Неверный формат адресной книги"_s, error);
    }
    FUZZ_CHECK(!book.Loading, error);
    FUZZ_CHECK(book.PhoneBook.state() == MemTable::State::Browse, error);
    FUZZ_CHECK(!book.PhoneBook.updatesSuspended(), error);
    FUZZ_CHECK(book.MaxNo >= book.highestShownNo(), error);
    FUZZ_CHECK(book.Capacity == AddressBook::NoLimit, error);
    return error;
}

QByteArray save(AddressBook& book, const QString& path) {
    NullProgress progress;
    SaveToCsv(book, path, progress);
    return Fuzz::readFile(path);
}

// A book the user worked on: records read from the handset, one changed,
// one deleted (hidden), one being edited.
void fill(AddressBook& book, QList<Row>& model) {
    MemTable& t = book.PhoneBook;
    {
        AddressBook::LoadingScope loading(book);
        for (int no : {1, 2, 3, 5}) {
            t.append();
            t.setInteger(AddressBook::No, no);
            t.setText(AddressBook::Name, u"Имя %1"_s.arg(no));
            t.enterText(AddressBook::Phone, u"+7916000000%1"_s.arg(no));
            t.post();
        }
    }
    book.MaxNo = 5;
    t.locate(AddressBook::No, 3);
    t.edit();
    t.setText(AddressBook::Name, u"Изменено"_s);
    t.post();
    t.locate(AddressBook::No, 5);
    t.edit();
    t.setBoolean(AddressBook::Deleted, true);
    t.post();
    t.locate(AddressBook::No, 2);
    t.edit();
    t.setText(AddressBook::Name, u"Правится"_s);
    model = {{1, u"Имя 1"_s, u"79160000001"_s, 145, false, false},
             {2, u"Правится"_s, u"79160000002"_s, 145, true, false},
             {3, u"Изменено"_s, u"79160000003"_s, 145, true, false},
             {5, u"Имя 5"_s, u"79160000005"_s, 145, true, true}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = Fuzz::input(data, size);
    const QString path = Fuzz::scratchFile(u"book.csv"_s);
    Fuzz::writeFile(path, bytes);
    const QString text = decoded(bytes.toByteArray());

    AddressBook fresh;
    QList<Row> freshModel;
    const QString error = load(fresh, path);
    FUZZ_CHECK(error.isEmpty() == loadModel(freshModel, text), error);
    FUZZ_CHECK(stored(fresh) == freshModel,
               describe(stored(fresh)) + u" / "_s + describe(freshModel));

    AddressBook merged;
    QList<Row> mergedModel;
    fill(merged, mergedModel);
    FUZZ_CHECK(load(merged, path) == error, error);
    loadModel(mergedModel, text);
    FUZZ_CHECK(stored(merged) == mergedModel,
               describe(stored(merged)) + u" / "_s + describe(mergedModel));

    // Saved and loaded again: the same records, but for characters that
    // Windows-1251 lacks (saved as "?"), a tab inside a number, which the
    // file cannot hold (it is saved as a blank), and
    // blanks that a name or number cut to its field's size may end with (the
    // next load trims them); once more, the same file. (A saved file whose Windows-1251
    // bytes happen to be valid UTF-8 is read as UTF-8; such names are not
    // what a phone book holds.)
    if (!error.isEmpty())
        return 0;
    const QString copy = Fuzz::scratchFile(u"copy.csv"_s);
    const QByteArray first = save(fresh, copy);
    if (looksUtf8(first))
        return 0;
    AddressBook again;
    FUZZ_CHECK(load(again, copy).isEmpty(), QString::fromLatin1(first.toPercentEncoding()));
    QList<Row> expected = stored(fresh);
    auto chopBlanks = [](QString text) {
        text = CodePage::fromBytes(CodePage::toBytes(text));
        while (!text.isEmpty() && text.back().unicode() <= u' ')
            text.chop(1);
        return text;
    };
    for (Row& r : expected) {
        r.name = chopBlanks(r.name);
        r.phone = chopBlanks(r.phone.replace(u'\t', u' '));
    }
    FUZZ_CHECK(stored(again) == expected, describe(stored(again)) + u" / "_s + describe(expected));
    const QByteArray second = save(again, copy);
    AddressBook third;
    FUZZ_CHECK(load(third, copy).isEmpty(), QString::fromLatin1(second.toPercentEncoding()));
    FUZZ_CHECK(save(third, copy) == second, QString::fromLatin1(second.toPercentEncoding()));
    return 0;
}
