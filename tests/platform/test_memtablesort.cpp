// Sorted views of a MemTable: a model row is not a table row, yet the cursor,
// the selection, the row styles and the pending row stay on their records.

#include "platform/Dialogs.h"
#include "platform/MemTable.h"
#include "platform/MemTableModel.h"
#include "tests/platform/PhoneTable.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Typing.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Russian locale shared by the sorted grids and by expectedByName, so the model's collation and
// the independent reference sort follow the same ordering rules.
const QLocale russian(u"ru_RU"_s);

// Collects the display texts of one column, top down over every model row with the pending row
// included, so a comparison sees exactly what a view would show.
QStringList columnTexts(const QAbstractItemModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// A phone book as the address-book panel keeps it: the number rule on Phone,
// the change marks, deleted records hidden by the filter.
struct Book : PhoneTable {
    // Highest No handed out so far: useEvents seeds it from the loaded records, the new-record
    // event increments it, and a cancelled insert gives its number back.
    int nextNo = 0;

    Book() {
        // The filter hides only records whose deleted flag reads true; add never sets that flag,
        // and the tests expect such records to be shown.
        t.setFilter([this](const MemRecord& r) { return !r.asBoolean(deleted); });
    }
    // A record as it comes from a file: no events, values as given (none: null).
    MemBookmark add(std::optional<int> number, const QString& text,
                    std::optional<bool> mark = false) {
        // Appends and posts one record and leaves the cursor on it; before useEvents no events
        // run, so fields not given stay null, which the sort tests need for a null No, a null name
        // and a null change mark.
        t.append();
        if (number)
            t.setInteger(no, *number);
        // A null QString leaves the name null, while an empty one stores an empty text;
        // sortByField expects both to sort among the empties.
        if (!text.isNull())
            t.setText(name, text);
        // Only std::nullopt leaves the change mark null; the default false stores an explicit
        // false.
        if (mark)
            t.setBoolean(changed, *mark);
        t.post();
        // Bookmark of the record just posted; the tests use it to find the record after rows have
        // moved under sorting and filtering.
        return t.bookmark();
    }
    // From now on the panel's events: numbering, change marks, numbers given back.
    void useEvents() {
        nextNo = 0;
        // Seeds from the largest No among the records already stored: for SortedGrid's records
        // numbered 1 to 5, the first new record gets 6.
        for (int row = 0; row < t.recordCount(); ++row)
            nextNo = std::max(nextNo, t.recordAt(row).asInteger(no));
        t.setOnNewRecord([this](MemTable& table) {
            // New records come in as not deleted, so the default filter shows them, and get the
            // next free number.
            table.setBoolean(deleted, false);
            table.setInteger(no, ++nextNo);
        });
        // Every post, of a new or an edited record, sets the change mark; the row-style and edit
        // tests read it back as True.
        t.setBeforePost([this](MemTable& table) { table.setBoolean(changed, true); });
        // wasInsert converts to 0 or 1, so only a cancelled insert returns its number: after
        // cancelling record 6, nextNo is 5 again.
        t.setAfterCancel([this](MemTable&, bool wasInsert) { nextNo -= wasInsert; });
    }
    // The newest record of the table.
    MemBookmark newest() const { return t.bookmarkAt(t.recordCount() - 1); }
};

// The look-up grid: the phone book sorted by name in Russian collation, in a
// table view, whole rows selected. Records in table order: Вера, анна, Борис,
// Анна, Галина; sorted: анна, Анна, Борис, Вера, Галина.
struct SortedGrid {
    Book book;
    // Binds to book.t, so book must stay declared before this member.
    MemTable& t = book.t;
    MemBookmark vera, anna, boris, bigAnna, galina;
    MemTableModel* model = nullptr;
    QTableView view;

    // Records are added before useEvents, so the loaded ones keep their given numbers and an
    // explicit false change mark, and none starts out drawn as changed.
    SortedGrid() {
        vera = book.add(1, u"Вера"_s);
        anna = book.add(2, u"анна"_s);
        boris = book.add(3, u"Борис"_s);
        bigAnna = book.add(4, u"Анна"_s);
        galina = book.add(5, u"Галина"_s);
        book.useEvents();
        // Puts the cursor on Вера, table row 0, before the model exists; cursorFollowsBothWays
        // expects the view to open on her sorted row 3.
        t.first();
        model = new MemTableModel(&t, &view);
        model->setColumns({
            {.name = u"ViewLookupNo"_s, .field = u"No"_s, .editable = false},
            {.name = u"ViewLookupName"_s, .field = u"Name"_s},
            {.name = u"ViewLookupPhone"_s, .field = u"Phone"_s},
            {.name = u"ViewLookupChanged"_s, .field = u"Changed"_s, .hidden = true},
            {.name = u"ViewLookupFlags"_s, .field = u"Flags"_s, .hidden = true},
        });
        // The compare function is set before sort, so the first ordering already uses Russian
        // collation.
        model->setSortCompare(MemTableModel::collation(russian));
        model->sort(model->columnOf(u"Name"));
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // From here on the view and the table cursor follow each other, which the tests check in
        // both directions.
        model->attachView(&view);
        view.resize(600, 300);
        view.show();
        view.activateWindow();
    }

    QModelIndex cell(int row, const QString& column) const {
        // Columns are found by name rather than by position, so the column order in setColumns can
        // change without touching the tests.
        return model->index(row, model->columnOf(column));
    }
    QStringList names() const { return columnTexts(*model, model->columnOf(u"Name")); }
    // Edits a cell as a user would: makes it current, opens the editor and types into the
    // QLineEdit found under the viewport. Returns false when no editor opens, for example on the
    // non-editable No column, so callers wrap it in QVERIFY.
    bool type(int row, const QString& column, const QString& text) {
        const QModelIndex index = cell(row, column);
        view.setCurrentIndex(index);
        view.edit(index);
        auto* editor = view.viewport()->findChild<QLineEdit*>();
        if (!editor)
            return false;
        typeInto(editor, text);
        return true;
    }
    // Reads the record through the table, not the model, so it can differ from what the view
    // shows: during an unposted edit, or for the Phone value that the model shows as +7916 over a
    // stored 7916.
    QString stored(MemBookmark b, int field) const { return t.record(b).asText(field); }
    // Row of the view's current index, -1 when there is none.
    int currentRow() const { return view.currentIndex().row(); }
};

// What the sorted model must show, worked out independently: the shown
// records in table order, stable-sorted by name (empty first) in Russian.
QList<MemBookmark> expectedByName(const Book& book) {
    QList<MemBookmark> rows;
    // Every record the table currently shows, in table order; the pending row is not among them.
    for (int row = 0; row < book.t.recordCount(); ++row)
        rows << book.t.bookmarkAt(row);
    const QCollator collator(russian);
    // A stable sort keeps records with equal names in table order, the tie rule the model must
    // follow.
    std::stable_sort(rows.begin(), rows.end(), [&](MemBookmark a, MemBookmark b) {
        const QString x = book.t.record(a).asText(book.name);
        const QString y = book.t.record(b).asText(book.name);
        // Empty names go first whatever the collator says: the comparator is true only when x is
        // empty and y is not, so two empties compare equal and keep table order.
        if (x.isEmpty() || y.isEmpty())
            return x.isEmpty() && !y.isEmpty();
        return collator.compare(x, y) < 0;
    });
    return rows;
}

// Everything that must agree between the table, the model and a view;
// empty when it does.
QString disagreement(const Book& book, const MemTableModel& model, const QTableView* view,
                     bool sortedByName) {
    const MemTable& t = book.t;
    // In Insert state the model shows one extra pending row after the stored ones, so the expected
    // count is recordCount() plus 1.
    const bool pending = t.state() == MemTable::State::Insert;
    if (model.rowCount() != t.recordCount() + (pending ? 1 : 0))
        return u"rows: model %1, table %2"_s.arg(model.rowCount()).arg(t.recordCount());
    QList<MemBookmark> shown;
    // Only stored rows are checked one by one here; the pending row is checked separately below.
    for (int row = 0; row < t.recordCount(); ++row) {
        const MemBookmark b = model.bookmarkAt(row);
        shown << b;
        // The mapping must agree both ways: the model row leads to the bookmark's table row, and
        // both that table row and the bookmark lead back to the same model row.
        if (model.tableRow(row) != t.rowOf(b) || model.viewRow(t.rowOf(b)) != row ||
            model.rowOf(b) != row)
            return u"row %1 maps wrongly"_s.arg(row);
        // Column 0's text must be the record's No; the record in Edit is exempt, as its row may
        // show unposted values.
        if (model.data(model.index(row, 0)).toString() != t.record(b).asText(book.no) &&
            !(t.state() == MemTable::State::Edit && t.bookmark() == b))
            return u"row %1 shows another record"_s.arg(row);
    }
    // The pending row must sit at index recordCount(), after every stored row, whatever the sort
    // order.
    if (pending && !model.isPendingRow(t.recordCount()))
        return u"the pending row is not last"_s;
    QList<MemBookmark> expected;
    // A sorted model is checked against the independent expectedByName; otherwise the rows must be
    // the table order itself.
    if (sortedByName) {
        expected = expectedByName(book);
    } else {
        for (int row = 0; row < t.recordCount(); ++row)
            expected << t.bookmarkAt(row);
    }
    if (shown != expected)
        return u"order differs"_s;
    // The view's current row must be the model row of the table cursor, so the cursor and the view
    // never drift apart.
    if (view && view->currentIndex().row() != model.viewRow(t.row()))
        return u"view row %1, table row %2"_s.arg(view->currentIndex().row()).arg(t.row());
    // An empty result means everything agreed.
    return {};
}

} // namespace

