/*
 * Tests MemTableModel, the item model that shows MemTable records in Qt views, by driving a real
 * QTableView and a card-style QListView with simulated keys, clicks and typing. Each test builds a
 * Grid: three posted records, event hooks that number new records, mark posted records as changed
 * and take the number back when an insert is cancelled, and a model with five named columns
 * attached to the view. The checks follow the table state (Browse, Edit, Insert), the cursor row
 * and the stored values as they move with the view's current index, its editors and Esc.
 * ScriptedDialogs records message boxes instead of showing them. cleanup fails any test except the
 * bad-input one if a box appeared.
 */
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/MemTable.h"
#include "platform/MemTableCardDelegate.h"
#include "platform/MemTableModel.h"
#include "tests/platform/PhoneTable.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Typing.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A phone book in a table view, as the address-book panel shows it.
struct Grid : PhoneTable {
    MemTableModel* model = nullptr;
    QTableView view;
    // Last record number handed out. The three seed rows leave it at 3, and each new record adds
    // one. A cancelled insert takes one back, so after an append that is cancelled with Esc it is
    // 3 again.
    int nextNo = 0;

    Grid() {
        // The seed rows are posted before the hooks below are installed. Otherwise the new-record
        // hook would number them a second time (2, 4, 6), and the before-post hook would mark them
        // as changed.
        for (const QString& n : {u"Анна"_s, u"Борис"_s, u"Вера"_s}) {
            t.append();
            t.setInteger(no, ++nextNo);
            t.setText(name, n);
            t.setBoolean(changed, false);
            t.post();
        }
        // The address book's events: numbering, change marks, numbers given back.
        t.setOnNewRecord([this](MemTable& table) { table.setInteger(no, ++nextNo); });
        // Every post sets the Changed field to true, including posts triggered by leaving a row in
        // the view; tests read this to show that the post ran.
        t.setBeforePost([this](MemTable& table) { table.setBoolean(changed, true); });
        // wasInsert converts to 1 or 0, so only a cancelled append returns its number; cancelling
        // an edit leaves nextNo alone.
        t.setAfterCancel([this](MemTable&, bool wasInsert) { nextNo -= wasInsert; });
        // The cursor starts on row 0, so the view's current index starts on row 0 once the model
        // is attached.
        t.first();
        model = new MemTableModel(&t, &view);
        // Columns can be found by their name ("TableViewName") or by their field ("Name"), and the
        // tests use both forms. The No and Changed columns cannot be edited, and Changed and Flags
        // are hidden.
        model->setColumns({
            {.name = u"TableViewNo"_s, .field = u"No"_s, .width = 78, .editable = false},
            {.name = u"TableViewName"_s, .field = u"Name"_s, .width = 203},
            {.name = u"TableViewPhone"_s, .field = u"Phone"_s, .width = 156},
            {.name = u"TableViewChanged"_s,
             .field = u"Changed"_s,
             .editable = false,
             .hidden = true},
            {.name = u"TableViewFlags"_s, .field = u"Flags"_s, .hidden = true},
        });
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // Whole rows are selected and several rows may be selected at once, which
        // selectionAsBookmarks relies on when it picks rows 2 and 0.
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The tests rely on this call to apply the column widths and hidden flags to the view and
        // to keep the view's current index in step with the table cursor in both directions.
        model->attachView(&view);
        view.resize(600, 300);
        // A shown, active window lets key clicks and inline editors reach the view.
        view.show();
        view.activateWindow();
    }

    // columnOf accepts either a column name or a field name.
    QModelIndex cell(int row, const QString& column) const {
        return model->index(row, model->columnOf(column));
    }
    // Types into a cell the way the user does: open the editor, type, Enter.
    bool type(int row, const QString& column, const QString& text) {
        // Setting the current index first moves the table cursor to the row before the editor
        // opens.
        const QModelIndex index = cell(row, column);
        view.setCurrentIndex(index);
        view.edit(index);
        auto* editor = view.viewport()->findChild<QLineEdit*>();
        // There is no editor when the cell cannot be edited, so callers wrap type() in QVERIFY.
        if (!editor)
            return false;
        typeInto(editor, text);
        return true;
    }
    // Reads the record stored under the row's bookmark rather than the edit buffer. It therefore
    // shows what was last posted, while model->data shows values typed but not yet posted.
    QString stored(int row, int field) { return t.record(t.bookmarkAt(row)).asText(field); }
};

} // namespace

class TestMemTableModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columns();
    void editThenLeaveRowPosts();
    void enteredTextGoesThroughTheSetTextHook();
    void escCancels_data();
    void escCancels();
    void pendingRow();
    void untouchedPendingRowIsDroppedOnLeaving();
    void rowStyles();
    void currentRowFollowsBothWays();
    void selectionAsBookmarks();
    void badInputShowsAnErrorAndKeepsTheEdit();
    void suspendedUpdatesResetOnce();
    void cards();
    void editingACardLine();
    void modelTesterThroughTheViews_data();
    void modelTesterThroughTheViews();

private:
    // Recreated in init for each test, so recorded boxes never carry over from one test to the
    // next.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestMemTableModel::init() {
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestMemTableModel::cleanup() {
    // The box texts are copied before reset() destroys the recorder; if the check fails, they are
    // printed as its message.
    const QStringList boxes = m_dialogs->boxes;
    m_dialogs.reset();
    QVERIFY2(boxes.isEmpty() ||
                 QTest::currentTestFunction() == QByteArray("badInputShowsAnErrorAndKeepsTheEdit"),
             qPrintable(boxes.join(u" | ")));
}

void TestMemTableModel::columns() {
    Grid g;
    QCOMPARE(g.model->rowCount(), 3);
    QCOMPARE(g.model->columnCount(), 5);
    // setColumns gives no labels here; the header comes from the column name. Changed yields an
    // empty header, as the check on column 3 shows.
    QCOMPARE(g.model->headerData(0, Qt::Horizontal).toString(), u"№ записи"_s);
    QCOMPARE(g.model->headerData(2, Qt::Horizontal).toString(), u"Телефон"_s);
    QCOMPARE(g.model->headerData(3, Qt::Horizontal).toString(), QString()); // no label
    QVERIFY(g.view.isColumnHidden(3));
    QVERIFY(g.view.isColumnHidden(4));
    QVERIFY(!g.view.isColumnHidden(1));
    QCOMPARE(g.view.columnWidth(1), 203);
    // Comes from .editable = false on the No column.
    QVERIFY(!(g.model->flags(g.cell(0, u"TableViewNo"_s)) & Qt::ItemIsEditable));
    QVERIFY(g.model->flags(g.cell(0, u"TableViewName"_s)) & Qt::ItemIsEditable);
    QCOMPARE(g.model->data(g.cell(1, u"Name"_s)).toString(), u"Борис"_s);
    // Hidden columns stay hidden when the table is emptied and refilled.
    g.t.close();
    // Closing and reopening leaves the table empty but keeps the column setup.
    g.t.open();
    QCOMPARE(g.model->rowCount(), 0);
    QVERIFY(g.view.isColumnHidden(3));
    // A computed column.
    MemTableModel computed(&g.t);
    computed.setColumns({{.header = u"Отправитель"_s, .text = [&](const MemRecord& r) -> QString {
                              return r.asText(g.name) + u"!"_s;
                          }}});
    // The table was just emptied, so this record is row 0 for the computed model.
    g.t.append();
    g.t.setText(g.name, u"Х"_s);
    g.t.post();
    QCOMPARE(computed.data(computed.index(0, 0)).toString(), u"Х!"_s);
    QCOMPARE(computed.headerData(0, Qt::Horizontal).toString(), u"Отправитель"_s);
    QVERIFY(!(computed.flags(computed.index(0, 0)) & Qt::ItemIsEditable));
}

