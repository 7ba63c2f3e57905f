#include "addressbook/AddressBook.h"
#include "addressbook/LookupPanel.h"
#include "platform/Inspector.h"
#include "platform/MemTableModel.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window with an address book, the look-up panel over it, and an inspector
// whose pop-up row lends the panel, handled as the forwarding rows do: the
// opening clears the flag and shows the row's text in the number box, the
// closing takes the number box only when a number was chosen.
struct LookupFixture {
    AddressBook book;
    bool accepted = true;
    QWidget window;
    Inspector* info = new Inspector(&window);
    LookupPanel* panel = new LookupPanel(book, accepted, &window);
    InspectorRow* row = info->addRow(u"PhoneInfoAlways"_s, u"Всегда"_s, InspectorRow::Kind::Popup);
    QStringList closeUps;

    explicit LookupFixture(const QList<std::pair<QString, QString>>& records) {
        for (const auto& [name, phone] : records) {
            book.PhoneBook.append();
            book.PhoneBook.setText(AddressBook::Name, name);
            book.PhoneBook.enterText(AddressBook::Phone, phone);
            book.PhoneBook.post();
        }
        book.PhoneBook.first();
        row->setReadOnly(true);
        row->setText(u"old"_s);
        row->setPopupWidget(panel);
        row->setInitPopupHandler([this](InspectorRow& r) {
            accepted = false;
            panel->edPhone->setText(r.text());
        });
        row->setCloseUpHandler([this](InspectorRow&, QString& text, bool) {
            closeUps << (accepted ? u"accepted"_s : u"dropped"_s);
            if (accepted)
                text = panel->edPhone->text();
        });
        info->resize(500, 200);
        window.resize(520, 220);
        window.show();
    }

    bool open() { return info->showPopup(row); }

    QStringList shownNames() const {
        QStringList names;
        const MemTableModel* model = panel->LookupDS;
        const int name = model->columnOf(u"ViewLookupName");
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->index(r, name).data().toString();
        return names;
    }
    QString focusedName() const {
        const QModelIndex current = panel->ViewLookup->currentIndex();
        return current.isValid()
                   ? current.siblingAtColumn(panel->LookupDS->columnOf(u"ViewLookupName"))
                         .data()
                         .toString()
                   : QString();
    }
    QModelIndex cellOf(const QString& name, const QString& column) const {
        const MemTableModel* model = panel->LookupDS;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, model->columnOf(u"ViewLookupName"));
            if (cell.data().toString() == name)
                return cell.siblingAtColumn(model->columnOf(column));
        }
        return QModelIndex();
    }
    // Typed into the grid as the keyboard sends it: a key with its text.
    void type(const QString& text) const {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, panel->ViewLookup, Qt::Key(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    }
};

// Where the look-up grid disagrees with the book, empty when nowhere: its
// rows are the shown records (and the pending one last), sorted by the posted
// names in the Russian collation with empty names first and equal ones in
// table order; each row maps to its record and back, shows that record's
// name, and the grid's current row is the book's current record.
QString disagreement(const LookupFixture& f) {
    const MemTable& t = f.book.PhoneBook;
    const MemTableModel& model = *f.panel->LookupDS;
    const int nameColumn = model.columnOf(u"ViewLookupName");
    if (!model.isSorted() || model.sortColumn() != nameColumn ||
        model.sortOrder() != Qt::AscendingOrder)
        return u"no longer sorted by name"_s;
    const bool pending = t.state() == MemTable::State::Insert;
    if (model.rowCount() != t.recordCount() + (pending ? 1 : 0))
        return u"rows: grid %1, book %2"_s.arg(model.rowCount()).arg(t.recordCount());
    if (pending && !model.isPendingRow(t.recordCount()))
        return u"the pending row is not last"_s;

    QList<MemBookmark> expected;
    for (int row = 0; row < t.recordCount(); ++row)
        expected << t.bookmarkAt(row);
    const auto compare = MemTableModel::collation(QLocale(QLocale::Russian, QLocale::Russia));
    std::stable_sort(expected.begin(), expected.end(), [&](MemBookmark a, MemBookmark b) {
        const QString x = t.record(a).asText(AddressBook::Name);
        const QString y = t.record(b).asText(AddressBook::Name);
        if (x.isEmpty() || y.isEmpty())
            return x.isEmpty() && !y.isEmpty();
        return compare(x, y) < 0;
    });
    for (int row = 0; row < t.recordCount(); ++row) {
        const MemBookmark b = model.bookmarkAt(row);
        if (b != expected[row])
            return u"row %1 holds another record than the sort puts there"_s.arg(row);
        if (model.rowOf(b) != row || model.tableRow(row) != t.rowOf(b) ||
            model.viewRow(t.rowOf(b)) != row)
            return u"row %1 maps wrongly"_s.arg(row);
        const bool edited = t.state() == MemTable::State::Edit && t.bookmark() == b;
        const QString shown = model.index(row, nameColumn).data().toString();
        const QString name =
            edited ? t.asText(AddressBook::Name) : t.record(b).asText(AddressBook::Name);
        if (shown != name)
            return u"row %1 shows %2 for %3"_s.arg(row).arg(shown, name);
    }
    const QModelIndex current = f.panel->ViewLookup->currentIndex();
    if ((current.isValid() ? current.row() : -1) != model.viewRow(t.row()))
        return u"grid row %1, book row %2"_s.arg(current.row()).arg(t.row());
    return {};
}