// Each slot is a Qt Test case: init and cleanup run around every one, and each _data slot feeds
// rows to the slot of the same name.
class TestMemTableSort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sortByField_data();
    void sortByField();
    void collation_data();
    void collation();
    void sortingKeepsCurrentAndSelection();
    void cursorFollowsBothWays();
    void sortedAndUnsortedViewsOfOneTable();
    void selectionAndDragAsRecords();
    void rowStylesOnTheirRecords();
    void pendingRowStaysLastWhileTyped();
    void pendingRowIsPostedIntoItsPlace_data();
    void pendingRowIsPostedIntoItsPlace();
    void pendingRowCancelled();
    void editOfTheSortValue();
    void filterChanges();
    void reloadAndReset();
    void messageListByLookedUpName();
    void modelTester_data();
    void modelTester();

private:
    // Created for each test in init and destroyed in cleanup.
    std::optional<ScriptedDialogs> m_dialogs;
};

void TestMemTableSort::init() {
    // A fresh ScriptedDialogs for every test, so recorded dialog texts never carry over from one
    // test to the next.
    m_dialogs.emplace();
}

void TestMemTableSort::cleanup() {
    // The texts are copied and the dialogs reset before the check because QVERIFY2 returns on
    // failure; the object is torn down either way, and any recorded dialog text fails the test.
    const QStringList texts = m_dialogs->texts();
    m_dialogs.reset();
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'\n')));
}

void TestMemTableSort::sortByField_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    // A null No shows as an empty text.
    QTest::addColumn<QStringList>("numbers"); // No of each row, top down
    // Table order: 3 Вера, 1 анна, 2 "", (none) Анна, 4 (none), 6 Борис, 5 анна.
    const auto asc = Qt::AscendingOrder, desc = Qt::DescendingOrder;
    // Table order without a sort; the deleted record, numbered 10, is never shown.
    QTest::newRow("table order") << QString() << asc << QStringList{u"3"_s, u"1"_s, u"2"_s, u""_s,
                                                                    u"4"_s, u"6"_s, u"5"_s};
    // Worked order: No 2 with an empty name and No 4 with a null name come first in table order,
    // then the two анна (1, then 5), the unnumbered Анна, Борис 6 and Вера 3.
    QTest::newRow("text, empty first, equal in table order")
        << u"Name"_s << asc << QStringList{u"2"_s, u"4"_s, u"1"_s, u"5"_s, u""_s, u"6"_s, u"3"_s};
    // Descending reverses the name order but not the ties: the two анна stay 1 before 5, and the
    // empties, now last, stay 2 before 4.
    QTest::newRow("text descending")
        << u"Name"_s << desc << QStringList{u"3"_s, u"6"_s, u""_s, u"1"_s, u"5"_s, u"2"_s, u"4"_s};
    // A null No sorts first ascending and last descending.
    QTest::newRow("integer as a number")
        << u"No"_s << asc << QStringList{u""_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    QTest::newRow("integer descending")
        << u"No"_s << desc << QStringList{u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s, u""_s};
    // Boolean order: the null mark (No 6) first, then false in table order (3, 2, the unnumbered
    // Анна, 5), then true (1, 4).
    QTest::newRow("boolean") << u"Changed"_s << asc
                             << QStringList{u"6"_s, u"3"_s, u"2"_s, u""_s, u"5"_s, u"1"_s, u"4"_s};
}