void TestMemTableModel::editThenLeaveRowPosts() {
    Grid g;
    QVERIFY(g.type(1, u"Name"_s, u"Богдан"_s));
    // Typing alone starts an edit; nothing is posted until the row is left.
    QCOMPARE(g.t.state(), MemTable::State::Edit);
    QCOMPARE(g.t.row(), 1);
    QCOMPARE(g.model->data(g.cell(1, u"Name"_s)).toString(), u"Богдан"_s); // shown while editing
    QCOMPARE(g.stored(1, g.name), u"Борис"_s);
    // Moving the current index to another row posts the edit and moves the cursor with it.
    QTest::keyClick(&g.view, Qt::Key_Down);
    QCOMPARE(g.view.currentIndex().row(), 2);
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.t.row(), 2);
    QCOMPARE(g.stored(1, g.name), u"Богдан"_s);
    QCOMPARE(g.stored(1, g.changed), u"True"_s); // the post ran its event
    // Clearing the view's current index also leaves the row.
    QVERIFY(g.type(0, u"Name"_s, u"Алла"_s));
    // An invalid current index also counts as leaving the row and posts the edit.
    g.view.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.stored(0, g.name), u"Алла"_s);
}

void TestMemTableModel::enteredTextGoesThroughTheSetTextHook() {
    Grid g;
    QVERIFY(g.type(0, u"Phone"_s, u"+12345"_s));
    // Posted directly on the table, without leaving the row in the view.
    g.t.post();
    // The stored number lacks the leading plus, and Flags gets a value, while both the display
    // role and the edit role still show "+12345".
    QCOMPARE(g.stored(0, g.phone), u"12345"_s);
    QCOMPARE(g.stored(0, g.flags), u"145"_s);
    QCOMPARE(g.model->data(g.cell(0, u"Phone"_s)).toString(), u"+12345"_s);
    QCOMPARE(g.model->data(g.cell(0, u"Phone"_s), Qt::EditRole).toString(), u"+12345"_s);
}

void TestMemTableModel::escCancels_data() {
    QTest::addColumn<bool>("appending");
    QTest::newRow("an edit") << false;
    QTest::newRow("the pending row") << true;
}

void TestMemTableModel::escCancels() {
    QFETCH(bool, appending);
    Grid g;
    if (appending) {
        g.t.append();
        QCOMPARE(g.model->rowCount(), 4);
    }
    // An appended record becomes the fourth view row, index 3.
    const int row = appending ? 3 : 0;
    QVERIFY(g.type(row, u"Name"_s, u"Яна"_s));
    QVERIFY(g.t.isEditing());
    QTest::keyClick(&g.view, Qt::Key_Escape);
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    // In both cases the table ends in Browse with three rows: Esc either drops the pending row or
    // restores the old name.
    QCOMPARE(g.model->rowCount(), 3);
    QCOMPARE(g.model->data(g.cell(0, u"Name"_s)).toString(), u"Анна"_s);
    QCOMPARE(g.nextNo, 3); // a cancelled new record gave its number back
    // After a cancel, the view's current row still matches the cursor.
    QCOMPARE(g.view.currentIndex().row(), g.t.row());
}

void TestMemTableModel::pendingRow() {
    Grid g;
    g.t.append();
    QCOMPARE(g.model->rowCount(), 4);
    QVERIFY(g.model->isPendingRow(3));
    // The pending row has no stored record yet, so its bookmark is 0, and its vertical header is
    // "*" instead of a number.
    QCOMPARE(g.model->bookmarkAt(3), MemBookmark(0));
    QCOMPARE(g.view.currentIndex().row(), 3);
    QCOMPARE(g.model->headerData(3, Qt::Vertical).toString(), u"*"_s);
    QCOMPARE(g.model->data(g.cell(3, u"No"_s)).toString(), u"4"_s); // numbered by its event
    QVERIFY(g.type(3, u"Name"_s, u"Галина"_s));
    QVERIFY(g.type(3, u"Phone"_s, u"8123"_s));
    // Up from row 3 posts the record, and the cursor lands on row 2, as checked at the end.
    QTest::keyClick(&g.view, Qt::Key_Up); // leaving the row posts it
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.t.recordCount(), 4);
    QCOMPARE(g.model->rowCount(), 4);
    QVERIFY(!g.model->isPendingRow(3));
    // Once posted, the row loses its "*" and its vertical header shows its position, 4.
    QCOMPARE(g.model->headerData(3, Qt::Vertical).toInt(), 4);
    QCOMPARE(g.stored(3, g.name), u"Галина"_s);
    QCOMPARE(g.stored(3, g.flags), u"129"_s);
    QCOMPARE(g.t.row(), 2);
}