const QList<std::pair<QString, QString>> people = {
    {u"Bob"_s, u"2345678"_s},      {u"анна"_s, u"+79161234501"_s}, {u"Борис"_s, u"+12345"_s},
    {u"Alice"_s, u"555"_s},        {u"Яна"_s, u"777"_s},           {u"Ёлка"_s, u"888"_s},
    {u"Борисов Иван"_s, u"999"_s}, {u"Елена"_s, u"111"_s},
};

} // namespace

class TestLookupPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void sortedByNameAsRussianCollationHasIt();
    void followsTheBook();
    void internationalNumbersShowTheirPlus();
    void incrementalSearch();
    void chosenByDoubleClick();
    void okTakesTheNumberBox_data();
    void okTakesTheNumberBox();
    void leftWithoutChoosing_data();
    void leftWithoutChoosing();
    void outlivesTheBook();
    void modelTesterThroughTheBook();
};

void TestLookupPanel::layout() {
    LookupFixture f(people);
    LookupPanel& p = *f.panel;
    QCOMPARE(p.objectName(), u"LookupPanel"_s);
    QCOMPARE(p.size(), QSize(409, 337));
    QVERIFY(p.isHidden());
    QCOMPARE(p.parentWidget(), &f.window);
    QCOMPARE(p.findChild<QWidget*>(u"LookupGrid"_s), static_cast<QWidget*>(p.LookupGrid));
    QCOMPARE(p.ViewLookup->parentWidget(), p.LookupGrid);
    QCOMPARE(p.ViewLookup->objectName(), u"ViewLookup"_s);
    QCOMPARE(p.ViewLookup->model(), p.LookupDS);
    QCOMPARE(p.ViewLookup->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(p.ViewLookup->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(p.ViewLookup->isColumnHidden(p.LookupDS->columnOf(u"ViewLookupFlags")));
    QVERIFY(!p.ViewLookup->isColumnHidden(p.LookupDS->columnOf(u"ViewLookupName")));
    QVERIFY(!p.ViewLookup->isColumnHidden(p.LookupDS->columnOf(u"ViewLookupPhone")));
    for (int c = 0; c < p.LookupDS->columnCount(); ++c)
        QVERIFY(!(p.LookupDS->flags(p.LookupDS->index(0, c)) & Qt::ItemIsEditable));

    QCOMPARE(p.Panel5->height(), 27);
    QCOMPARE(p.Label1->text(), u"Номер"_s);
    QCOMPARE(p.edPhone->width(), 185);
    QCOMPARE(p.cxButton1->text(), u"Очистить"_s);
    QCOMPARE(p.cxButton1->size(), QSize(75, 22));
    QCOMPARE(p.cxButton2->text(), u"OK"_s);
    QCOMPARE(p.cxButton2->size(), QSize(77, 22));
    QVERIFY(p.cxButton2->isDefault());
    QVERIFY(!p.cxButton1->isDefault());

    // Shown by the pop-up at its own size; the grid fills the width.
    QVERIFY(f.open());
    QVERIFY(p.isVisible());
    QCOMPARE(p.size(), QSize(409, 337));
    QCOMPARE(p.LookupGrid->geometry().bottom() + 1, p.Panel5->geometry().top());
    const QHeaderView* header = p.ViewLookup->horizontalHeader();
    QCOMPARE(header->length(), p.ViewLookup->viewport()->width());
    f.info->closePopup(false);
    QVERIFY(p.isHidden());
    QCOMPARE(p.parentWidget(), &f.window);
}

void TestLookupPanel::sortedByNameAsRussianCollationHasIt() {
    LookupFixture f(people);
    // Cyrillic before Latin, letter case ignored, Ё beside Е, a longer name
    // after its beginning.
    QCOMPARE(f.shownNames(), (QStringList{u"анна"_s, u"Борис"_s, u"Борисов Иван"_s, u"Елена"_s,
                                          u"Ёлка"_s, u"Яна"_s, u"Alice"_s, u"Bob"_s}));
    // The book itself keeps its order.
    QCOMPARE(f.book.PhoneBook.recordAt(0).asText(AddressBook::Name), u"Bob"_s);
}

void TestLookupPanel::followsTheBook() {
    LookupFixture f(people);
    // A record added to the book takes its place by name; a deleted one
    // (hidden by the book's filter) leaves the grid.
    f.book.PhoneBook.append();
    f.book.PhoneBook.setText(AddressBook::Name, u"Вера"_s);
    f.book.PhoneBook.enterText(AddressBook::Phone, u"222"_s);
    f.book.PhoneBook.post();
    QVERIFY(f.book.PhoneBook.locate(AddressBook::Name, u"Яна"_s));
    f.book.PhoneBook.edit();
    f.book.PhoneBook.setBoolean(AddressBook::Deleted, true);
    f.book.PhoneBook.post();
    QCOMPARE(f.shownNames(), (QStringList{u"анна"_s, u"Борис"_s, u"Борисов Иван"_s, u"Вера"_s,
                                          u"Елена"_s, u"Ёлка"_s, u"Alice"_s, u"Bob"_s}));
    // The grid's focused record is the book's current one.
    QVERIFY(f.book.PhoneBook.locate(AddressBook::Name, u"Alice"_s));
    QCOMPARE(f.focusedName(), u"Alice"_s);
}

void TestLookupPanel::internationalNumbersShowTheirPlus() {
    LookupFixture f(people);
    QCOMPARE(f.cellOf(u"Борис"_s, u"ViewLookupPhone"_s).data().toString(), u"+12345"_s);
    QCOMPARE(f.cellOf(u"анна"_s, u"ViewLookupPhone"_s).data().toString(), u"+79161234501"_s);
    QCOMPARE(f.cellOf(u"Bob"_s, u"ViewLookupPhone"_s).data().toString(), u"2345678"_s);
    QCOMPARE(f.cellOf(u"Борис"_s, u"ViewLookupFlags"_s).data().toString(), u"145"_s);
}

void TestLookupPanel::incrementalSearch() {
    LookupFixture f(people);
    QVERIFY(f.open());
    QCOMPARE(f.panel->searchText(), QString());
    f.type(u"б"_s);
    QCOMPARE(f.focusedName(), u"Борис"_s);
    // The book's cursor moves with the grid.
    QCOMPARE(f.book.PhoneBook.asText(AddressBook::Name), u"Борис"_s);
    f.type(u"ОРИСО"_s); // letter case does not matter
    QCOMPARE(f.panel->searchText(), u"бОРИСО"_s);
    QCOMPARE(f.focusedName(), u"Борисов Иван"_s);
    // A letter that no name goes on with is not taken.
    f.type(u"x"_s);
    QCOMPARE(f.panel->searchText(), u"бОРИСО"_s);
    QCOMPARE(f.focusedName(), u"Борисов Иван"_s);
    // Backspace takes the last letter back and finds the first match again.
    QTest::keyClick(f.panel->ViewLookup, Qt::Key_Backspace);
    QCOMPARE(f.panel->searchText(), u"бОРИС"_s);
    QCOMPARE(f.focusedName(), u"Борис"_s);
    // Another key ends the search; typing starts a new one.
    QTest::keyClick(f.panel->ViewLookup, Qt::Key_Down);
    QCOMPARE(f.panel->searchText(), QString());
    QCOMPARE(f.focusedName(), u"Борисов Иван"_s);
    f.type(u"b"_s);
    QCOMPARE(f.focusedName(), u"Bob"_s);
    // Typing chose nothing: the pop-up stays open.
    QVERIFY(f.info->isPopupVisible());
    QVERIFY(!f.accepted);
    f.info->closePopup(false);
    // The next opening starts a new search.
    QVERIFY(f.open());
    QCOMPARE(f.panel->searchText(), QString());
    f.info->closePopup(false);
}

void TestLookupPanel::chosenByDoubleClick() {
    LookupFixture f(people);
    QVERIFY(f.open());
    QCOMPARE(f.panel->edPhone->text(), u"old"_s);
    const QModelIndex cell = f.cellOf(u"Борис"_s, u"ViewLookupName"_s);
    QTableView* view = f.panel->ViewLookup;
    // As the window system sends a double click: a click, then the second press.
    const QPoint at = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(!f.info->isPopupVisible());
    QVERIFY(f.accepted);
    QCOMPARE(f.panel->edPhone->text(), u"+12345"_s); // as shown, with its "+"
    QCOMPARE(f.closeUps, QStringList{u"accepted"_s});
    QCOMPARE(f.row->text(), u"+12345"_s);
    // The next opening shows the row's text in the number box.
    QVERIFY(f.open());
    QCOMPARE(f.panel->edPhone->text(), u"+12345"_s);
    QVERIFY(!f.accepted);
    f.info->closePopup(false);
}

void TestLookupPanel::okTakesTheNumberBox_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("number");
    QTest::newRow("typed, OK") << u"type"_s << u"++12"_s;
    QTest::newRow("typed, Enter") << u"enter"_s << u"++12"_s;
    QTest::newRow("emptied, OK") << u"clear"_s << QString();
    QTest::newRow("as opened, OK") << u"keep"_s << u"old"_s;
}

void TestLookupPanel::okTakesTheNumberBox() {
    QFETCH(QString, how);
    QFETCH(QString, number);
    ScriptedDialogs dialogs;
    LookupFixture f(people);
    QVERIFY(f.open());
    if (how == u"type" || how == u"enter") {
        f.panel->edPhone->setText(u"++12"_s);
    } else if (how == u"clear") {
        CLICK(f.panel->cxButton1);
        // Emptying chooses nothing.
        QVERIFY(f.info->isPopupVisible());
        QCOMPARE(f.panel->edPhone->text(), QString());
        QVERIFY(!f.accepted);
    }
    if (how == u"enter")
        QTest::keyClick(f.panel->edPhone, Qt::Key_Return);
    else
        CLICK(f.panel->cxButton2);
    QVERIFY(!f.info->isPopupVisible());
    QVERIFY(f.accepted);
    QCOMPARE(f.closeUps, QStringList{u"accepted"_s});
    QCOMPARE(f.row->text(), number);
    QVERIFY(dialogs.boxes.isEmpty());
}

void TestLookupPanel::leftWithoutChoosing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc in the grid") << u"esc grid"_s;
    QTest::newRow("Esc in the number box") << u"esc box"_s;
    QTest::newRow("closed without accepting") << u"close"_s;
    QTest::newRow("a click elsewhere") << u"outside"_s;
}