void TestMemTableSort::sortByField() {
    QFETCH(QString, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, numbers);
    Book b;
    // Chosen so that each sort meets equal values, empty and null values, and a record hidden by
    // the filter.
    b.add(3, u"Вера"_s);
    b.add(1, u"анна"_s, true);
    b.add(2, u""_s);
    b.add(std::nullopt, u"Анна"_s);
    b.add(4, QString(), true);
    b.add(6, u"Борис"_s, std::nullopt);
    b.add(5, u"анна"_s);
    b.add(10, u"Деленный"_s);
    // edit works on the current record, the Деленный record just posted.
    b.t.edit();
    b.t.setBoolean(b.deleted, true); // hidden by the filter: never a row
    b.t.post();
    MemTableModel model(&b.t);
    model.setSortCompare(MemTableModel::collation(russian));
    // -1 selects table order; the table-order row passes a null column name.
    model.sort(column.isNull() ? -1 : model.columnOf(column), order);
    // isSorted is false only after sort(-1).
    QCOMPARE(model.isSorted(), !column.isNull());
    QCOMPARE(columnTexts(model, model.columnOf(u"No")), numbers);
    // A sort by another column, then back: the same rows again.
    model.sort(model.columnOf(u"Flags"), Qt::DescendingOrder);
    model.sort(column.isNull() ? -1 : model.columnOf(column), order);
    QCOMPARE(columnTexts(model, model.columnOf(u"No")), numbers);
}

void TestMemTableSort::collation_data() {
    // An empty locale selects plain QString::compare.
    QTest::addColumn<QString>("locale"); // empty: plain character codes
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("Russian: Cyrillic first, ё beside е, lower case first")
        << u"ru_RU"_s
        << QStringList{u"анна"_s, u"Анна"_s, u"еж"_s,    u"ёж"_s,  u"Ежик"_s, u"Елена"_s,
                       u"Ёлка"_s, u"ель"_s,  u"Жанна"_s, u"Яна"_s, u"abc"_s,  u"Zed"_s};
    QTest::newRow("English: Latin first")
        << u"en_US"_s
        << QStringList{u"abc"_s,  u"Zed"_s,   u"анна"_s, u"Анна"_s, u"еж"_s,    u"ёж"_s,
                       u"Ежик"_s, u"Елена"_s, u"Ёлка"_s, u"ель"_s,  u"Жанна"_s, u"Яна"_s};
    // QString::compare on UTF-16 units puts Latin before Cyrillic and upper before lower case,
    // with Ё before every other Cyrillic letter and ё after я.
    QTest::newRow("character codes")
        << QString()
        << QStringList{u"Zed"_s,   u"abc"_s, u"Ёлка"_s, u"Анна"_s, u"Ежик"_s, u"Елена"_s,
                       u"Жанна"_s, u"Яна"_s, u"анна"_s, u"еж"_s,   u"ель"_s,  u"ёж"_s};
}

void TestMemTableSort::collation() {
    QFETCH(QString, locale);
    QFETCH(QStringList, sorted);
    Book b;
    // Each name gets No 1 to 12 in the order listed, so Анна comes before анна in table order.
    int no = 0;
    for (const QString& n : {u"Zed"_s, u"ёж"_s, u"Ежик"_s, u"abc"_s, u"Ёлка"_s, u"ель"_s,
                             u"Елена"_s, u"еж"_s, u"Анна"_s, u"анна"_s, u"Яна"_s, u"Жанна"_s})
        b.add(++no, n);
    MemTableModel model(&b.t);
    // The sort comes before setSortCompare, so the expected order requires that changing the
    // compare function sorts the model again.
    model.sort(model.columnOf(u"Name"));
    if (locale.isEmpty())
        model.setSortCompare([](const QString& x, const QString& y) { return x.compare(y); });
    else
        model.setSortCompare(MemTableModel::collation(QLocale(locale)));
    // "анна" and "Анна" differ in case only, so Russian puts lower case first,
    // not the table's order (Анна came first).
    QCOMPARE(columnTexts(model, model.columnOf(u"Name")), sorted);
}

void TestMemTableSort::sortingKeepsCurrentAndSelection() {
    SortedGrid g;
    // -1 sorts back into table order.
    g.model->sort(-1); // table order
    QCOMPARE(g.names(), (QStringList{u"Вера"_s, u"анна"_s, u"Борис"_s, u"Анна"_s, u"Галина"_s}));
    QVERIFY(g.t.gotoBookmark(g.boris));
    // Борис is third both in table order and by name, so row 2 is his after each sort below.
    QCOMPARE(g.currentRow(), 2);
    // Галина's row is selected besides the current one, to see whether the selection follows her
    // record through the sorts.
    g.view.selectionModel()->select(g.cell(4, u"Name"_s),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    g.model->sort(g.model->columnOf(u"Name"));
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 2);
    QCOMPARE(g.view.horizontalHeader()->sortIndicatorSection(), g.model->columnOf(u"Name"));
    QVERIFY(g.view.horizontalHeader()->isSortIndicatorShown());
    // The view's own sorting by its header goes through the model.
    g.view.setSortingEnabled(true);
    QCOMPARE(g.model->sortColumn(), g.model->columnOf(u"Name"));
    // No descending: Галина 5, Анна 4, Борис 3, анна 2, Вера 1; Борис is again on row 2.
    g.view.sortByColumn(g.model->columnOf(u"No"), Qt::DescendingOrder);
    QCOMPARE(g.model->sortColumn(), g.model->columnOf(u"No"));
    QCOMPARE(g.model->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(g.names(), (QStringList{u"Галина"_s, u"Анна"_s, u"Борис"_s, u"анна"_s, u"Вера"_s}));
    QCOMPARE(g.currentRow(), 2);
    QCOMPARE(g.t.bookmark(), g.boris);
    QList<MemBookmark> selected = g.model->selectedBookmarks(&g.view);
    // Sorted first, since only which records are selected is checked here, not their order.
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (QList<MemBookmark>{g.boris, g.galina}));
}

