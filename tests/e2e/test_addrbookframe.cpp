#include "addressbook/U_AddrBookFrame.h"
#include "platform/ActionList.h"
#include "platform/MemTableModel.h"
#include "tests/e2e/TwoPanels.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A shown panel holding records as if read from a source: numbered as given,
// unmarked.
struct Panel {
    explicit Panel(const QList<int>& numbers = {}) {
        frame.resize(500, 400);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        add(frame, numbers);
    }

    static void add(TAddrBookFrame& f, const QList<int>& numbers) {
        AddressBook::LoadingScope loading(f.Book);
        for (int no : numbers) {
            f.PhoneBook.append();
            f.PhoneBook.setInteger(AddressBook::No, no);
            f.PhoneBook.setText(AddressBook::Name, u"Имя %1"_s.arg(no));
            f.PhoneBook.setText(AddressBook::Phone, u"900%1"_s.arg(no));
            f.PhoneBook.setInteger(AddressBook::Flags, AddressBook::LocalType);
            f.PhoneBook.post();
            f.MaxNo = std::max(f.MaxNo, no);
        }
        f.PhoneBook.first();
    }

    QList<int> shownNumbers() const {
        QList<int> numbers;
        for (int row = 0; row < frame.PhoneBook.recordCount(); ++row)
            numbers << frame.PhoneBook.recordAt(row).asInteger(AddressBook::No);
        return numbers;
    }
    int rowOfNo(int no) const { return shownNumbers().indexOf(no); }
    QModelIndex cell(int row, QStringView column) const {
        return frame.PhoneTableDS->index(row, frame.PhoneTableDS->columnOf(column));
    }
    void selectRows(QAbstractItemView* view, const QList<int>& numbers) {
        view->clearSelection();
        for (int no : numbers) {
            view->selectionModel()->select(cell(rowOfNo(no), u"TableViewNo"),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    bool enabled(QAction* action) {
        runUpdateHandlers();
        return action->isEnabled();
    }

    ScriptedDialogs dialogs;
    TAddrBookFrame frame;
};

} // namespace

class TestAddrBookFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void structure();
    void numberText_data();
    void numberText();
    void numbering();
    void cancelledEditKeepsMaxNo();
    void deletion_data();
    void deletion();
    void noRoomLeft();
    void rowStyles();
    void selectAll();
    void cardView();
    void sourceEnabling_data();
    void sourceEnabling();
    void shortcutsActInTheFocusedPanel();
    void enterMovesToTheNextCell();
};

void TestAddrBookFrame::structure() {
    Panel p;
    TAddrBookFrame& f = p.frame;
    for (const QString& name : {u"ToolBar1"_s, u"pbSelect"_s, u"BTN_VIEWMODE"_s, u"PBGrid"_s,
                                u"TableView"_s, u"CardView"_s, u"GridPopupMenu"_s, u"ReadPopup"_s})
        QVERIFY2(f.findChild<QObject*>(name), qPrintable(name));
    QCOMPARE(f.pbSelect->count(), 3);
    QCOMPARE(f.pbSelect->itemText(1), u"Адресная книга на SIM-карте"_s);
    QCOMPARE(f.pbSelect->currentIndex(), -1);
    QCOMPARE(f.ReadPopup->actions(), (QList<QAction*>{f.AC_READ_BOOK, f.AC_READ_ADD}));
    QCOMPARE(f.AC_READ_BOOK->text(), u"Заменить"_s);
    QCOMPARE(f.AC_READ_ADD->text(), u"Дополнить"_s);
    QCOMPARE(f.AC_WRITE_BOOK->toolTip(), u"Сохранить адресную книгу"_s);
    QCOMPARE(f.MI_ADD_RECORD->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QCOMPARE(f.MI_DEL_RECORD->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QCOMPARE(f.MI_SELECT_ALL->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(f.Capacity, AddressBook::NoLimit);
    QCOMPARE(f.PBGrid->currentWidget(), f.TableView);
    // Shown columns: number, name, phone; the marks and the type are hidden.
    for (const QString& hidden :
         {u"TableViewChanged"_s, u"TableViewDeleted"_s, u"TableViewFlags"_s})
        QVERIFY(f.TableView->isColumnHidden(f.PhoneTableDS->columnOf(hidden)));
    QVERIFY(!(f.PhoneTableDS->flags(p.cell(0, u"TableViewNo")) & Qt::ItemIsEditable));
}

void TestAddrBookFrame::numberText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("shown");
    QTest::newRow("international") << u"+12345"_s << u"12345"_s << 145 << u"+12345"_s;
    QTest::newRow("local") << u"8123"_s << u"8123"_s << 129 << u"8123"_s;
    QTest::newRow("lone plus") << u"+"_s << QString() << 145 << u"+"_s;
    QTest::newRow("cleared") << QString() << QString() << 129 << QString();
    QTest::newRow("too long") << u"+123456789012345678901234"_s << u"12345678901234567890"_s << 145
                              << u"+12345678901234567890"_s;
}

void TestAddrBookFrame::numberText() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(int, flags);
    QFETCH(QString, shown);
    Panel p({1});
    QVERIFY(p.frame.PhoneTableDS->setData(p.cell(0, u"TableViewPhone"), typed));
    p.frame.PhoneBook.checkBrowseMode();
    const MemRecord r = p.frame.PhoneBook.recordAt(0);
    QCOMPARE(r.asText(AddressBook::Phone), stored);
    QCOMPARE(r.asInteger(AddressBook::Flags), flags);
    QCOMPARE(p.frame.PhoneTableDS->data(p.cell(0, u"TableViewPhone")).toString(), shown);
    QVERIFY(r.asBoolean(AddressBook::Changed));
}

void TestAddrBookFrame::numbering() {
    Panel p({1, 2, 3});
    TAddrBookFrame& f = p.frame;
    f.TableView->setFocus();
    TRIGGER(f.MI_ADD_RECORD);
    QCOMPARE(f.PhoneBook.state(), MemTable::State::Insert);
    QCOMPARE(f.PhoneBook.asInteger(AddressBook::No), 4);
    QCOMPARE(f.MaxNo, 4);
    // The pending row is drawn changed: its mark holds no value yet.
    const QVariant font = f.PhoneTableDS->data(p.cell(3, u"TableViewName"), Qt::FontRole);
    QVERIFY(font.isValid() && font.value<QFont>().bold());

    // Esc gives the number back.
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // closes the cell editor
    QTest::keyClick(f.TableView, Qt::Key_Escape);
    QCOMPARE(f.PhoneBook.state(), MemTable::State::Browse);
    QCOMPARE(f.MaxNo, 3);
    QCOMPARE(f.PhoneBook.recordCount(), 3);

    TRIGGER(f.MI_ADD_RECORD);
    QCOMPARE(f.PhoneBook.asInteger(AddressBook::No), 4);
    f.PhoneBook.setText(AddressBook::Name, u"Новый"_s);
    f.PhoneBook.checkBrowseMode();
    QCOMPARE(f.PhoneBook.recordCount(), 4);
    QCOMPARE(p.shownNumbers(), (QList<int>{1, 2, 3, 4}));
    QVERIFY(f.PhoneBook.recordAt(3).asBoolean(AddressBook::Changed));
    QVERIFY(!f.PhoneBook.recordAt(3).asBoolean(AddressBook::Deleted));
}

void TestAddrBookFrame::cancelledEditKeepsMaxNo() {
    Panel p({1, 2});
    p.frame.MaxNo = 7;
    p.frame.PhoneBook.gotoRow(1);
    p.frame.PhoneBook.edit();
    p.frame.PhoneBook.setText(AddressBook::Name, u"Другое"_s);
    p.frame.PhoneBook.cancel();
    QCOMPARE(p.frame.MaxNo, 7);
    QCOMPARE(p.frame.PhoneBook.recordAt(1).asText(AddressBook::Name), u"Имя 2"_s);
}

void TestAddrBookFrame::deletion_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("cards");
    QTest::addColumn<Dialogs::Button>("answer");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("maxNo");

    const QList<int> all{1, 2, 3, 4, 5};
    QTest::newRow("the last one") << QList<int>{5} << false << Dialogs::Yes
                                  << QList<int>{1, 2, 3, 4} << 4;
    QTest::newRow("two in the middle")
        << QList<int>{4, 2} << false << Dialogs::Yes << QList<int>{1, 3, 5} << 5;
    QTest::newRow("all") << all << false << Dialogs::Yes << QList<int>{} << 0;
    QTest::newRow("answered No") << QList<int>{2, 5} << false << Dialogs::No << all << 5;
    QTest::newRow("box dismissed") << QList<int>{2} << false << Dialogs::NoButton << all << 5;
    QTest::newRow("in card view") << QList<int>{3} << true << Dialogs::Yes << QList<int>{1, 2, 4, 5}
                                  << 5;
}

void TestAddrBookFrame::deletion() {
    QFETCH(QList<int>, selected);
    QFETCH(bool, cards);
    QFETCH(Dialogs::Button, answer);
    QFETCH(QList<int>, shown);
    QFETCH(int, maxNo);

    Panel p({1, 2, 3, 4, 5});
    TAddrBookFrame& f = p.frame;
    if (cards)
        CLICK(f.BTN_VIEWMODE);
    // In card view the cards the user selected count, whatever the hidden
    // table view still has selected.
    p.selectRows(f.TableView, cards ? QList<int>{1} : selected);
    if (cards)
        p.selectRows(f.CardView, selected);
    QVERIFY(p.enabled(f.MI_DEL_RECORD));
    p.dialogs.answers = {answer};
    TRIGGER(f.MI_DEL_RECORD);

    QCOMPARE(p.dialogs.boxes, QStringList{u"Удаление: Удалить выбранные записи"_s});
    QCOMPARE(p.shownNumbers(), shown);
    QCOMPARE(f.MaxNo, maxNo);
    // Deleted records stay in the table, hidden and marked, until written.
    QCOMPARE(f.PhoneBook.storedCount(), 5);
    int marked = 0;
    f.PhoneBook.detachFilter();
    for (int row = 0; row < f.PhoneBook.recordCount(); ++row) {
        const MemRecord r = f.PhoneBook.recordAt(row);
        QCOMPARE(r.asBoolean(AddressBook::Deleted), r.asBoolean(AddressBook::Changed));
        marked += r.asBoolean(AddressBook::Deleted);
    }
    f.PhoneBook.attachFilter();
    QCOMPARE(marked, 5 - int(shown.size()));
    if (answer == Dialogs::Yes) {
        // The selection is gone; the grid is back on the first record.
        const QList<MemBookmark> left = f.PhoneTableDS->selectedBookmarks(f.currentView());
        QCOMPARE(left, f.PhoneBook.isEmpty() ? QList<MemBookmark>{}
                                             : QList<MemBookmark>{f.PhoneBook.bookmarkAt(0)});
        QCOMPARE(f.PhoneBook.row(), f.PhoneBook.isEmpty() ? -1 : 0);
        // The next record takes the number after the highest one shown.
        TRIGGER(f.MI_ADD_RECORD);
        QCOMPARE(f.PhoneBook.asInteger(AddressBook::No), maxNo + 1);
    }
}

void TestAddrBookFrame::noRoomLeft() {
    Panel p({1, 2});
    p.frame.Capacity = 250;
    p.frame.MaxNo = 250;
    TRIGGER(p.frame.MI_ADD_RECORD);
    QCOMPARE(p.dialogs.boxes, QStringList{u"Остутствие места: В адресной книге нет места"_s});
    QCOMPARE(p.frame.PhoneBook.state(), MemTable::State::Browse);
    QCOMPARE(p.frame.PhoneBook.recordCount(), 2);
    QCOMPARE(p.frame.MaxNo, 250);
}

void TestAddrBookFrame::rowStyles() {
    Panel p({1, 2});
    TAddrBookFrame& f = p.frame;
    f.PhoneBook.first();
    f.PhoneBook.edit();
    f.PhoneBook.setText(AddressBook::Name, u"Правка"_s);
    f.PhoneBook.post();
    for (const QString& column : {u"TableViewNo"_s, u"TableViewName"_s, u"TableViewPhone"_s}) {
        const QModelIndex changed = p.cell(p.rowOfNo(1), column);
        QCOMPARE(changed.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(changed.data(Qt::FontRole).value<QFont>().bold());
        const QModelIndex normal = p.cell(p.rowOfNo(2), column);
        QVERIFY(!normal.data(Qt::ForegroundRole).isValid());
        QVERIFY(!normal.data(Qt::FontRole).isValid());
    }
}

void TestAddrBookFrame::selectAll() {
    Panel p;
    TAddrBookFrame& f = p.frame;
    QVERIFY(!p.enabled(f.MI_SELECT_ALL));
    QVERIFY(!p.enabled(f.MI_DEL_RECORD));
    Panel::add(f, {3, 1, 2});
    QVERIFY(p.enabled(f.MI_SELECT_ALL));
    f.TableView->clearSelection();
    QVERIFY(!p.enabled(f.MI_DEL_RECORD));
    TRIGGER(f.MI_SELECT_ALL);
    QCOMPARE(f.selectedTableRows().size(), 3);
    QVERIFY(p.enabled(f.MI_DEL_RECORD));
}

void TestAddrBookFrame::cardView() {
    Panel p({1, 2});
    TAddrBookFrame& f = p.frame;
    // An edit in progress is posted by the switch.
    f.PhoneBook.last();
    f.PhoneBook.edit();
    f.PhoneBook.setText(AddressBook::Name, u"Карточка"_s);
    CLICK(f.BTN_VIEWMODE);
    QCOMPARE(f.PhoneBook.state(), MemTable::State::Browse);
    QCOMPARE(f.PhoneBook.recordAt(1).asText(AddressBook::Name), u"Карточка"_s);
    QVERIFY(f.showsCards());
    QVERIFY(f.BTN_VIEWMODE->isChecked());
    QCOMPARE(f.currentView(), f.CardView);
    // Both views show the same records.
    QCOMPARE(f.CardView->model(), f.TableView->model());
    QCOMPARE(f.CardView->model()->rowCount(), 2);
    CLICK(f.BTN_VIEWMODE);
    QVERIFY(!f.showsCards());
    QVERIFY(!f.BTN_VIEWMODE->isChecked());
}

void TestAddrBookFrame::sourceEnabling_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("records");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("write");
    // No channel here: the handset sources count as not connected.
    QTest::newRow("none") << -1 << true << false << false;
    QTest::newRow("handset memory") << 0 << true << false << false;
    QTest::newRow("SIM card") << 1 << true << false << false;
    QTest::newRow("file, empty table") << 2 << false << true << false;
    QTest::newRow("file with records") << 2 << true << true << true;
}

void TestAddrBookFrame::sourceEnabling() {
    QFETCH(int, source);
    QFETCH(bool, records);
    QFETCH(bool, read);
    QFETCH(bool, write);
    Panel p(records ? QList<int>{1} : QList<int>{});
    p.frame.pbSelect->setCurrentIndex(source);
    QCOMPARE(p.enabled(p.frame.AC_READ_BOOK), read);
    QCOMPARE(p.enabled(p.frame.AC_READ_ADD), read);
    QCOMPARE(p.enabled(p.frame.AC_WRITE_BOOK), write);
    QVERIFY(!p.enabled(p.frame.AC_SYNCRO));
}

void TestAddrBookFrame::shortcutsActInTheFocusedPanel() {
    TwoPanels panels;
    TAddrBookFrame* left = panels.left;
    TAddrBookFrame* right = panels.right;
    Panel::add(*left, {1});
    Panel::add(*right, {1, 2});
    panels.window.show();
    QApplication::setActiveWindow(&panels.window);
    QVERIFY(QTest::qWaitForWindowActive(&panels.window));

    right->TableView->setFocus();
    QTest::keyClick(right->TableView, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(right->PhoneBook.state(), MemTable::State::Insert);
    QCOMPARE(left->PhoneBook.state(), MemTable::State::Browse);
    QCOMPARE(right->PhoneBook.asInteger(AddressBook::No), 3);
    right->PhoneBook.cancel();

    // The left panel's add, run while the right grid has the focus, adds
    // to the grid the user works in.
    right->TableView->setFocus();
    TRIGGER(left->MI_ADD_RECORD);
    QCOMPARE(right->PhoneBook.state(), MemTable::State::Insert);
    QCOMPARE(left->PhoneBook.state(), MemTable::State::Browse);
    right->PhoneBook.cancel();

    left->TableView->setFocus();
    QTest::keyClick(left->TableView, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(left->selectedTableRows().size(), 1);
    QVERIFY(right->selectedTableRows().size() < 2);
}

void TestAddrBookFrame::enterMovesToTheNextCell() {
    Panel p({1, 2});
    TAddrBookFrame& f = p.frame;
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.TableView->setFocus();
    f.TableView->setCurrentIndex(p.cell(0, u"TableViewNo"));
    QTest::keyClick(f.TableView, Qt::Key_Return);
    QCOMPARE(f.TableView->currentIndex(), p.cell(0, u"TableViewName"));

    // Typing opens the cell's editor; Enter takes the text and moves on.
    QTest::keyClick(f.TableView, 'v');
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && editor != f.TableView);
    QTest::keyClicks(editor, u"era"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(f.TableView->currentIndex(), p.cell(0, u"TableViewPhone"));
    QCOMPARE(f.PhoneBook.asText(AddressBook::Name), u"vera"_s);
    QCOMPARE(f.PhoneBook.state(), MemTable::State::Edit);

    // From the last shown column to the next row, which posts the record.
    f.TableView->setFocus();
    QTest::keyClick(f.TableView, Qt::Key_Return);
    QCOMPARE(f.TableView->currentIndex(), p.cell(1, u"TableViewNo"));
    QCOMPARE(f.PhoneBook.state(), MemTable::State::Browse);
    QCOMPARE(f.PhoneBook.recordAt(0).asText(AddressBook::Name), u"vera"_s);
}

QTEST_MAIN(TestAddrBookFrame)
#include "test_addrbookframe.moc"