void TestLookupPanel::leftWithoutChoosing() {
    QFETCH(QString, how);
    LookupFixture f(people);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // A number chosen earlier set the flag; opening clears it.
    f.accepted = true;
    QVERIFY(f.open());
    QVERIFY(!f.accepted);
    f.panel->edPhone->setText(u"+999"_s);
    f.type(u"б"_s);
    QSignalSpy closed(f.info, &Inspector::popupClosed);
    if (how == u"esc grid") {
        QTest::keyClick(f.panel->ViewLookup, Qt::Key_Escape);
    } else if (how == u"esc box") {
        QTest::keyClick(f.panel->edPhone, Qt::Key_Escape);
    } else if (how == u"close") {
        f.info->closePopup(false);
    } else {
        const QPoint away(5, 5);
        QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, away);
    }
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!f.accepted);
    QCOMPARE(f.closeUps, QStringList{u"dropped"_s});
    QCOMPARE(f.row->text(), u"old"_s);
    QVERIFY(f.panel->isHidden());
    QCOMPARE(f.panel->parentWidget(), &f.window);
}

void TestLookupPanel::outlivesTheBook() {
    // The main window may destroy the book's panel before the look-up panel.
    auto book = std::make_unique<AddressBook>();
    bool accepted = false;
    LookupPanel panel(*book, accepted);
    QVERIFY(panel.ViewLookup);
    book.reset();
    QVERIFY(!panel.ViewLookup);
    QVERIFY(!panel.LookupDS);
    panel.ViewLookupDblClick();
    QVERIFY(!accepted);
}