void TestMemTableSort::cursorFollowsBothWays() {
    SortedGrid g;
    // The table stands on its first record, Вера, the fourth by name.
    QCOMPARE(g.t.row(), 0);
    QCOMPARE(g.currentRow(), 3);
    QVERIFY(g.view.selectionModel()->isRowSelected(3, QModelIndex()));
    QVERIFY(g.t.locate(g.book.name, u"Галина"_s));
    QCOMPARE(g.currentRow(), 4);
    // prior moves in table order, not view order: from Галина, table row 4, to Анна, table row 3,
    // which is sorted row 1.
    g.t.prior(); // table order: Анна
    QCOMPARE(g.currentRow(), 1);
    // The view moves the table.
    g.view.setCurrentIndex(g.cell(2, u"Name"_s));
    QCOMPARE(g.t.bookmark(), g.boris);
    // Борис is row 2 both in the table and in the sorted view.
    QCOMPARE(g.model->tableRow(2), 2);
    // Key_Up moves in view order: from Борис to Анна on row 1, who is table row 3.
    QTest::keyClick(&g.view, Qt::Key_Up);
    QCOMPARE(g.t.bookmark(), g.bigAnna);
    QCOMPARE(g.t.row(), 3);
    QCOMPARE(g.model->viewRow(3), 1);
    QTest::keyClick(&g.view, Qt::Key_Up);
    QCOMPARE(g.t.bookmark(), g.anna);
    // Deleting: the table goes on to the next record in table order, Борис.
    g.t.remove();
    QCOMPARE(g.names(), (QStringList{u"Анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.t.bookmark(), g.boris);
    QCOMPARE(g.currentRow(), 1);
    // A removed bookmark, row -1 and a row past the last all map to -1.
    QCOMPARE(g.model->rowOf(g.anna), -1);
    QCOMPARE(g.model->viewRow(-1), -1);
    QCOMPARE(g.model->tableRow(4), -1);
    // After close the model has no rows and the view no current index.
    g.t.close();
    QVERIFY(!g.view.currentIndex().isValid());
    QCOMPARE(g.model->rowCount(), 0);
}

void TestMemTableSort::sortedAndUnsortedViewsOfOneTable() {
    SortedGrid g;
    // The panel's own grid on the same table, in table order.
    QTableView panelView;
    // A second model on the same table without a sort, so its rows are table rows.
    MemTableModel panel(&g.t, &panelView);
    panelView.setSelectionBehavior(QAbstractItemView::SelectRows);
    panel.attachView(&panelView);
    panelView.show();
    // Both views follow the one table cursor: Вера is table row 0 and sorted row 3.
    QCOMPARE(panelView.currentIndex().row(), 0);
    // Moving the sorted view moves the table, and with it the panel's view.
    g.view.setCurrentIndex(g.cell(0, u"Name"_s)); // анна, second in the table
    QCOMPARE(panelView.currentIndex().row(), 1);
    panelView.setCurrentIndex(panel.index(3, 1)); // Анна
    QCOMPARE(g.currentRow(), 1);
    // An edit in the panel's grid moves the record in the sorted one only.
    panelView.setCurrentIndex(panel.index(4, 1)); // Галина
    panelView.edit(panel.index(4, 1));
    auto* editor = panelView.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    typeInto(editor, u"Агата"_s);
    // While Галина is being edited the sorted view keeps her on row 4; the move waits for the
    // post.
    QCOMPARE(g.currentRow(), 4);             // not while it is being edited
    QTest::keyClick(&panelView, Qt::Key_Up); // leaving the row posts it
    // Key_Up in the panel posts the edit and moves to Анна, table row 3.
    QCOMPARE(g.t.bookmark(), g.bigAnna);
    // Агата now sorts first, which puts Анна on sorted row 2, while the panel keeps table order.
    QCOMPARE(g.names(), (QStringList{u"Агата"_s, u"анна"_s, u"Анна"_s, u"Борис"_s, u"Вера"_s}));
    QCOMPARE(g.currentRow(), 2);
    QCOMPARE(panelView.currentIndex().row(), 3);
    QCOMPARE(columnTexts(panel, 1),
             (QStringList{u"Вера"_s, u"анна"_s, u"Борис"_s, u"Анна"_s, u"Агата"_s}));
    QVERIFY2(disagreement(g.book, *g.model, &g.view, true).isEmpty(),
             qPrintable(disagreement(g.book, *g.model, &g.view, true)));
    QVERIFY2(disagreement(g.book, panel, &panelView, false).isEmpty(),
             qPrintable(disagreement(g.book, panel, &panelView, false)));
}

void TestMemTableSort::selectionAndDragAsRecords() {
    SortedGrid g;
    auto* selection = g.view.selectionModel();
    // Selects Вера's row (sorted row 3), then анна's (row 0), in that order.
    selection->select(g.cell(3, u"No"_s),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(g.cell(0, u"No"_s), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(g.model->selectedBookmarks(&g.view), (QList<MemBookmark>{g.vera, g.anna}));
    // Dragged rows name the records, in the order they were selected.
    std::unique_ptr<QMimeData> data(g.model->mimeData(selection->selectedIndexes()));
    const MemTableModel::DraggedRows dragged = MemTableModel::draggedRows(data.get());
    QCOMPARE(dragged.model, g.model);
    QCOMPARE(dragged.rows, (QList<MemBookmark>{g.vera, g.anna}));
    // Вера becomes Алла, the first by name; the selection goes with the records.
    QVERIFY(g.t.gotoBookmark(g.vera));
    // Selects анна's row again after the cursor has moved to Вера, so both records are selected
    // when the edit is posted.
    selection->select(g.cell(0, u"No"_s), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    g.t.edit();
    g.t.setText(g.book.name, u"Алла"_s);
    // While edited, Вера keeps sorted row 3.
    QCOMPARE(g.currentRow(), 3); // still being edited
    g.t.post();
    // After the post Алла sorts first and анна follows; the selection follows the records to rows
    // 0 and 1, and row 3, now Борис, is not selected.
    QCOMPARE(g.names(), (QStringList{u"Алла"_s, u"анна"_s, u"Анна"_s, u"Борис"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 0);
    QVERIFY(selection->isRowSelected(0, QModelIndex()));
    QVERIFY(selection->isRowSelected(1, QModelIndex()));
    QVERIFY(!selection->isRowSelected(3, QModelIndex()));
    QList<MemBookmark> selected = g.model->selectedBookmarks(&g.view);
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (QList<MemBookmark>{g.vera, g.anna}));
    // Indexes map to records in the order given, whatever their column: row 4 is Галина, row 2
    // Анна.
    QCOMPARE(g.model->bookmarksOf({g.cell(4, u"No"_s), g.cell(2, u"Name"_s)}),
             (QList<MemBookmark>{g.galina, g.bigAnna}));
}

void TestMemTableSort::rowStylesOnTheirRecords() {
    SortedGrid g;
    QFont bold = g.view.font();
    bold.setBold(true);
    // Bold for a null or true change mark; the loaded records hold an explicit false, so none
    // starts bold.
    g.model->setRowStyle([&](const MemRecord& r) {
        MemRowStyle style;
        if (r.isNull(g.book.changed) || r.asBoolean(g.book.changed))
            style.font = bold;
        return style;
    });
    auto boldRows = [&] {
        QList<int> rows;
        for (int row = 0; row < g.model->rowCount(); ++row) {
            if (g.model->data(g.cell(row, u"No"_s), Qt::FontRole).value<QFont>().bold())
                rows << row;
        }
        return rows;
    };
    QCOMPARE(boldRows(), QList<int>{});
    // Борис's post passes through beforePost, which sets his change mark, so his row 2 turns bold.
    QVERIFY(g.t.gotoBookmark(g.boris)); // third by name, its post marks it changed
    g.t.edit();
    g.t.setText(g.book.phone, u"8123"_s);
    g.t.post();
    QCOMPARE(boldRows(), QList<int>{2});
    g.t.edit();
    // The rename moves Борис to the last row, and the style follows the record, not the row index.
    g.t.setText(g.book.name, u"Яков"_s); // now the last by name
    g.t.post();
    QCOMPARE(boldRows(), QList<int>{4});
    QCOMPARE(g.model->data(g.cell(4, u"Name"_s)).toString(), u"Яков"_s);
    // The new-record event sets No and deleted but not the change mark, so the null mark draws the
    // pending row 5 bold.
    g.t.append(); // holds no change mark yet: drawn as changed
    QCOMPARE(boldRows(), (QList<int>{4, 5}));
}

void TestMemTableSort::pendingRowStaysLastWhileTyped() {
    SortedGrid g;
    g.t.append();
    QCOMPARE(g.model->rowCount(), 6);
    QVERIFY(g.model->isPendingRow(5));
    // The pending row has no bookmark yet; bookmarkAt gives MemBookmark(0) for it.
    QCOMPARE(g.model->bookmarkAt(5), MemBookmark(0));
    QCOMPARE(g.model->viewRow(g.t.row()), 5);
    QCOMPARE(g.currentRow(), 5);
    // The pending row's vertical header shows an asterisk; after the post, stored rows show their
    // position, 1 to 6.
    QCOMPARE(g.model->headerData(5, Qt::Vertical).toString(), u"*"_s);
    // nextNo was seeded with 5 from the loaded records, so the event gives 6.
    QCOMPARE(g.model->data(g.cell(5, u"No"_s)).toString(), u"6"_s); // numbered by its event
    // A name that would sort first still leaves the pending row last until the post, so the row
    // being typed into does not jump.
    QVERIFY(g.type(5, u"Name"_s, u"Аа"_s)); // the first by name, once posted
    QVERIFY(g.type(5, u"Phone"_s, u"+7916"_s));
    QCOMPARE(g.t.state(), MemTable::State::Insert);
    QVERIFY(g.model->isPendingRow(5));
    QCOMPARE(g.names().last(), u"Аа"_s);
    QCOMPARE(g.currentRow(), 5);
    // Key_Up leaves the pending row for Галина, then on row 4, and posts it; the new record sorts
    // to row 0, pushing Галина down to row 5, and the current row follows her.
    QTest::keyClick(&g.view, Qt::Key_Up); // to Галина; leaving the row posts it
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.t.bookmark(), g.galina);
    QCOMPARE(g.names(),
             (QStringList{u"Аа"_s, u"анна"_s, u"Анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 5);
    // Only Галина's row is selected, not the posted record's.
    QVERIFY(g.view.selectionModel()->isRowSelected(5, QModelIndex()));
    QVERIFY(!g.view.selectionModel()->isRowSelected(0, QModelIndex()));
    QVERIFY(!g.model->isPendingRow(5));
    QCOMPARE(g.model->headerData(0, Qt::Vertical).toInt(), 1);
    QCOMPARE(g.model->headerData(5, Qt::Vertical).toInt(), 6);
    const MemBookmark posted = g.book.newest();
    QCOMPARE(g.model->bookmarkAt(0), posted);
    QCOMPARE(g.model->data(g.cell(0, u"Phone"_s)).toString(), u"+7916"_s);
    // The stored phone text is 7916 while the model shows +7916 for the same record; beforePost
    // set the change mark.
    QCOMPARE(g.stored(posted, g.book.phone), u"7916"_s);
    QCOMPARE(g.stored(posted, g.book.changed), u"True"_s);
}

void TestMemTableSort::pendingRowIsPostedIntoItsPlace_data() {
    QTest::addColumn<QString>("name"); // null: no name typed
    QTest::addColumn<int>("row");
    // Each row gives the name typed, if any, and the sorted row where the new record should land
    // after its post.
    QTest::newRow("first") << u"Аа"_s << 0;
    // Бориска sorts right after Борис, on row 3.
    QTest::newRow("between") << u"Бориска"_s << 3;
    // An equal name goes after the older record: анна, Анна, then the new Анна on row 2, since
    // ties keep table order.
    QTest::newRow("equal name: after the older record") << u"Анна"_s << 2;
    QTest::newRow("last, where the pending row was") << u"Яна"_s << 5;
    // Without a name the record sorts with the empties, first.
    QTest::newRow("no name: first") << QString() << 0;
}

void TestMemTableSort::pendingRowIsPostedIntoItsPlace() {
    QFETCH(QString, name);
    QFETCH(int, row);
    SortedGrid g;
    g.t.append();
    if (!name.isNull())
        QVERIFY(g.type(5, u"Name"_s, name));
    QVERIFY(g.type(5, u"Phone"_s, u"8123"_s));
    QCOMPARE(g.currentRow(), 5);
    // The user clicks Вера: the new record takes its place, Вера stays current.
    g.view.setCurrentIndex(g.cell(3, u"Name"_s));
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.t.bookmark(), g.vera);
    QCOMPARE(g.currentRow(), g.model->rowOf(g.vera));
    QCOMPARE(g.model->rowCount(), 6);
    const MemBookmark posted = g.book.newest();
    QCOMPARE(g.model->rowOf(posted), row);
    QCOMPARE(g.model->data(g.cell(row, u"Phone"_s)).toString(), u"8123"_s);
    // No 6 comes from the event, whether or not a name was typed.
    QCOMPARE(g.model->data(g.cell(row, u"No"_s)).toString(), u"6"_s);
    QVERIFY2(disagreement(g.book, *g.model, &g.view, true).isEmpty(),
             qPrintable(disagreement(g.book, *g.model, &g.view, true)));
}

void TestMemTableSort::pendingRowCancelled() {
    SortedGrid g;
    // Борис on row 2 is where the cursor must come back to after the cancel.
    g.view.setCurrentIndex(g.cell(2, u"Name"_s)); // Борис
    g.t.append();
    QVERIFY(g.type(5, u"Name"_s, u"Аа"_s));
    // Escape cancels the insert: the pending row goes, the cursor returns to Борис, and
    // afterCancel gives No 6 back.
    QTest::keyClick(&g.view, Qt::Key_Escape);
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.model->rowCount(), 5);
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.book.nextNo, 5); // the number was given back
    QCOMPARE(g.t.bookmark(), g.boris);
    QCOMPARE(g.currentRow(), 2);
    // An untouched pending row goes when the user leaves it.
    g.t.append();
    // An untouched pending row is dropped, not posted, when the view moves to row 1, Анна.
    g.view.setCurrentIndex(g.cell(1, u"Name"_s));
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.model->rowCount(), 5);
    QCOMPARE(g.t.bookmark(), g.bigAnna);
    QCOMPARE(g.currentRow(), 1);
}

void TestMemTableSort::editOfTheSortValue() {
    SortedGrid g;
    // Typed in the view: the record stays in its row while it is being edited.
    QVERIFY(g.type(3, u"Name"_s, u"Алла"_s)); // Вера
    QCOMPARE(g.t.state(), MemTable::State::Edit);
    QCOMPARE(g.t.bookmark(), g.vera);
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Борис"_s, u"Алла"_s, u"Галина"_s}));
    QCOMPARE(g.stored(g.vera, g.book.name), u"Вера"_s);
    // Key_Down to Галина posts the edit; Алла sorts first, and Галина stays on row 4.
    QTest::keyClick(&g.view, Qt::Key_Down); // to Галина; leaving the row posts it
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.stored(g.vera, g.book.name), u"Алла"_s);
    QCOMPARE(g.stored(g.vera, g.book.changed), u"True"_s);
    QCOMPARE(g.names(), (QStringList{u"Алла"_s, u"анна"_s, u"Анна"_s, u"Борис"_s, u"Галина"_s}));
    QCOMPARE(g.t.bookmark(), g.galina);
    QCOMPARE(g.currentRow(), 4);
    // Esc cancels an edit: the record keeps its value and its row.
    QVERIFY(g.type(2, u"Name"_s, u"Яков"_s)); // Анна
    QCOMPARE(g.model->data(g.cell(2, u"Name"_s)).toString(), u"Яков"_s);
    // Escape cancels the edit: Анна's stored name shows again on row 2, and the cursor stays
    // there.
    QTest::keyClick(&g.view, Qt::Key_Escape);
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.names(), (QStringList{u"Алла"_s, u"анна"_s, u"Анна"_s, u"Борис"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 2);
    // An edit of the sort value through the table (a message reopened in its
    // editor): the row moves at the post and the view follows it.
    QVERIFY(g.t.gotoBookmark(g.boris));
    g.t.edit();
    g.t.setText(g.book.name, u"Аарон"_s);
    QCOMPARE(g.currentRow(), 3);
    QCOMPARE(g.model->bookmarkAt(3), g.boris);
    g.t.post();
    QCOMPARE(g.names(), (QStringList{u"Аарон"_s, u"Алла"_s, u"анна"_s, u"Анна"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 0);
    QVERIFY(g.view.selectionModel()->isRowSelected(0, QModelIndex()));
    // A post that does not change the order moves nothing.
    g.t.edit();
    g.t.setText(g.book.name, u"Аарон Ильич"_s);
    g.t.post();
    QCOMPARE(g.model->bookmarkAt(0), g.boris);
    QCOMPARE(g.currentRow(), 0);
}

void TestMemTableSort::filterChanges() {
    SortedGrid g;
    // Анна is table row 3, sorted row 1.
    QVERIFY(g.t.gotoBookmark(g.bigAnna));
    // Deleting the panel's way: the post hides the record.
    g.t.edit();
    g.t.setBoolean(g.book.deleted, true);
    g.t.post();
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.t.bookmark(), g.galina); // the next one in table order
    QCOMPARE(g.currentRow(), 3);
    // Without the filter Анна shows again, which moves Галина to row 4; attaching it again brings
    // back four rows.
    g.t.detachFilter();
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 4);
    g.t.attachFilter();
    QCOMPARE(g.model->rowCount(), 4);
    // Another filter: names starting with В or Г or а.
    g.t.setFilter([&](const MemRecord& r) {
        const QString n = r.asText(g.book.name);
        return n.startsWith(u'В') || n.startsWith(u'Г') || n.startsWith(u'а');
    });
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.t.bookmark(), g.galina);
    QCOMPARE(g.currentRow(), 2);
    // A new record the filter hides leaves with its pending row.
    g.t.append();
    g.t.setText(g.book.name, u"Антон"_s);
    QCOMPARE(g.model->rowCount(), 4);
    g.t.post();
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Вера"_s, u"Галина"_s}));
    // Ваня passes the filter and sorts between анна and Вера, on row 1 with the cursor.
    g.t.append();
    g.t.setText(g.book.name, u"Ваня"_s);
    g.t.post();
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Ваня"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.currentRow(), 1);
    // An empty filter shows every record, the deleted Анна and the hidden Антон too; Ваня, still
    // current, moves to row 4.
    g.t.setFilter({}); // every record, the deleted one too
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Антон"_s, u"Борис"_s, u"Ваня"_s,
                                     u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.model->bookmarkAt(1), g.bigAnna);
    QCOMPARE(g.currentRow(), 4);
    QVERIFY2(disagreement(g.book, *g.model, &g.view, true).isEmpty(),
             qPrintable(disagreement(g.book, *g.model, &g.view, true)));
}

void TestMemTableSort::reloadAndReset() {
    SortedGrid g;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"ab.bin"_s);
    // Saves the five records before they are changed, so the load below can restore them.
    g.t.save(path);
    QVERIFY(g.t.gotoBookmark(g.vera));
    g.t.remove();
    g.t.append();
    g.t.setText(g.book.name, u"Яна"_s);
    g.t.post();
    // The load replaces the removal of Вера and the added Яна with the saved five; the cursor goes
    // to table row 0, Вера, sorted row 3.
    g.t.load(path);
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Борис"_s, u"Вера"_s, u"Галина"_s}));
    QCOMPARE(g.t.row(), 0); // the first record in table order, Вера
    QCOMPARE(g.currentRow(), 3);
    // Many records under suspended updates: one reset, sorted.
    {
        // The guard suspends updates until it leaves scope; after three posts the model is
        // expected to show every record sorted, a second Борис included.
        MemTable::UpdateGuard guard(g.t);
        for (const QString& n : {u"Юлия"_s, u"Ася"_s, u"Борис"_s}) {
            g.t.append();
            g.t.setText(g.book.name, n);
            g.t.post();
        }
    }
    QCOMPARE(g.names(), (QStringList{u"анна"_s, u"Анна"_s, u"Ася"_s, u"Борис"_s, u"Борис"_s,
                                     u"Вера"_s, u"Галина"_s, u"Юлия"_s}));
    // Checked against the cursor's record rather than a fixed row.
    QCOMPARE(g.currentRow(), g.model->rowOf(g.t.bookmark()));
    // Emptied and filled again.
    g.t.close();
    g.t.open();
    QCOMPARE(g.model->rowCount(), 0);
    g.book.add(1, u"Яна"_s);
    g.book.add(2, u"Ася"_s);
    // Records added after reopening still sort; the cursor rests on the last one added, Ася, on
    // row 0.
    QCOMPARE(g.names(), (QStringList{u"Ася"_s, u"Яна"_s}));
    QCOMPARE(g.currentRow(), 0);
    QVERIFY(g.model->isSorted());
}

// The message list: sorted by the sender's name looked up in the address
// book, new messages bold, a folder filter, a message being composed.
void TestMemTableSort::messageListByLookedUpName() {
    MemTable messages;
    // A separate table for the messages: folder number, sender's number and the new flag.
    const int mbox = messages.addField(u"Mbox"_s, MemFieldType::Integer);
    const int sender = messages.addField(u"Sender"_s, MemFieldType::Text, 40);
    const int isNew = messages.addField(u"IsNew"_s, MemFieldType::Boolean);
    messages.open();
    // Names looked up by sender number; 222 has none, so its name column is empty and sorts first.
    QHash<QString, QString> names{{u"111"_s, u"Борис"_s},
                                  {u"333"_s, u"Анна"_s},
                                  {u"444"_s, u"Вера"_s},
                                  {u"555"_s, u"Анна"_s}};
    QHash<QString, MemBookmark> byNumber;
    for (const auto& [number, box] :
         {std::pair{u"111"_s, 1}, {u"222"_s, 0}, {u"333"_s, 2}, {u"444"_s, 3}, {u"555"_s, 1}}) {
        messages.append();
        messages.setInteger(mbox, box);
        messages.setText(sender, number);
        if (number == u"333")
            messages.setBoolean(isNew, true);
        messages.post();
        byNumber[number] = messages.bookmark();
    }
    QTableView view;
    MemTableModel model(&messages, &view);
    // The name column has no field: its text comes from a lambda over the names hash, read each
    // time it is shown, and the sort compares those texts.
    model.setColumns({
        {.name = u"MessageViewMbox"_s, .field = u"Mbox"_s, .editable = false, .hidden = true},
        {.name = u"MessageViewSenderName"_s,
         .header = u"Имя"_s,
         .text = [&](const MemRecord& r) { return names.value(r.asText(sender)); }},
        {.name = u"MessageViewSender"_s,
         .field = u"Sender"_s,
         .header = u"Телефон"_s,
         .editable = false},
        {.name = u"MessageViewIsNew"_s, .field = u"IsNew"_s, .editable = false, .hidden = true},
    });
    QFont bold = view.font();
    bold.setBold(true);
    model.setRowStyle([&](const MemRecord& r) {
        MemRowStyle style;
        // Bold only for an explicit true IsNew; a null flag stays plain, unlike the phone book's
        // rule.
        if (!r.isNull(isNew) && r.asBoolean(isNew))
            style.font = bold;
        return style;
    });
    model.setSortCompare(MemTableModel::collation(russian));
    model.sort(model.columnOf(u"MessageViewSenderName"));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.attachView(&view);
    view.show();
    const int senderColumn = model.columnOf(u"MessageViewSender");
    auto senders = [&] { return columnTexts(model, senderColumn); };
    auto boldRow = [&] {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 0).data(Qt::FontRole).value<QFont>().bold())
                return row;
        }
        return -1;
    };
    // By name: 222 (no name), 333 Анна, 555 Анна in table order, 111 Борис, 444 Вера; 333, the new
    // one, is bold on row 1.
    QCOMPARE(senders(), (QStringList{u"222"_s, u"333"_s, u"555"_s, u"111"_s, u"444"_s}));
    QCOMPARE(boldRow(), 1);
    view.setCurrentIndex(model.index(3, senderColumn)); // Борис
    QCOMPARE(messages.bookmark(), byNumber[u"111"_s]);
    // The address book changed: the names show at once, the order when asked.
    names[u"222"_s] = u"Яна"_s;
    names[u"111"_s] = u"Аркадий"_s;
    QCOMPARE(model.index(3, 1).data().toString(), u"Аркадий"_s);
    QCOMPARE(senders(), (QStringList{u"222"_s, u"333"_s, u"555"_s, u"111"_s, u"444"_s}));
    model.resort();
    // After resort: Анна 333, Анна 555, Аркадий 111, Вера 444, Яна 222; 111 stays current, now on
    // row 2, and the bold style moves with 333 to row 0.
    QCOMPARE(senders(), (QStringList{u"333"_s, u"555"_s, u"111"_s, u"444"_s, u"222"_s}));
    QCOMPARE(view.currentIndex().row(), 2);
    QVERIFY(view.selectionModel()->isRowSelected(2, QModelIndex()));
    QCOMPARE(messages.bookmark(), byNumber[u"111"_s]);
    QCOMPARE(boldRow(), 0);
    // The folder of received messages.
    messages.setFilter([&](const MemRecord& r) { return r.asInteger(mbox) < 2; });
    QCOMPARE(senders(), (QStringList{u"555"_s, u"111"_s, u"222"_s}));
    QCOMPARE(view.currentIndex().row(), 1);
    // Unsent ones, and a message being composed there.
    messages.setFilter([&](const MemRecord& r) { return r.asInteger(mbox) == 2; });
    QCOMPARE(senders(), QStringList{u"333"_s});
    // The pending message is marked new before a sender is given, so its bold style shows on row 1
    // at once.
    messages.append();
    messages.setInteger(mbox, 2);
    messages.setBoolean(isNew, true);
    QVERIFY(model.index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    // A sender typed into the pending row shows its looked-up name, Вера, while the row stays
    // last.
    messages.setText(sender, u"444"_s);
    QCOMPARE(senders(), (QStringList{u"333"_s, u"444"_s}));
    QCOMPARE(model.index(1, 1).data().toString(), u"Вера"_s);
    QCOMPARE(view.currentIndex().row(), 1);
    messages.setText(sender, u"111"_s); // Аркадий: would sort first, but is being typed
    QCOMPARE(senders(), (QStringList{u"333"_s, u"111"_s}));
    messages.post();
    // After the post Анна (333) still sorts before Аркадий (111), so the order stays as it was.
    QCOMPARE(senders(), (QStringList{u"333"_s, u"111"_s})); // Анна before Аркадий
    // Renamed to Ааа, 111 moves first at resort, and the view follows it to row 0.
    names[u"111"_s] = u"Ааа"_s;
    model.resort();
    QCOMPARE(senders(), (QStringList{u"111"_s, u"333"_s}));
    QCOMPARE(view.currentIndex().row(), 0); // the posted message stays current
    // A new message reopened for editing: it stays while edited, cancelled in place.
    messages.edit();
    messages.setText(sender, u"444"_s);
    QCOMPARE(senders(), (QStringList{u"444"_s, u"333"_s}));
    messages.cancel();
    QCOMPARE(senders(), (QStringList{u"111"_s, u"333"_s}));
    QCOMPARE(view.currentIndex().row(), 0);
    // Deleting the focused message.
    messages.remove();
    QCOMPARE(senders(), QStringList{u"333"_s});
    QCOMPARE(view.currentIndex().row(), 0);
}