void TestMemTableModel::untouchedPendingRowIsDroppedOnLeaving() {
    Grid g;
    g.t.append();
    // Leaving a pending row that was never typed into cancels the insert instead of posting it, so
    // the after-cancel hook returns number 4 and nextNo is 3 again.
    g.view.setCurrentIndex(g.cell(0, u"Name"_s));
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.model->rowCount(), 3);
    QCOMPARE(g.t.recordCount(), 3);
    QCOMPARE(g.nextNo, 3);
    QCOMPARE(g.t.row(), 0);
}

void TestMemTableModel::rowStyles() {
    Grid g;
    QFont bold = g.view.font();
    bold.setBold(true);
    g.model->setRowStyle([&](const MemRecord& r) {
        MemRowStyle style;
        // A null Changed field counts as changed, so a never-posted pending row is styled too.
        if (r.isNull(g.changed) || r.asBoolean(g.changed)) {
            style.font = bold;
            style.foreground = QColor(Qt::red);
        }
        return style;
    });
    // The seed rows have Changed false, so the style lambda returns an empty style and FontRole
    // gives an invalid QVariant.
    QVERIFY(!g.model->data(g.cell(0, u"Name"_s), Qt::FontRole).isValid());
    g.t.append(); // never posted: Changed holds no value
    const QModelIndex pending = g.cell(3, u"Name"_s);
    QVERIFY(g.model->data(pending, Qt::FontRole).value<QFont>().bold());
    QCOMPARE(g.model->data(pending, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // The pending row is dropped before the spy starts, so the spy only sees signals caused by the
    // edit below.
    g.t.cancel();
    QSignalSpy changed(g.model, &QAbstractItemModel::dataChanged);
    g.t.gotoRow(1);
    g.t.edit();
    g.t.setText(g.name, u"Борис Петрович"_s);
    g.t.post();
    QVERIFY(!changed.isEmpty());
    // Posting through the table API (no view involved) emits dataChanged for row 1. The
    // before-post hook set Changed, so the row now turns bold.
    QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 1);
    QVERIFY(g.model->data(g.cell(1, u"No"_s), Qt::FontRole).value<QFont>().bold());
    QVERIFY(!g.model->data(g.cell(2, u"No"_s), Qt::FontRole).isValid());
}

void TestMemTableModel::currentRowFollowsBothWays() {
    Grid g;
    QCOMPARE(g.view.currentIndex().row(), 0);
    // Moving the cursor from code moves the view's current index and selects the whole row.
    QVERIFY(g.t.locate(g.name, u"Вера"_s));
    QCOMPARE(g.view.currentIndex().row(), 2);
    QVERIFY(g.view.selectionModel()->isRowSelected(2, QModelIndex()));
    g.view.setCurrentIndex(g.cell(1, u"Name"_s));
    QCOMPARE(g.t.row(), 1);
    // After row 1 is removed, the cursor lands on Вера, now row 1, and the view follows.
    g.t.remove();
    QCOMPARE(g.model->rowCount(), 2);
    QCOMPARE(g.t.asText(g.name), u"Вера"_s);
    QCOMPARE(g.view.currentIndex().row(), 1);
    g.t.close();
    // Closing the table leaves the view with no current index.
    QVERIFY(!g.view.currentIndex().isValid());
}

void TestMemTableModel::selectionAsBookmarks() {
    Grid g;
    const MemBookmark anna = g.t.bookmarkAt(0), vera = g.t.bookmarkAt(2);
    auto* selection = g.view.selectionModel();
    selection->select(g.cell(2, u"No"_s),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(g.cell(0, u"No"_s), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Bookmarks come back in the order the rows were selected, not in row order.
    QCOMPARE(g.model->selectedBookmarks(&g.view), (QList<MemBookmark>{vera, anna}));
    g.t.gotoRow(1);
    g.t.remove();
    // Removing row 1 shifts Вера from row 2 to row 1; rowOf maps a bookmark to its current view
    // row.
    QCOMPARE(g.model->rowOf(vera), 1);
    QCOMPARE(g.model->rowOf(anna), 0);
    g.t.append(); // selects the pending row, which has no bookmark
    QVERIFY(selection->isRowSelected(2, QModelIndex()));
    selection->select(g.cell(0, u"No"_s), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The selected pending row is skipped because it has no bookmark, leaving only Анна.
    QCOMPARE(g.model->bookmarksOf(selection->selectedRows()), QList<MemBookmark>{anna});
}

void TestMemTableModel::badInputShowsAnErrorAndKeepsTheEdit() {
    Grid g;
    // Columns given only by field become editable, so No accepts typed text here.
    g.model->setColumns({{.field = u"No"_s}, {.field = u"Name"_s}});
    QVERIFY(g.type(0, u"No"_s, u"двадцать"_s));
    QCOMPARE(m_dialogs->boxes,
             QStringList{u"Kelvor: Адресная книга: 'двадцать' is not a valid integer value."_s});
    // The rejected text is never written: both the stored value and the displayed value keep 1.
    QCOMPARE(g.stored(0, g.no), u"1"_s);
    QCOMPARE(g.model->data(g.cell(0, u"No"_s)).toString(), u"1"_s);
    // A post that fails keeps the view on the row being edited.
    g.t.setBeforePost([](MemTable&) { throw EKelvorError(u"Запись не сохранена"_s); });
    QVERIFY(g.type(0, u"Name"_s, u"Ася"_s));
    // Moving away tries to post; the hook throws, the error is shown and the edit stays open on
    // row 0.
    g.view.setCurrentIndex(g.cell(2, u"Name"_s));
    QCOMPARE(m_dialogs->boxes.size(), 2);
    QCOMPARE(m_dialogs->boxes.last(), u"Kelvor: Адресная книга: Запись не сохранена."_s);
    QCOMPARE(g.t.state(), MemTable::State::Edit);
    QCOMPARE(g.t.row(), 0);
    // QTRY_COMPARE is needed because the view only returns to row 0 after events are processed.
    QTRY_COMPARE(g.view.currentIndex().row(), 0);
}

void TestMemTableModel::suspendedUpdatesResetOnce() {
    Grid g;
    QSignalSpy reset(g.model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(g.model, &QAbstractItemModel::rowsInserted);
    {
        // While the guard is alive the model sends no per-row signals; when it goes out of scope,
        // a single reset covers all 50 posts.
        MemTable::UpdateGuard guard(g.t);
        for (int i = 0; i < 50; ++i) {
            g.t.append();
            g.t.setText(g.name, u"x"_s);
            g.t.post();
        }
        g.t.first();
    }
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(g.model->rowCount(), 53);
    // After the reset, the view picks up the cursor that first() left on row 0, and the hidden
    // columns stay hidden.
    QCOMPARE(g.view.currentIndex().row(), 0);
    QVERIFY(g.view.isColumnHidden(3));
}

// The card view: the same model in a QListView with the card delegate.
struct Cards {
    QListView list;
    MemTableCardDelegate delegate;

    explicit Cards(Grid& g) {
        // The same model now has a second view; each view follows the same table cursor.
        g.model->attachView(&list);
        delegate.setCaptionColumn(g.model->columnOf(u"No"));
        delegate.setLineColumns({g.model->columnOf(u"Name"), g.model->columnOf(u"Phone")});
        delegate.install(&list);
        list.resize(700, 400);
        list.show();
    }
    QRect card(int row) const {
        // A card is the item at modelColumn in the list, so its rectangle is the whole card.
        return list.visualRect(list.model()->index(row, list.modelColumn()));
    }
};

void TestMemTableModel::cards() {
    Grid g;
    Cards c(g);
    QVERIFY(QTest::qWaitForWindowExposed(&c.list));
    const QRect first = c.card(0), second = c.card(1);
    QVERIFY(!first.isEmpty());
    // Cards sit side by side in a row, not stacked in a list.
    QCOMPARE(second.top(), first.top()); // side by side
    QVERIFY(second.left() > first.right());
    const QFontMetrics metrics(c.list.font());
    const QImage image = c.list.viewport()->grab().toImage();
    const QRect caption = c.delegate.captionRect(first, metrics);
    const QRect nameLine = c.delegate.lineRect(first, metrics, 0);
    QVERIFY(nameLine.top() > caption.bottom());
    const QPalette& palette = c.list.palette();
    // The caption strip is painted in the palette's highlight colour and the line boxes in
    // toolTipBase. Each colour is sampled 4 pixels in from the right edge.
    QCOMPARE(image.pixelColor(caption.right() - 4, caption.center().y()),
             palette.highlight().color());
    QCOMPARE(image.pixelColor(nameLine.right() - 4, nameLine.center().y()),
             palette.toolTipBase().color());
    // Both views follow the table's cursor.
    QVERIFY(g.t.locate(g.no, 3));
    QCOMPARE(c.list.currentIndex().row(), 2);
    QCOMPARE(g.view.currentIndex().row(), 2);
    // Changing the current card moves the cursor, and the table view follows.
    c.list.setCurrentIndex(c.list.model()->index(1, c.list.modelColumn()));
    QCOMPARE(g.t.row(), 1);
    QCOMPARE(g.view.currentIndex().row(), 1);
}

void TestMemTableModel::editingACardLine() {
    Grid g;
    Cards c(g);
    QVERIFY(QTest::qWaitForWindowExposed(&c.list));
    const QFontMetrics metrics(c.list.font());
    auto editLine = [&](int row, int line, const QString& text) {
        const QRect r = c.delegate.lineRect(c.card(row), metrics, line);
        // The click point is a quarter of the width to the right of the centre, still inside line
        // r.
        const QPoint at = r.center() + QPoint(r.width() / 4, 0);
        QTest::mouseClick(c.list.viewport(), Qt::LeftButton, {}, at); // a double-click's first half
        QTest::mouseDClick(c.list.viewport(), Qt::LeftButton, {}, at);
        auto* editor = c.list.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        typeInto(editor, text);
    };
    editLine(1, 1, u"+7916"_s); // the number line, through the number rule
    QCOMPARE(g.t.state(), MemTable::State::Edit);
    QCOMPARE(g.t.row(), 1);
    editLine(1, 0, u"Богдан"_s);
    QCOMPARE(g.t.asText(g.name), u"Богдан"_s);
    // Both lines were edited in the same open edit, and one post on leaving the card stores them
    // together.
    c.list.setCurrentIndex(c.list.model()->index(0, c.list.modelColumn())); // leave the card
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.stored(1, g.name), u"Богдан"_s);
    QCOMPARE(g.stored(1, g.phone), u"7916"_s);
    QCOMPARE(g.stored(1, g.flags), u"145"_s);
    // Esc on the card view cancels an edit as well.
    editLine(2, 0, u"Ольга"_s);
    // Esc reaches the card view and cancels, so Вера is kept.
    QTest::keyClick(&c.list, Qt::Key_Escape);
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.stored(2, g.name), u"Вера"_s);
}

void TestMemTableModel::modelTesterThroughTheViews_data() {
    QTest::addColumn<bool>("sorted");
    QTest::newRow("table order") << false;
    QTest::newRow("sorted by name") << true;
}

// Qt's own model tester watches the model while the user works through the
// grid and the card view on it: rows typed into the pending row and posted
// by leaving it, edits posted and cancelled with Esc, an untouched new row
// dropped, deletions, filters and a reload from the table's file.
void TestMemTableModel::modelTesterThroughTheViews() {
    QFETCH(bool, sorted);
    Grid g;
    Cards c(g);
    if (sorted)
        g.model->sort(g.model->columnOf(u"Name"));
    // The tester checks the model's signals and structure on every change that follows and reports
    // failures through QtTest.
    QAbstractItemModelTester tester(g.model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto check = [&](const char* step) {
        // While an insert is open, the pending row is one extra model row beyond the stored
        // records.
        const int rows = g.t.recordCount() + (g.t.state() == MemTable::State::Insert ? 1 : 0);
        QVERIFY2(g.model->rowCount() == rows, step);
        // viewRow maps the cursor row to the model row, since the two differ when the model is
        // sorted by name.
        const int current = g.model->viewRow(g.t.row());
        QVERIFY2(g.view.currentIndex().row() == current, step);
        QVERIFY2(c.list.currentIndex().row() == current, step);
    };
    auto leaveRow = [&] {
        // Moves one row up, or down from the top row, to leave the current row.
        QTest::keyClick(&g.view, g.view.currentIndex().row() > 0 ? Qt::Key_Up : Qt::Key_Down);
    };
    auto pendingRow = [&] { return g.model->rowCount() - 1; };

    // A new record typed into the pending row, posted by leaving it.
    g.t.append();
    check("new row");
    QVERIFY(g.type(pendingRow(), u"Name"_s, u"Дарья"_s));
    QVERIFY(g.type(pendingRow(), u"Phone"_s, u"+7916"_s));
    check("typed into the new row");
    leaveRow();
    QCOMPARE(g.t.state(), MemTable::State::Browse);
    QCOMPARE(g.t.recordCount(), 4);
    check("new row posted");
    // An edit posted by leaving the row, another cancelled with Esc.
    const int anna = g.model->rowOf(g.t.bookmarkAt(0));
    QVERIFY(g.type(anna, u"Name"_s, u"Яков"_s));
    check("edit typed");
    leaveRow();
    QCOMPARE(g.t.record(g.t.bookmarkAt(0)).asText(g.name), u"Яков"_s);
    check("edit posted");
    QVERIFY(g.type(1, u"Name"_s, u"Аарон"_s));
    QTest::keyClick(&g.view, Qt::Key_Escape);
    check("edit cancelled");
    // A new row cancelled with Esc, another left untouched.
    g.t.append();
    QVERIFY(g.type(pendingRow(), u"Name"_s, u"Ъ"_s));
    QTest::keyClick(&g.view, Qt::Key_Escape);
    QCOMPARE(g.t.recordCount(), 4);
    check("new row cancelled");
    g.t.append();
    // Leaving the untouched pending row through the card view drops it as well.
    c.list.setCurrentIndex(c.list.model()->index(0, c.list.modelColumn()));
    QCOMPARE(g.t.recordCount(), 4);
    check("untouched new row left on the card view");
    // A value set by a delegate's commit, straight into the model.
    QVERIFY(g.model->setData(g.cell(2, u"Name"_s), u"Б"_s));
    g.view.setCurrentIndex(g.cell(0, u"Name"_s));
    check("value committed and posted");
    // Deletions: the current record, then one being edited.
    g.t.gotoRow(1);
    g.t.remove();
    check("deleted");
    QVERIFY(g.type(0, u"Name"_s, u"Ю"_s));
    // Removing a record that is being edited leaves two records and must keep the views
    // consistent.
    g.t.remove();
    QCOMPARE(g.t.recordCount(), 2);
    check("deleted while edited");
    // Filters.
    g.t.setFilter([&](const MemRecord& r) { return !r.asText(g.name).startsWith(u'Я'); });
    check("filtered");
    g.t.detachFilter();
    check("filter detached");
    // Detaching and reattaching the same filter hides and shows that record again, and the model
    // must follow each time.
    g.t.attachFilter();
    check("filter attached");
    g.t.setFilter({});
    check("filter removed");
    // A reload replaces everything, also a record being appended.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ab.bin"_s);
    // The file is saved before the append, so the open insert of Эмма is not part of it.
    g.t.save(path);
    g.t.append();
    QVERIFY(g.type(pendingRow(), u"Name"_s, u"Эмма"_s));
    // Loading replaces the contents even while an insert is open, leaving the two saved records.
    g.t.load(path);
    QCOMPARE(g.t.recordCount(), 2);
    check("reloaded");
    g.t.close();
    g.t.open();
    check("emptied");
    // Loading into a table that was just emptied must also come out consistent.
    g.t.load(path);
    check("loaded into the emptied table");
}

QTEST_MAIN(TestMemTableModel)
#include "test_memtablemodel.moc"