// The grid against the book after a step of the test below.
#define CHECK_GRID(step)                                                                           \
    do {                                                                                           \
        const QString problem = disagreement(f);                                                   \
        QVERIFY2(problem.isEmpty(),                                                                \
                 qPrintable(u"%1: %2"_s.arg(QLatin1StringView(step), problem)));                   \
    } while (false)

// Qt's own model tester on the grid's model after every change of the book,
// and the grid against the book after each step, the sort by name kept.
void TestLookupPanel::modelTesterThroughTheBook() {
    LookupFixture f(people);
    QAbstractItemModelTester tester(f.panel->LookupDS,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddressBook& book = f.book;
    MemTable& t = book.PhoneBook;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ab.bin"_s);
    const auto add = [&](const QString& name, const QString& phone) {
        t.append();
        t.setText(AddressBook::Name, name);
        t.enterText(AddressBook::Phone, phone);
        t.post();
    };
    const auto find = [&](const QString& name) { return t.locate(AddressBook::Name, name); };

    CHECK_GRID("start");
    QVERIFY(f.open());
    CHECK_GRID("shown in its pop-up");

    // Inserts: the pending row stays last while typed, the posted record
    // takes its place by name; a cancelled one leaves no row behind.
    t.append();
    CHECK_GRID("append");
    t.setText(AddressBook::Name, u"Аарон"_s);
    CHECK_GRID("typing into the pending row");
    t.post();
    CHECK_GRID("post of a new record");
    t.append();
    t.setText(AddressBook::Name, u"Ъ"_s);
    t.cancel();
    CHECK_GRID("cancel of a new record");
    add(QString(), u"000"_s);
    CHECK_GRID("a record without a name");
    add(u"борис"_s, u"+700"_s);
    CHECK_GRID("a name equal but for its letter case");

    // Edits: the record keeps its row while edited and moves on posting.
    QVERIFY(find(u"Bob"_s));
    t.edit();
    t.setText(AddressBook::Name, u"Аа"_s);
    CHECK_GRID("editing");
    t.post();
    CHECK_GRID("edit moving a record up");
    t.edit();
    t.setText(AddressBook::Name, u"Ян"_s);
    t.post();
    CHECK_GRID("edit moving a record down");
    t.edit();
    t.setText(AddressBook::Name, u"Щ"_s);
    t.cancel();
    CHECK_GRID("cancel of an edit");
    book.storeRecord(3, [](MemTable& table) { table.setText(AddressBook::Name, u"Юрий"_s); });
    CHECK_GRID("a record stored over its number, as copying does");

    // Deletes: marking a record deleted hides it; deleting removes it.
    QVERIFY(find(u"Яна"_s));
    t.edit();
    t.setBoolean(AddressBook::Deleted, true);
    t.post();
    CHECK_GRID("marked deleted");
    QVERIFY(find(u"Alice"_s));
    t.remove();
    CHECK_GRID("delete");
    QVERIFY(find(u"Елена"_s));
    t.edit();
    t.setText(AddressBook::Name, u"Ж"_s);
    t.remove();
    CHECK_GRID("delete while edited");
    t.last();
    t.remove();
    CHECK_GRID("delete of the last row");

    // Filters: a synchronisation shows the deleted records for a while.
    {
        MemTable::UpdateGuard updates(t);
        t.detachFilter();
        t.refresh();
    }
    CHECK_GRID("filter detached");
    QVERIFY(find(u"Яна"_s));
    t.attachFilter();
    t.refresh();
    CHECK_GRID("filter attached again");

    // Reloads: a kept book, emptied, read anew.
    t.save(path);
    add(u"Лишний"_s, u"1"_s);
    t.load(path);
    CHECK_GRID("reload of a kept book");
    t.append();
    t.setText(AddressBook::Name, u"Незаконченный"_s);
    t.load(path);
    CHECK_GRID("reload over a pending record");
    book.empty();
    CHECK_GRID("emptied");
    t.append();
    CHECK_GRID("append into the empty book");
    t.cancel();
    CHECK_GRID("cancel in the empty book");
    {
        // As a read takes the handset's entries in.
        MemTable::UpdateGuard updates(t);
        AddressBook::LoadingScope loading(book);
        for (int i = 0; i < 30; ++i) {
            t.append();
            t.setInteger(AddressBook::No, i + 1);
            t.setText(AddressBook::Name, QString(QChar(char16_t(u'я' - i))) + u"ков"_s);
            t.post();
        }
    }
    t.first();
    CHECK_GRID("read into the empty book");
    book.empty();
    t.load(path);
    CHECK_GRID("reload after emptying");
    f.info->closePopup(false);
    CHECK_GRID("pop-up closed");
}

#undef CHECK_GRID

QTEST_MAIN(TestLookupPanel)
#include "test_lookuppanel.moc"
