// Sorted views of a large table: an address book of 10 000 records (or as
// many as given) shown in a table view, sorted by name in Russian collation
// and by a name looked up in another table, as the look-up grid and the
// message list do. Prints the time of each step: sorting, sorting again,
// single posts that move a record, new records posted into place, deletions,
// a filter change and a reload, next to the same work on an unsorted model.
//
//   bench_sort [--no-view] [records]
//
// --no-view: the model alone, without the table view's own work.

#include "platform/MemTable.h"
#include "platform/MemTableModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int singleSteps = 1000; // posts, appends and deletions, one by one
bool withView = true;

struct Book {
    MemTable t;
    int no, name, phone, deleted;

    Book() {
        no = t.addField(u"No"_s, MemFieldType::Integer);
        name = t.addField(u"Name"_s, MemFieldType::Text, 40);
        phone = t.addField(u"Phone"_s, MemFieldType::Text, 20);
        deleted = t.addField(u"Deleted"_s, MemFieldType::Boolean);
        t.setFilter([this](const MemRecord& r) { return !r.asBoolean(deleted); });
        t.open();
    }
};

// Names that look like people's, in no order: surname, given name.
QString personName(quint32 seed) {
    static const QStringList surnames = {
        u"Иванов"_s, u"Смирнова"_s,  u"Ёлкин"_s,    u"Кузнецов"_s, u"Попова"_s,  u"Васильев"_s,
        u"Петров"_s, u"Соколова"_s,  u"Михайлов"_s, u"Новикова"_s, u"Фёдоров"_s, u"Морозова"_s,
        u"Волков"_s, u"Алексеева"_s, u"Лебедев"_s,  u"Семёнова"_s, u"Егоров"_s,  u"Smith"_s};
    static const QStringList given = {u"Анна"_s,  u"Борис"_s,  u"Вера"_s,  u"Глеб"_s,
                                      u"Дарья"_s, u"Егор"_s,   u"Жанна"_s, u"Зоя"_s,
                                      u"Игорь"_s, u"Ксения"_s, u"Лев"_s,   u"John"_s};
    seed = seed * 2654435761u;
    return surnames[(seed >> 8) % surnames.size()] + u' ' + given[(seed >> 20) % given.size()] +
           u' ' + QString::number(seed % 1000);
}

void report(const char* step, QElapsedTimer& timer, int count = 1) {
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (count > 1)
        std::printf("%-52s %8.3f s  %8.1f us each\n", step, seconds, seconds * 1e6 / count);
    else
        std::printf("%-52s %8.3f s\n", step, seconds);
    std::fflush(stdout);
    timer.restart();
}

// The steps every model goes through, timed.
void run(const char* title, int records, const std::function<void(MemTableModel&)>& setUp) {
    std::printf("\n%s\n", title);
    Book book;
    {
        MemTable::UpdateGuard guard(book.t);
        for (int i = 0; i < records; ++i) {
            book.t.append();
            book.t.setInteger(book.no, i + 1);
            book.t.setText(book.name, personName(i));
            book.t.setText(book.phone, QString::number(1000000 + i));
            book.t.post();
        }
    }
    QTableView view;
    auto* model = new MemTableModel(&book.t, &view);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (withView) {
        model->attachView(&view);
        view.resize(800, 600);
        view.show();
    }
    for (int row = 0; withView && row < records; row += records / 50) // a spread-out selection
        view.selectionModel()->select(model->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QElapsedTimer timer;
    timer.start();
    setUp(*model);
    report("sort", timer);
    model->resort();
    report("sort again (resort)", timer);

    for (int i = 0; i < singleSteps; ++i) {
        book.t.gotoRow((i * 7919) % records);
        book.t.edit();
        book.t.setText(book.name, personName(records + i));
        book.t.post();
    }
    report("edit + post of a name (the record moves)", timer, singleSteps);

    for (int i = 0; i < singleSteps; ++i) {
        book.t.append();
        book.t.setText(book.name, personName(2 * records + i));
        book.t.setText(book.phone, QString::number(1000000 + i));
        book.t.post();
    }
    report("append + post (the pending row takes its place)", timer, singleSteps);

    for (int i = 0; i < singleSteps; ++i) {
        book.t.gotoRow((i * 104729) % book.t.recordCount());
        book.t.remove();
    }
    report("delete", timer, singleSteps);

    book.t.refresh();
    report("filter refreshed (the views reset)", timer);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"ab.bin"_s);
    book.t.save(path);
    timer.restart();
    book.t.load(path);
    report("load of the saved table", timer);

    // The order checked after all this.
    const auto compare = MemTableModel::collation(QLocale(u"ru_RU"_s));
    int misplaced = 0;
    for (int row = 0; model->isSorted() && row + 1 < model->rowCount(); ++row) {
        const QString x = model->index(row, model->sortColumn()).data().toString();
        const QString y = model->index(row + 1, model->sortColumn()).data().toString();
        if (!x.isEmpty() && (y.isEmpty() || compare(x, y) > 0))
            ++misplaced;
    }
    if (misplaced)
        std::printf("  !! %d rows out of order\n", misplaced);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int records = 10000;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--no-view") == 0)
            withView = false;
        else
            records = std::max(100, atoi(argv[i]));
    }
    std::printf("setup: %d records, %s, a selection of 50 rows; "
                "%d single edits, appends and deletions\n",
                records, withView ? "in a table view" : "no view", singleSteps);

    // The look-up of the message list: a number's name in another table.
    QHash<QString, QString> names;
    for (int i = 0; i < records; i += 2) // every second number has a name
        names.insert(QString::number(1000000 + i), personName(3 * records + i));

    run("table order (no sort)", records, [](MemTableModel&) {});
    run("by Name, Russian collation", records, [](MemTableModel& model) {
        model.setSortCompare(MemTableModel::collation(QLocale(u"ru_RU"_s)));
        model.sort(model.columnOf(u"Name"));
    });
    run("by a looked-up name (computed column), Russian collation", records,
        [&](MemTableModel& model) {
            const int phone = model.table()->fieldIndex(u"Phone");
            QList<MemTableColumn> columns = model.columns();
            columns.append(
                {.name = u"SenderFullName"_s, .text = [&names, phone](const MemRecord& r) {
                     return names.value(r.asText(phone));
                 }});
            model.setColumns(columns);
            model.setSortCompare(MemTableModel::collation(QLocale(u"ru_RU"_s)));
            model.sort(model.columnOf(u"SenderFullName"));
        });
    return 0;
}