void TestMemTableSort::modelTester_data() {
    // The same steps run on a sorted and on an unsorted model.
    QTest::addColumn<bool>("sorted");
    QTest::newRow("sorted by name") << true;
    QTest::newRow("table order") << false;
}

// The model's contract with every Qt view, checked by Qt's own model tester
// after each change, and the rows against the table after each step.
void TestMemTableSort::modelTester() {
    QFETCH(bool, sorted);
    Book b;
    for (const QString& n : {u"Вера"_s, u"анна"_s, u"Борис"_s, u"Анна"_s, u"Галина"_s, u"Ёж"_s})
        b.add(b.t.storedCount() + 1, n);
    b.useEvents();
    QTableView view;
    MemTableModel model(&b.t, &view);
    if (sorted) {
        model.setSortCompare(MemTableModel::collation(russian));
        model.sort(model.columnOf(u"Name"));
    }
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    model.attachView(&view);
    view.show();
    // QAbstractItemModelTester watches the model's signals and checks its structure after each
    // change, reporting failures through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ab.bin"_s);
    // Compares model, table and view after a step, naming the step in the failure message.
    auto check = [&](const char* step) {
        const QString problem = disagreement(b, model, &view, sorted);
        if (!problem.isEmpty())
            QFAIL(qPrintable(u"%1: %2"_s.arg(QLatin1StringView(step), problem)));
    };
    // Selects every other row, so selections exist while rows move, arrive and leave.
    auto selectSome = [&] {
        for (int row = 0; row < model.rowCount(); row += 2)
            view.selectionModel()->select(model.index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Sets the name and posts in one step.
    auto post = [&](const QString& name) {
        b.t.setText(b.name, name);
        b.t.post();
    };

    check("start");
    selectSome();
    b.t.append();
    check("append");
    post(u"Аа"_s);
    check("post of a new record");
    // Cancels an insert whose name, Ъ, would sort last.
    b.t.append();
    b.t.setText(b.name, u"Ъ"_s);
    b.t.cancel();
    check("cancel of a new record");
    // A new record posted as deleted must leave with its post.
    b.t.append();
    b.t.setBoolean(b.deleted, true);
    b.t.post();
    check("post of a hidden new record");
    selectSome();
    // Вера moves down as Ян, then to the front as Аб.
    QVERIFY(b.t.locate(b.name, u"Вера"_s));
    b.t.edit();
    post(u"Ян"_s);
    check("edit moving the record down");
    b.t.edit();
    post(u"Аб"_s);
    check("edit moving the record up");
    b.t.edit();
    b.t.setText(b.name, u"Щ"_s);
    b.t.cancel();
    check("cancel of an edit");
    // An empty name moves the record to the front.
    b.t.edit();
    b.t.setText(b.name, u""_s);
    b.t.post();
    check("empty value");
    // next moves in table order to the following record, which the post then hides.
    b.t.next();
    b.t.edit();
    b.t.setBoolean(b.deleted, true);
    b.t.post();
    check("edit hiding the record");
    b.t.last();
    b.t.remove();
    check("delete");
    b.t.first();
    b.t.edit();
    b.t.setText(b.name, u"Ю"_s);
    // Removes the record while it is in Edit with an unposted name.
    b.t.remove();
    check("delete while edited");
    b.t.detachFilter();
    check("filter detached");
    b.t.attachFilter();
    check("filter attached");
    // A filter that excludes names starting with an upper-case А.
    b.t.setFilter([&](const MemRecord& r) { return !r.asText(b.name).startsWith(u'А'); });
    check("another filter");
    // The deleted filter is restored before saving; the Ъ posted after the save is then dropped by
    // the load.
    b.t.setFilter([&](const MemRecord& r) { return !r.asBoolean(b.deleted); });
    b.t.save(path);
    b.t.append();
    post(u"Ъ"_s);
    b.t.load(path);
    check("reload");
    {
        MemTable::UpdateGuard guard(b.t);
        // Twenty one-letter names counting down from я, posted under suspended updates.
        for (int i = 0; i < 20; ++i) {
            b.t.append();
            post(QString(QChar(char16_t(u'я' - i))));
        }
    }
    check("suspended updates");
    selectSome();
    // A pending row stays open while the row style is set, and, for the sorted model, while it is
    // sorted again.
    b.t.append();
    model.setRowStyle([&](const MemRecord& r) {
        MemRowStyle style;
        if (r.asBoolean(b.changed))
            style.foreground = QColor(Qt::red);
        return style;
    });
    check("row style with the pending row");
    if (sorted) {
        model.resort();
        check("resort with the pending row");
        // Sorting by No and back to Name must give the name order again.
        model.sort(model.columnOf(u"No"), Qt::DescendingOrder);
        model.sort(model.columnOf(u"Name"));
        check("sorted again");
    }
    // Posts the pending row opened before the row style was set.
    post(u"Б"_s);
    check("post after a resort");
    // Closing empties the model; reopening and adding two records must give a consistent model
    // again.
    b.t.close();
    check("closed");
    b.t.open();
    b.add(1, u"Б"_s);
    b.add(2, u"А"_s);
    check("reopened");
}

// QTEST_MAIN provides main, which creates the application object and runs every slot of the class.
QTEST_MAIN(TestMemTableSort)
#include "test_memtablesort.moc"
