// The in-memory table with a large phone book: 100 000 records appended and
// posted through the address book's events, looked up by No, read the way a
// phone book comes in (look up, edit or append, post), saved and loaded.
// Prints the time of each step and the peak memory of the process so far.
// Goals: save and load under 0.5 s each, peak under 100 MB.

#include "platform/MemTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int records = 100000;

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
}

void report(const char* step, QElapsedTimer& timer) {
    std::printf("%-44s %8.3f s   peak %4ld MB\n", step, double(timer.nsecsElapsed()) / 1e9,
                peakMegabytes());
    std::fflush(stdout);
    timer.restart();
}

struct Book {
    MemTable t;
    int no, name, phone, changed, deleted, flags;
    int maxNo = 0;
    bool loading = false;

    Book() {
        no = t.addField(u"No"_s, MemFieldType::Integer, 0, u"№ записи"_s);
        name = t.addField(u"Name"_s, MemFieldType::Text, 40, u"Имя"_s);
        phone = t.addField(u"Phone"_s, MemFieldType::Text, 20, u"Телефон"_s);
        t.addField(u"PhoneHome"_s, MemFieldType::Text, 20);
        t.addField(u"PhoneWork"_s, MemFieldType::Text, 20);
        t.addField(u"EMail"_s, MemFieldType::Text, 40);
        t.addField(u"Group"_s, MemFieldType::Integer);
        t.addField(u"Picture"_s, MemFieldType::Integer);
        t.addField(u"Melody"_s, MemFieldType::Integer);
        changed = t.addField(u"Changed"_s, MemFieldType::Boolean);
        deleted = t.addField(u"Deleted"_s, MemFieldType::Boolean);
        flags = t.addField(u"Flags"_s, MemFieldType::Integer);
        t.setOnNewRecord([this](MemTable& table) {
            table.setBoolean(deleted, false);
            if (!loading)
                table.setInteger(no, ++maxNo);
        });
        t.setBeforePost([this](MemTable& table) { table.setBoolean(changed, !loading); });
        t.setFilter([this](const MemRecord& r) { return !r.asBoolean(deleted); });
        t.open();
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ab.bin"_s);
    std::printf("setup: %d records of the address book's 12 fields, Deleted filter attached\n",
                records);
    std::printf("peak at start: %ld MB\n", peakMegabytes());

    QElapsedTimer timer;
    timer.start();
    Book book;
    {
        MemTable::UpdateGuard guard(book.t);
        for (int i = 0; i < records; ++i) {
            book.t.append();
            book.t.setText(book.name, u"Абонент номер %1"_s.arg(i));
            book.t.enterText(book.phone, u"+7916%1"_s.arg(i, 7, 10, QLatin1Char('0')));
            book.t.setInteger(book.flags, 145);
            book.t.post();
        }
    }
    report("append + post, numbered by the event", timer);

    long found = 0;
    for (int i = 1; i <= records; ++i)
        found += book.t.locate(book.no, i);
    report("look up every No", timer);
    if (found != records)
        std::printf("  !! only %ld of %d found\n", found, records);

    book.loading = true;
    {
        MemTable::UpdateGuard guard(book.t);
        for (int i = 0; i < records; ++i) {
            const int number = records - i; // every entry overwrites a record
            if (book.t.locate(book.no, number))
                book.t.edit();
            else
                book.t.append();
            book.t.setInteger(book.no, number);
            book.t.setText(book.phone, u"8495%1"_s.arg(i, 7, 10, QLatin1Char('0')));
            book.t.setInteger(book.flags, 129);
            book.t.post();
        }
    }
    book.loading = false;
    report("read pattern: look up, edit, post", timer);

    book.t.save(path);
    report("save", timer);
    std::printf("  file: %lld bytes\n", QFileInfo(path).size());

    book.t.load(path); // as a snapshot is loaded: over what the table holds
    report("load over the table's 100 000 records", timer);
    const int loaded = book.t.recordCount();

    book.t.close();
    book.t.open();
    book.t.load(path);
    report("load into the emptied table", timer);

    if (loaded != records || book.t.recordCount() != records)
        std::printf("  !! loaded %d and %d records\n", loaded, book.t.recordCount());
    std::printf("goals: save < 0.5 s, load < 0.5 s, peak < 100 MB\n");
    return 0;
}
