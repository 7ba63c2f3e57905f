/*
 * Tests Inspector, a two-column tree view of named rows (caption and value) over an
 * InspectorModel. InfoPage builds the handset information page: rows are created in one order,
 * placed under category rows in another, some are hidden, and a look-up panel is lent to pop-up
 * rows. Messages and Header bind rows to MemTable fields, so the rows follow the table's cursor
 * and edit state and write only while the table edits. Each test slot gets a fresh
 * ScriptedDialogs, so error boxes are recorded instead of shown; the tests drive the view by keys,
 * clicks and direct calls and compare the model.
 */
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Inspector.h"
#include "platform/InspectorModel.h"
#include "platform/MemTable.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Typing.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;
using Kind = InspectorRow::Kind;

namespace {

// Starts editing a cell the way a double click does; the editor, or null
// when none opened.
QLineEdit* openEditor(Inspector* view, const QModelIndex& index) {
    // An editor closed earlier may still wait for deferred deletion; deleting it first keeps
    // findChild from returning the stale one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // old editors
    view->setCurrentIndex(index);
    view->edit(index);
    // The first QLineEdit under the viewport; null when the index was not editable and no editor
    // opened.
    return view->viewport()->findChild<QLineEdit*>();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // A bool adds 1 for each paint event; returning false lets the event still reach the
        // widget.
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// The handset information page's rows, made in the order the page makes them
// and then arranged under their categories.
const QStringList creation = {
    u"PhoneInfoManufacter"_s, u"PhoneInfoModel"_s,         u"PhoneInfoSerial"_s,
    u"PhoneInfoFirmware"_s,   u"PhoneInfoModelFullName"_s, u"PhoneInfoDate"_s,
    u"PhoneInfoOP"_s,         u"PhoneInfoSignalQuality"_s, u"PhoneInfoRow12"_s,
    u"PhoneInfoRow13"_s,      u"PhoneInfoAccuMeter"_s,     u"PhoneInfoRow14"_s,
    u"PhoneInfoSMSCenter"_s,  u"PhoneInfoAlways"_s,        u"PhoneInfoIfBusy"_s,
};

// The window owns every widget here through parenting; it is declared first so it exists before
// the member initialisers create its children.
struct InfoPage {
    QWidget window;
    Inspector* info = new Inspector(&window);
    QWidget* lookupPanel = new QWidget(&window);
    QLineEdit* edPhone = new QLineEdit(lookupPanel);
    QPushButton* ok = new QPushButton(u"OK"_s, lookupPanel);

    InfoPage() {
        struct RowOfPage {
            QString name, caption;
            Kind kind;
        };
        const QList<RowOfPage> rows = {
            {creation[0], u"Производитель"_s, Kind::Text},
            {creation[1], u"Модель"_s, Kind::Text},
            {creation[2], u"Серийный номер"_s, Kind::Text},
            {creation[3], u"Версия ПО"_s, Kind::Text},
            {creation[4], u"Марка телефона"_s, Kind::Text},
            {creation[5], u"Дата на телефоне"_s, Kind::Button},
            {creation[6], u"Оператор сотовой сети"_s, Kind::Text},
            {creation[7], u"Уровень сигнала в сети"_s, Kind::Text},
            {creation[8], u"Телефон"_s, Kind::Category},
            {creation[9], u"Соединение"_s, Kind::Category},
            {creation[10], u"Заряд аккумулятора"_s, Kind::Graphic},
            {creation[11], u"Переадресация"_s, Kind::Category},
            {creation[12], u"Центр сообщений"_s, Kind::Text},
            {creation[13], u"Всегда"_s, Kind::Popup},
            {creation[14], u"Если недоступен"_s, Kind::Popup},
        };
        for (const RowOfPage& s : rows) {
            InspectorRow* row = info->addRow(s.name, s.caption, s.kind);
            // Only the clock row may be typed into; every other row, categories included, is
            // read-only.
            row->setReadOnly(s.name != u"PhoneInfoDate");
        }
        // placeRow moves rows under a category in the order called, which becomes their display
        // order: the full model name comes first under the phone category.
        InspectorModel* m = info->inspectorModel();
        InspectorRow* phone = info->findRow(u"PhoneInfoRow12");
        for (const char16_t* name :
             {u"PhoneInfoModelFullName", u"PhoneInfoManufacter", u"PhoneInfoModel",
              u"PhoneInfoSerial", u"PhoneInfoFirmware", u"PhoneInfoDate", u"PhoneInfoAccuMeter"})
            m->placeRow(info->findRow(name), phone);
        InspectorRow* link = info->findRow(u"PhoneInfoRow13");
        for (const char16_t* name :
             {u"PhoneInfoOP", u"PhoneInfoSignalQuality", u"PhoneInfoSMSCenter"})
            m->placeRow(info->findRow(name), link);
        // The forwarding category and its two pop-up rows start hidden; tests that need a pop-up
        // row show it.
        for (const char16_t* name : {u"PhoneInfoRow14", u"PhoneInfoAlways", u"PhoneInfoIfBusy"})
            info->findRow(name)->setHidden(true);
        // The value column starts 222 pixels in; graphicRow and divider check this position.
        info->setDividerPosition(222);

        // The panel keeps this size when lent; popupCloses checks the pop-up shows it at 409 by
        // 337.
        lookupPanel->resize(409, 337);
        // Hidden until a pop-up takes it; it must be hidden again whenever it comes back.
        lookupPanel->hide();
        auto* layout = new QVBoxLayout(lookupPanel);
        layout->addWidget(edPhone);
        layout->addWidget(ok);
        // OK closes whichever pop-up hosts the panel, accepting; closeHostingPopup returns false
        // when none does.
        QObject::connect(ok, &QPushButton::clicked, lookupPanel,
                         [this] { Inspector::closeHostingPopup(lookupPanel, true); });

        info->resize(500, 400);
        window.resize(520, 420);
        window.show();
        window.activateWindow();
    }

    InspectorModel* model() const { return info->inspectorModel(); }
    InspectorRow* row(QStringView name) const { return info->findRow(name); }
    // The cell of the row with this name, found through the model alone.
    QModelIndex cell(const QString& name, int column) const {
        // A recursive exact match on the row name from the first top-level cell finds at most one
        // row anywhere in the tree; hidden rows are not in the model, so they give an invalid
        // index.
        const QModelIndexList hits =
            model()->match(model()->index(0, 0), InspectorModel::RowNameRole, name, 1,
                           Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first().siblingAtColumn(column);
    }
    QString shown(const QString& name, int column) const {
        return cell(name, column).data().toString();
    }
};

// The message list's table, as the message header pages see it.
struct Messages {
    // Three records; names maps numbers to names for the look-up row, and "555" has none.
    MemTable t;
    int sender, date, recId;
    QHash<QString, QString> names{{u"12345"_s, u"Анна"_s}, {u"777"_s, u"Борис"_s}};

    Messages() {
        recId = t.addField(u"RecId"_s, MemFieldType::Integer);
        sender = t.addField(u"Sender"_s, MemFieldType::Text, 40);
        date = t.addField(u"Date"_s, MemFieldType::Text, 40);
        t.open();
        add(1, u"12345"_s, u"01.05.06"_s);
        add(2, u"777"_s, u"02.05.06"_s);
        add(3, u"555"_s, u"03.05.06"_s);
        // Leaves the cursor on record 1, which the header's bound rows show first.
        t.first();
    }
    void add(int id, const QString& number, const QString& when) {
        t.append();
        t.setInteger(recId, id);
        t.setText(sender, number);
        t.setText(date, when);
        t.post();
    }
    // Reads the posted record through its bookmark, so values pending in the edit buffer are not
    // seen.
    QString storedSender(int row) const { return t.record(t.bookmarkAt(row)).asText(sender); }
};

// The message header: date with a do-nothing button, sender name (looked up)
// with the number under it, a hidden record id.
struct Header {
    Inspector view;
    InspectorRow *date, *name, *number, *recId;

    // The number row is a child of the name row; the date's empty handler still gives it a button;
    // the record id is bound but hidden.
    explicit Header(Messages& m) {
        date = view.addRow(u"MessageHeaderDate"_s, u"Дата получения"_s, Kind::Button);
        name = view.addRow(u"MessageHeaderSenderFullName"_s, u"Отправитель"_s);
        number = view.addRow(u"MessageHeaderSender"_s, u"Телефон"_s, Kind::Text, name);
        recId = view.addRow(u"MessageHeaderRecId"_s, u"RecId"_s);
        view.inspectorModel()->setDataSource(&m.t);
        date->bindField(u"Date"_s);
        date->setButtonHandler([](InspectorRow&) {});
        name->bindText([&m](const MemRecord& r) { return m.names.value(r.asText(m.sender)); });
        number->bindField(u"Sender"_s);
        recId->bindField(u"RecId"_s);
        recId->setHidden(true);
        for (InspectorRow* r : {date, name, number, recId})
            r->setReadOnly(true);
        view.setDividerPosition(146);
    }
};

} // namespace

class TestInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rowsByNameThroughTheModel();
    void accessibleCells();
    void creationOrderAndDisplayOrder();
    void rowNamesAreUnique();
    void categoryColours();
    void captionStyles();
    void hiddenRows();
    void typingIntoATextRow();
    void readOnlyRowsTakeNoTyping();
    void buttonRow();
    void buttonHandlerErrorShowsTheBox();
    void graphicRow();
    void popupCloses_data();
    void popupCloses();
    void popupOpensByKeysAndButton_data();
    void popupOpensByKeysAndButton();
    void popupInitFailureKeepsItClosed();
    void popupCloseUpErrorKeepsTheText();
    void popupHostsASharedWidget();
    void boundRowsFollowTheTable();
    void boundRowsWriteOnlyWhileTheTableEdits_data();
    void boundRowsWriteOnlyWhileTheTableEdits();
    void typedTextGoesToTheEditedRecord();
    void badTypedTextShowsTheErrorAndKeepsTheEdit();
    void boundPopupRow();
    void dataSourceChecksFieldNames();
    void nestedUpdatesRepaintOnce();
    void divider();
    void modelTester();

private:
    std::optional<ScriptedDialogs> m_dialogs;
};

void TestInspector::init() {
    // A fresh ScriptedDialogs per test slot: its recorded texts start empty, and reset in cleanup
    // gives the previous dialogs back.
    m_dialogs.emplace();
}

void TestInspector::cleanup() {
    m_dialogs.reset();
}

void TestInspector::rowsByNameThroughTheModel() {
    InfoPage page;
    // Text set from code shows in the value column; column 0 holds the caption.
    page.row(u"PhoneInfoManufacter")->setText(u"MTK1"_s);
    QCOMPARE(page.shown(u"PhoneInfoManufacter"_s, 0), u"Производитель"_s);
    QCOMPARE(page.shown(u"PhoneInfoManufacter"_s, 1), u"MTK1"_s);
    QCOMPARE(page.cell(u"PhoneInfoManufacter"_s, 1).data(InspectorModel::RowNameRole).toString(),
             u"PhoneInfoManufacter"_s);
    // Nested under its category.
    const QModelIndex manufacter = page.cell(u"PhoneInfoManufacter"_s, 0);
    // The row's parent index is its category row, whose display text is the category's caption.
    QCOMPARE(manufacter.parent().data(InspectorModel::RowNameRole).toString(), u"PhoneInfoRow12"_s);
    QCOMPARE(manufacter.parent().data().toString(), u"Телефон"_s);
    QCOMPARE(page.model()->rowOf(manufacter), page.row(u"PhoneInfoManufacter"));
    // rowOf and indexOf convert between rows and indexes both ways.
    QCOMPARE(page.model()->indexOf(page.row(u"PhoneInfoManufacter")), manufacter);
    QCOMPARE(manufacter.data(InspectorModel::RowKindRole).toInt(), int(Kind::Text));
    QVERIFY(manufacter.data(InspectorModel::ReadOnlyRole).toBool());

    // Text set from code reaches the views.
    QSignalSpy changed(page.model(), &QAbstractItemModel::dataChanged);
    page.row(u"PhoneInfoModel")->setText(u"K750"_s);
    // One dataChanged per change, starting at column 0 of the changed row.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>(), page.cell(u"PhoneInfoModel"_s, 0));
    QCOMPARE(page.shown(u"PhoneInfoModel"_s, 1), u"K750"_s);
    // Setting the text a row already has emits nothing: the count stays at 1.
    page.row(u"PhoneInfoModel")->setText(u"K750"_s); // the same text tells nobody
    QCOMPARE(changed.size(), 1);
    page.row(u"PhoneInfoModel")->setCaption(u"Модель телефона"_s);
    QCOMPARE(page.shown(u"PhoneInfoModel"_s, 0), u"Модель телефона"_s);

    // An unknown name gives null from findRow and an invalid cell.
    QCOMPARE(page.row(u"PhoneInfoNone"), nullptr);
    QVERIFY(!page.cell(u"PhoneInfoNone"_s, 0).isValid());
}

void TestInspector::accessibleCells() {
    InfoPage page;
    page.row(u"PhoneInfoSerial")->setText(u"35000000"_s);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(page.info);
    QVERIFY(tree && tree->tableInterface());
    // The row under "Телефон": Марка, Производитель, Модель, Серийный номер.
    const QModelIndex serial = page.cell(u"PhoneInfoSerial"_s, 0);
    const QRect rect = page.info->visualRect(serial);
    QVERIFY(rect.isValid());
    bool found = false;
    QAccessibleTableInterface* table = tree->tableInterface();
    // The accessible table's rows are walked until the caption cell named after the serial row is
    // found.
    for (int r = 0; r < table->rowCount() && !found; ++r) {
        QAccessibleInterface* caption = table->cellAt(r, 0);
        QAccessibleInterface* value = table->cellAt(r, 1);
        if (!caption || caption->text(QAccessible::Name) != u"Серийный номер")
            continue;
        found = true;
        QVERIFY(value);
        QCOMPARE(value->text(QAccessible::Name), u"35000000"_s);
        // Each cell's description is the other column's text: the value describes itself with the
        // caption, the caption with the value.
        QCOMPARE(value->text(QAccessible::Description), u"Серийный номер"_s);
        QCOMPARE(caption->text(QAccessible::Description), u"35000000"_s);
    }
    QVERIFY(found);

    // The meter is a picture; what it says is there for the tools.
    InspectorRow* meter = page.row(u"PhoneInfoAccuMeter");
    // A picture row has no display text; the text given here is exposed only through
    // AccessibleTextRole.
    meter->setPictureText(u"85%"_s);
    QCOMPARE(page.cell(u"PhoneInfoAccuMeter"_s, 1).data(Qt::AccessibleTextRole).toString(),
             u"85%"_s);
    QCOMPARE(page.shown(u"PhoneInfoAccuMeter"_s, 1), QString()); // its text stays empty
}

void TestInspector::creationOrderAndDisplayOrder() {
    InfoPage page;
    QStringList created;
    for (const InspectorRow* r : page.model()->creationOrder())
        created << r->name();
    // creationOrder keeps the order of addRow regardless of placing.
    QCOMPARE(created, creation);

    QStringList tree;
    for (const InspectorRow* r : page.model()->treeOrder())
        tree << r->name();
    const QStringList display = {
        u"PhoneInfoRow12"_s, u"PhoneInfoModelFullName"_s, u"PhoneInfoManufacter"_s,
        u"PhoneInfoModel"_s, u"PhoneInfoSerial"_s,        u"PhoneInfoFirmware"_s,
        u"PhoneInfoDate"_s,  u"PhoneInfoAccuMeter"_s,     u"PhoneInfoRow13"_s,
        u"PhoneInfoOP"_s,    u"PhoneInfoSignalQuality"_s, u"PhoneInfoSMSCenter"_s,
        u"PhoneInfoRow14"_s, u"PhoneInfoAlways"_s,        u"PhoneInfoIfBusy"_s,
    };
    QCOMPARE(tree, display);

    // What the views walk: the shown rows in display order.
    QStringList walked;
    for (QModelIndex i = page.model()->index(0, 0); i.isValid(); i = page.info->indexBelow(i))
        walked << i.data(InspectorModel::RowNameRole).toString();
    // The view walks only shown rows: the last three of the display order are hidden, leaving 12.
    QCOMPARE(walked, display.mid(0, 12));
    // Top level holds only the two shown categories.
    QCOMPARE(page.model()->rowCount(), 2);

    // Placing a row elsewhere changes the display, never the creation order.
    page.model()->placeRow(page.row(u"PhoneInfoSMSCenter"), page.row(u"PhoneInfoRow13"), 0);
    QCOMPARE(page.model()
                 ->index(0, 0, page.cell(u"PhoneInfoRow13"_s, 0))
                 .data(InspectorModel::RowNameRole)
                 .toString(),
             u"PhoneInfoSMSCenter"_s);
    // A null parent moves the row to top level, after the shown categories, so it becomes the
    // third top-level row.
    page.model()->placeRow(page.row(u"PhoneInfoSMSCenter"), nullptr);
    QCOMPARE(page.model()->rowCount(), 3);
    QCOMPARE(page.model()->index(2, 0).data().toString(), u"Центр сообщений"_s);
    // Placing leaves the creation order unchanged: the centre row is still at index 12.
    QCOMPARE(page.model()->creationOrder()[12]->name(), u"PhoneInfoSMSCenter"_s);
    // Placing a category under one of its own children throws and leaves the tree as it was.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, page.model()->placeRow(page.row(u"PhoneInfoRow12"),
                                                                  page.row(u"PhoneInfoDate")));
    QCOMPARE(page.row(u"PhoneInfoDate")->parentRow(), page.row(u"PhoneInfoRow12"));
}

void TestInspector::rowNamesAreUnique() {
    InspectorModel m;
    m.addRow(u"A"_s, u"a"_s);
    // A duplicate name and an empty name both throw, and neither adds a row.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, m.addRow(u"A"_s, u"b"_s));
    QVERIFY_THROWS_EXCEPTION(EKelvorError, m.addRow(QString(), u"b"_s));
    QCOMPARE(m.creationOrder().size(), 1);
    QCOMPARE(m.rowCount(), 1);
}

void TestInspector::categoryColours() {
    InfoPage page;
    const QColor tooltip = QGuiApplication::palette().color(QPalette::ToolTipBase);
    for (int column : {0, 1}) {
        // Category rows take the palette's tool-tip colour as background in both columns; ordinary
        // rows have none.
        QCOMPARE(page.cell(u"PhoneInfoRow12"_s, column).data(Qt::BackgroundRole).value<QColor>(),
                 tooltip);
        QCOMPARE(page.cell(u"PhoneInfoRow13"_s, column).data(Qt::BackgroundRole).value<QColor>(),
                 tooltip);
        QVERIFY(!page.cell(u"PhoneInfoModel"_s, column).data(Qt::BackgroundRole).isValid());
    }
    // The value column of a category reports the same colour for its editor; a plain row reports
    // none.
    QCOMPARE(page.cell(u"PhoneInfoRow12"_s, 1).data(InspectorModel::EditColorRole).value<QColor>(),
             tooltip);
    QVERIFY(!page.cell(u"PhoneInfoDate"_s, 1).data(InspectorModel::EditColorRole).isValid());
    QVERIFY(page.row(u"PhoneInfoRow12")->isReadOnly()); // a category starts read-only
    QVERIFY(!(page.cell(u"PhoneInfoRow12"_s, 1).flags() & Qt::ItemIsEditable));

    // The in-place editor of a category row that may be typed into has its colour.
    page.row(u"PhoneInfoRow12")->setReadOnly(false);
    auto* editor = openEditor(page.info, page.cell(u"PhoneInfoRow12"_s, 1));
    QVERIFY(editor);
    QCOMPARE(editor->palette().color(QPalette::Base), tooltip);
}

void TestInspector::captionStyles() {
    Messages m;
    Header h(m);
    QFont bold = h.view.font();
    bold.setBold(true);
    h.name->setCaptionFont(bold);
    // The caption-draw handler may decide as well, per cell.
    h.number->setStyleHandler([](const InspectorRow&, int column, InspectorCellStyle& style) {
        if (column == InspectorModel::CaptionColumn) {
            QFont f;
            f.setBold(true);
            style.font = f;
        }
        style.background = QColor(Qt::yellow);
    });
    InspectorModel* model = h.view.inspectorModel();
    // setCaptionFont affects the caption column only; the value column has no font of its own.
    QVERIFY(model->indexOf(h.name, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->indexOf(h.name, 1).data(Qt::FontRole).isValid());
    QVERIFY(model->indexOf(h.number, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(model->indexOf(h.number, 1).data(Qt::BackgroundRole).value<QColor>(),
             QColor(Qt::yellow));
    // setBackground colours both columns and the editor colour; an invalid QColor removes them
    // again.
    h.date->setBackground(Qt::green);
    QCOMPARE(model->indexOf(h.date, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));
    QCOMPARE(model->indexOf(h.date, 1).data(InspectorModel::EditColorRole).value<QColor>(),
             QColor(Qt::green));
    h.date->setBackground(QColor());
    QVERIFY(!model->indexOf(h.date, 0).data(Qt::BackgroundRole).isValid());
}

void TestInspector::hiddenRows() {
    InfoPage page;
    InspectorRow* always = page.row(u"PhoneInfoAlways");
    QVERIFY(always && always->isHidden());
    // A hidden row has no index in the views but stays in the creation order and keeps taking
    // text.
    QVERIFY(!page.cell(u"PhoneInfoAlways"_s, 0).isValid()); // not in the views
    QVERIFY(!page.model()->indexOf(always).isValid());
    QVERIFY(page.model()->creationOrder().contains(always));
    always->setText(u"+12345"_s); // still kept up to date
    QCOMPARE(always->text(), u"+12345"_s);

    // Shown at run time, at its place in the display order.
    always->setHidden(false);
    // Shown again, it goes to its place in the display order: after Row12 and Row13, as the hidden
    // Row14 is skipped.
    QCOMPARE(page.model()->rowCount(), 3);
    QCOMPARE(page.model()->indexOf(always).row(), 2);
    QCOMPARE(page.shown(u"PhoneInfoAlways"_s, 1), u"+12345"_s);
    // Showing Row14 puts it before the pop-up row, which moves down to index 3.
    page.row(u"PhoneInfoRow14")->setHidden(false);
    QCOMPARE(page.model()->indexOf(always).row(), 3);
    QCOMPARE(page.model()->indexOf(page.row(u"PhoneInfoRow14")).row(), 2);

    // A hidden row takes the rows under it along; they keep their own flag.
    InspectorRow* phone = page.row(u"PhoneInfoRow12");
    // Hiding a category removes its children from the views; their own hidden flag stays false
    // while isShown reports false.
    phone->setHidden(true);
    QVERIFY(!page.cell(u"PhoneInfoSerial"_s, 0).isValid());
    QVERIFY(!page.row(u"PhoneInfoSerial")->isShown());
    QVERIFY(!page.row(u"PhoneInfoSerial")->isHidden());
    // A row that is not shown has no button rectangle and cannot be clicked.
    QVERIFY(page.info->buttonRect(page.row(u"PhoneInfoDate")).isNull());
    QVERIFY(!page.info->clickButton(page.row(u"PhoneInfoDate")));
    // A flag changed while the parent is hidden is kept: after the category returns it shows 6 of
    // its 7 rows, expanded.
    page.row(u"PhoneInfoSerial")->setHidden(true); // changed while its parent is hidden
    phone->setHidden(false);
    QVERIFY(!page.cell(u"PhoneInfoSerial"_s, 0).isValid());
    QCOMPARE(page.model()->rowCount(page.model()->indexOf(phone)), 6);
    QVERIFY(page.info->isExpanded(page.model()->indexOf(phone)));
}

void TestInspector::typingIntoATextRow() {
    InfoPage page;
    // The clock row may be typed into; Enter takes the text and moves on.
    const QModelIndex date = page.cell(u"PhoneInfoDate"_s, 1);
    QVERIFY(date.flags() & Qt::ItemIsEditable);
    // An editor opened from the caption column edits the value column.
    auto* editor = openEditor(page.info, date.siblingAtColumn(0)); // the value is edited
    QVERIFY(editor);
    typeInto(editor, u"06/05/20"_s);
    QCOMPARE(page.row(u"PhoneInfoDate")->text(), u"06/05/20"_s);
    // After Enter the current row is the next shown row in display order, the battery meter.
    QCOMPARE(page.info->currentIndex().data(InspectorModel::RowNameRole).toString(),
             u"PhoneInfoAccuMeter"_s);

    // Enter without an editor moves on as well.
    page.info->setFocus();
    // From the meter, Enter moves to the next shown row, the connection category.
    QTest::keyClick(page.info, Qt::Key_Return);
    QCOMPARE(page.info->currentIndex().data(InspectorModel::RowNameRole).toString(),
             u"PhoneInfoRow13"_s);

    // Esc drops what was typed.
    editor = openEditor(page.info, date);
    QVERIFY(editor);
    editor->setText(u"xx"_s);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Escape discards "xx", so the row keeps the text taken earlier.
    QCOMPARE(page.row(u"PhoneInfoDate")->text(), u"06/05/20"_s);
}

void TestInspector::readOnlyRowsTakeNoTyping() {
    InfoPage page;
    page.row(u"PhoneInfoModel")->setText(u"K750"_s);
    const QModelIndex model = page.cell(u"PhoneInfoModel"_s, 1);
    QVERIFY(!(model.flags() & Qt::ItemIsEditable));
    QVERIFY(!page.model()->setData(model, u"x"_s));
    // QAbstractItemView logs this warning when edit() is called on a non-editable index; the test
    // expects it.
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    QVERIFY(!openEditor(page.info, model));
    page.info->setFocus();
    // A typed key on a read-only row starts no edit and leaves its text alone.
    QTest::keyClick(page.info, Qt::Key_A);
    QCOMPARE(page.row(u"PhoneInfoModel")->text(), u"K750"_s);
    QVERIFY(!(page.cell(u"PhoneInfoAccuMeter"_s, 1).flags() & Qt::ItemIsEditable));
    // Code still sets the text of an unbound read-only row.
    QVERIFY(page.row(u"PhoneInfoModel")->setText(u"K800"_s));
    QCOMPARE(page.shown(u"PhoneInfoModel"_s, 1), u"K800"_s);
}

void TestInspector::buttonRow() {
    InfoPage page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    InspectorRow* date = page.row(u"PhoneInfoDate");
    QStringList clicks;
    date->setButtonHandler([&](InspectorRow& row) {
        clicks << row.name();
        row.setText(u"06/05/20,14:03:09"_s);
    });

    const QRect button = page.info->buttonRect(date);
    const QRect cell = page.info->visualRect(page.cell(u"PhoneInfoDate"_s, 1));
    QVERIFY(!button.isEmpty());
    // The button lies inside the value cell, flush with its right edge.
    QVERIFY(cell.contains(button));
    QCOMPARE(button.right(), cell.right()); // at the right of the value cell
    // A click on the button runs the handler with the row, and the handler's text shows at once;
    // no editor opens.
    QTest::mouseClick(page.info->viewport(), Qt::LeftButton, {}, button.center());
    QCOMPARE(clicks, QStringList{u"PhoneInfoDate"_s});
    QCOMPARE(page.shown(u"PhoneInfoDate"_s, 1), u"06/05/20,14:03:09"_s);
    QVERIFY(!page.info->viewport()->findChild<QLineEdit*>()); // no editing either

    // A click on the text beside the button is no button click: it edits
    // the value of the row that was current.
    QTest::mouseClick(page.info->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 5));
    QTRY_VERIFY(page.info->viewport()->findChild<QLineEdit*>());
    QTest::keyClick(page.info->viewport()->findChild<QLineEdit*>(), Qt::Key_Escape);
    QCOMPARE(clicks.size(), 1);

    // Ctrl+Enter presses it from the keyboard, also from an open editor.
    page.info->setCurrentIndex(page.cell(u"PhoneInfoDate"_s, 1));
    page.info->setFocus();
    // Ctrl+Enter presses the current row's button, from the view and from an open editor alike.
    QTest::keyClick(page.info, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicks.size(), 2);
    auto* editor = openEditor(page.info, page.cell(u"PhoneInfoDate"_s, 1));
    QVERIFY(editor);
    editor->setText(u"typed"_s);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicks.size(), 3);

    // Rows without a button have none to press.
    QVERIFY(page.info->buttonRect(page.row(u"PhoneInfoModel")).isNull());
    // clickButton returns false for a row without a button and true when the handler ran.
    QVERIFY(!page.info->clickButton(page.row(u"PhoneInfoModel")));
    QVERIFY(page.info->clickButton(date));
    QCOMPARE(clicks.size(), 4);
}

void TestInspector::buttonHandlerErrorShowsTheBox() {
    InfoPage page;
    InspectorRow* date = page.row(u"PhoneInfoDate");
    date->setText(u"old"_s);
    // The handler throws instead of setting a text.
    date->setButtonHandler(
        [](InspectorRow&) { throw EATException(u"Ошибка при установке даты"_s, u"at+cclk"_s); });
    // The exception is caught: clickButton returns false, the box shows the message with a full
    // stop added, and the row keeps "old".
    QVERIFY(!page.info->clickButton(date));
    QCOMPARE(m_dialogs->texts(), QStringList{u"Ошибка при установке даты."_s});
    QCOMPARE(date->text(), u"old"_s);
}

void TestInspector::graphicRow() {
    InfoPage page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    Inspector* info = page.info;
    QCOMPARE(info->dividerPosition(), 222);
    // The value width is the viewport width minus the divider position.
    QCOMPARE(info->valueWidth(), info->viewport()->width() - 222);
    const QModelIndex cell = page.cell(u"PhoneInfoAccuMeter"_s, 1);
    const QRect rect = info->visualRect(cell);
    QCOMPARE(rect.height(), info->rowHeight());
    QCOMPARE(rect.left(), 222);
    QCOMPARE(rect.width(), info->valueWidth());

    // The user sizes the picture from the cell, as the battery meter does.
    QImage meter(info->valueWidth() - 1, info->rowHeight(), QImage::Format_RGB32);
    meter.fill(Qt::white);
    for (int x = 0; x < meter.width() * 85 / 100; ++x)
        for (int y = 0; y < meter.height(); ++y)
            meter.setPixel(x, y, qRgb(0, 0, 200 + (x + y) % 50));
    page.row(u"PhoneInfoAccuMeter")->setText(u"never drawn"_s);
    // The picture takes the place of the text: "never drawn" must not appear in the grab.
    page.row(u"PhoneInfoAccuMeter")->setPicture(meter);
    QCOMPARE(cell.data(InspectorModel::PictureRole).value<QImage>(), meter);

    // Drawn at the top-left corner of the value cell and nothing else there.
    const QImage shot = info->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    // Pixel comparison needs a device pixel ratio of 1; at any other ratio the grab would not
    // match the image.
    QCOMPARE(dpr, 1.0);
    // The picture is drawn unscaled at the top-left corner of the value cell.
    QCOMPARE(shot.copy(QRect(rect.topLeft(), meter.size())), meter);
    const QColor base = info->palette().color(QPalette::Base);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        QCOMPARE(QColor(shot.pixel(rect.right(), y)), base); // beside the picture: empty
}

void TestInspector::popupCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    // The close-up takes the number only when it was accepted.
    QTest::newRow("OK button of the hosted widget") << u"ok"_s << true << u"+12345"_s;
    QTest::newRow("closePopup accepting") << u"accept"_s << true << u"+12345"_s;
    QTest::newRow("closePopup not accepting") << u"reject"_s << false << u"old"_s;
    QTest::newRow("Esc") << u"esc"_s << false << u"old"_s;
    QTest::newRow("Enter presses the default button") << u"enter"_s << true << u"+12345"_s;
    QTest::newRow("click outside") << u"outside"_s << false << u"old"_s;
}

void TestInspector::popupCloses() {
    QFETCH(QString, how);
    QFETCH(bool, accepted);
    QFETCH(QString, text);

    InfoPage page;
    InspectorRow* always = page.row(u"PhoneInfoAlways");
    always->setHidden(false);
    always->setText(u"old"_s);
    always->setPopupWidget(page.lookupPanel);
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));

    QStringList calls;
    QString given;
    // The init handler runs before the pop-up window exists and before the panel leaves the main
    // window, so it can fill the panel from the row.
    always->setInitPopupHandler([&](InspectorRow& row) {
        calls << u"init "_s + row.name();
        QVERIFY(!page.info->popupWindow()); // before it shows
        QVERIFY(page.lookupPanel->window() != &page.window);
        page.edPhone->setText(row.text());
    });
    // The close-up handler runs after the pop-up has closed; it gets the row's text and may
    // replace it, and only a replaced text goes into the row.
    always->setCloseUpHandler([&](InspectorRow& row, QString& value, bool ok) {
        calls << u"close "_s + row.name() + (ok ? u" accepted"_s : u" dropped"_s);
        QVERIFY(!page.info->isPopupVisible()); // after it closed
        given = value;
        if (ok)
            value = page.edPhone->text();
    });
    QSignalSpy closed(page.info, &Inspector::popupClosed);

    QVERIFY(page.info->showPopup(always));
    QVERIFY(page.info->isPopupVisible());
    QCOMPARE(page.info->popupRow(), always);
    QFrame* popup = page.info->popupWindow();
    QVERIFY(popup && popup->isVisible());
    // The pop-up is a framed Qt::Popup window that takes the panel as its child at the panel's own
    // size.
    QCOMPARE(popup->windowType(), Qt::Popup);
    QCOMPARE(popup->frameShape(), QFrame::WinPanel);
    QCOMPARE(page.lookupPanel->window(), static_cast<QWidget*>(popup));
    QVERIFY(page.lookupPanel->isVisible());
    QCOMPARE(page.lookupPanel->size(), QSize(409, 337));
    QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(popup));
    QCOMPARE(calls, QStringList{u"init PhoneInfoAlways"_s});
    QCOMPARE(page.edPhone->text(), u"old"_s);
    // Opening makes the pop-up's row current.
    QCOMPARE(page.info->currentIndex().data(InspectorModel::RowNameRole).toString(),
             u"PhoneInfoAlways"_s);
    // Below the row's value cell, or above it where the screen ends.
    const QRect cell = page.info->visualRect(page.cell(u"PhoneInfoAlways"_s, 1));
    const QWidget* viewport = page.info->viewport();
    const QRect placed = popup->frameGeometry();
    // The pop-up's top edge sits one pixel below the value cell, or its bottom edge one pixel
    // above it when there is no room below; its left edge always lines up with the cell.
    QVERIFY(placed.top() == viewport->mapToGlobal(cell.bottomLeft()).y() + 1 ||
            placed.bottom() == viewport->mapToGlobal(cell.topLeft()).y() - 1);
    QCOMPARE(placed.left(), viewport->mapToGlobal(cell.topLeft()).x());

    page.edPhone->setText(u"+12345"_s);
    if (how == u"ok") {
        QTest::mouseClick(page.ok, Qt::LeftButton);
    } else if (how == u"accept") {
        page.info->closePopup(true);
    } else if (how == u"reject") {
        page.info->closePopup(false);
    } else if (how == u"esc") {
        QTest::keyClick(page.edPhone, Qt::Key_Escape);
    } else if (how == u"enter") {
        page.ok->setDefault(true);
        QTest::keyClick(page.edPhone, Qt::Key_Return);
    } else {
        // A click on the main window, away from the pop-up, as the window
        // system delivers it.
        const QPoint away(5, 5);
        // The point must lie outside the pop-up, or the click would land inside it.
        QVERIFY(!popup->frameGeometry().contains(page.window.mapToGlobal(away)));
        QTest::mouseClick(page.window.windowHandle(), Qt::LeftButton, {}, away);
    }
    // Some ways close through the event loop, so the signal is waited for.
    QTRY_COMPARE(closed.size(), 1);
    // popupClosed carries the row and whether the close was accepted.
    QCOMPARE(closed[0][0].value<InspectorRow*>(), always);
    QCOMPARE(closed[0][1].toBool(), accepted);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[1], u"close PhoneInfoAlways "_s + (accepted ? u"accepted"_s : u"dropped"_s));
    // The handler always gets the row's old text, whether the close was accepted or not.
    QCOMPARE(given, u"old"_s); // the row's text goes in
    QCOMPARE(always->text(), text);
    QCOMPARE(page.shown(u"PhoneInfoAlways"_s, 1), text);
    QVERIFY(!page.info->isPopupVisible());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // The lent widget is back home, hidden, and outlives the pop-up window.
    QCOMPARE(page.lookupPanel->parentWidget(), &page.window);
    QVERIFY(page.lookupPanel->isHidden());
    // Running deferred deletions shows the panel is not deleted along with the pop-up window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(page.lookupPanel->parentWidget(), &page.window);
    // With no pop-up hosting it, closeHostingPopup returns false and runs no handler.
    QVERIFY(!Inspector::closeHostingPopup(page.lookupPanel, true));
    QCOMPARE(calls.size(), 2);

    // It opens again, as often as wanted.
    QVERIFY(page.info->showPopup(always));
    page.info->closePopup(false);
    // A second open and close adds its own init and close-up calls: 4 in all.
    QCOMPARE(calls.size(), 4);
}

void TestInspector::popupOpensByKeysAndButton_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("drop-down button") << u"button"_s;
    QTest::newRow("Alt+Down") << u"alt-down"_s;
    QTest::newRow("F4") << u"f4"_s;
    QTest::newRow("F4 in the editor") << u"editor"_s;
}

void TestInspector::popupOpensByKeysAndButton() {
    QFETCH(QString, how);
    InfoPage page;
    InspectorRow* busy = page.row(u"PhoneInfoIfBusy");
    busy->setHidden(false);
    busy->setReadOnly(false);
    busy->setPopupWidget(page.lookupPanel);
    QString closeUpText;
    busy->setCloseUpHandler([&](InspectorRow&, QString& text, bool) { closeUpText = text; });
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    const QModelIndex cell = page.cell(u"PhoneInfoIfBusy"_s, 1);

    if (how == u"button") {
        const QRect button = page.info->buttonRect(busy);
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(page.info->viewport(), Qt::LeftButton, {}, button.center());
        // The drop-down button at the right of the value cell opens the pop-up.
        QVERIFY(page.info->isPopupVisible());
        // The same button again, as the window system delivers the click:
        // it closes the pop-up and does not open it anew.
        QSignalSpy closed(page.info, &Inspector::popupClosed);
        const QPoint onButton =
            page.window.mapFromGlobal(page.info->viewport()->mapToGlobal(button.center()));
        // The click goes to the main window as the window system would deliver it; the pop-up
        // closes and the same click does not reopen it.
        QTest::mouseClick(page.window.windowHandle(), Qt::LeftButton, {}, onButton);
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!page.info->isPopupVisible());
        // A further click on the button, with the pop-up closed, opens it again.
        QTest::mouseClick(page.window.windowHandle(), Qt::LeftButton, {}, onButton);
    } else if (how == u"editor") {
        auto* editor = openEditor(page.info, cell);
        QVERIFY(editor);
        editor->setText(u"typed"_s);
        // F4 in the editor first commits the typed text to the row, then opens the pop-up.
        QTest::keyClick(editor, Qt::Key_F4); // what was typed is the row's text first
        QCOMPARE(busy->text(), u"typed"_s);
    } else {
        page.info->setCurrentIndex(cell);
        page.info->setFocus();
        if (how == u"alt-down")
            QTest::keyClick(page.info, Qt::Key_Down, Qt::AltModifier);
        else
            QTest::keyClick(page.info, Qt::Key_F4);
    }
    QVERIFY(page.info->isPopupVisible());
    QCOMPARE(page.info->popupRow(), busy);
    page.info->closePopup(false);
    QVERIFY(!page.info->isPopupVisible());
    // The close-up text is the row's text: empty unless the editor put "typed" there.
    QCOMPARE(closeUpText, how == u"editor" ? u"typed"_s : QString());

    // Other rows open nothing.
    QVERIFY(!page.info->showPopup(page.row(u"PhoneInfoModel")));
    page.info->setCurrentIndex(page.cell(u"PhoneInfoModel"_s, 1));
    QTest::keyClick(page.info, Qt::Key_F4);
    QVERIFY(!page.info->isPopupVisible());
    busy->setPopupWidget(nullptr); // nor does a pop-up row without its widget
    QVERIFY(!page.info->showPopup(busy));
}

void TestInspector::popupInitFailureKeepsItClosed() {
    InfoPage page;
    InspectorRow* always = page.row(u"PhoneInfoAlways");
    always->setHidden(false);
    always->setPopupWidget(page.lookupPanel);
    bool closedUp = false;
    always->setInitPopupHandler([](InspectorRow&) { throw EKelvorError(u"Нет связи"_s); });
    always->setCloseUpHandler([&](InspectorRow&, QString&, bool) { closedUp = true; });
    // The init handler's exception keeps the pop-up closed, shows its message, and skips the
    // close-up handler.
    QVERIFY(!page.info->showPopup(always));
    QVERIFY(!page.info->isPopupVisible());
    QCOMPARE(m_dialogs->texts(), QStringList{u"Нет связи."_s});
    QVERIFY(!closedUp);
    // The panel never left the main window and stays hidden.
    QCOMPARE(page.lookupPanel->parentWidget(), &page.window);
    QVERIFY(page.lookupPanel->isHidden());
}

void TestInspector::popupCloseUpErrorKeepsTheText() {
    InfoPage page;
    InspectorRow* always = page.row(u"PhoneInfoAlways");
    always->setHidden(false);
    always->setText(u"old"_s);
    always->setPopupWidget(page.lookupPanel);
    always->setCloseUpHandler([](InspectorRow&, QString& text, bool) {
        // The text is replaced and then the exception thrown; the replacement must not reach the
        // row.
        text = u"+12345"_s;
        throw EATException(u"Ошибка установки переадресации"_s, u"at+ccfc=0,4"_s);
    });
    QSignalSpy closed(page.info, &Inspector::popupClosed);
    QVERIFY(page.info->showPopup(always));
    // Any widget inside the panel can close its hosting pop-up.
    QVERIFY(Inspector::closeHostingPopup(page.edPhone, true));
    // popupClosed is emitted even though the close-up handler failed.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(m_dialogs->texts(), QStringList{u"Ошибка установки переадресации."_s});
    QCOMPARE(always->text(), u"old"_s);
    QCOMPARE(page.lookupPanel->parentWidget(), &page.window);
}

void TestInspector::popupHostsASharedWidget() {
    // One look-up panel serves the information page and the message editor.
    InfoPage page;
    Inspector editor;
    InspectorRow* recipient = editor.addRow(u"MsgHeaderSender"_s, u"Получатель"_s, Kind::Popup);
    recipient->setPopupWidget(page.lookupPanel);
    recipient->setCloseUpHandler([&](InspectorRow&, QString& text, bool ok) {
        if (ok)
            text = page.edPhone->text();
    });
    InspectorRow* always = page.row(u"PhoneInfoAlways");
    always->setHidden(false);
    always->setPopupWidget(page.lookupPanel);
    editor.show();

    QVERIFY(editor.showPopup(recipient));
    page.edPhone->setText(u"777"_s);
    QTest::mouseClick(page.ok, Qt::LeftButton);
    // The editor's close-up copies the panel's number into the recipient row.
    QCOMPARE(recipient->text(), u"777"_s);
    QVERIFY(page.info->showPopup(always));
    QCOMPARE(page.lookupPanel->window(), static_cast<QWidget*>(page.info->popupWindow()));
    // Opened elsewhere meanwhile, it leaves the first pop-up, which closes.
    QSignalSpy closed(page.info, &Inspector::popupClosed);
    // Opening the panel in another inspector takes it from the open pop-up, which closes and emits
    // popupClosed once.
    QVERIFY(editor.showPopup(recipient));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!page.info->isPopupVisible());
    QCOMPARE(page.lookupPanel->window(), static_cast<QWidget*>(editor.popupWindow()));
    editor.closePopup(false);
    // Closing the last pop-up gives the panel back to its home window.
    QCOMPARE(page.lookupPanel->parentWidget(), &page.window);

    // An inspector that goes while its pop-up is open gives the widget back.
    {
        auto* doomed = new Inspector;
        InspectorRow* row = doomed->addRow(u"R"_s, u"r"_s, Kind::Popup);
        row->setPopupWidget(page.lookupPanel);
        doomed->show();
        QVERIFY(doomed->showPopup(row));
        // The inspector is deleted with its pop-up still open.
        delete doomed;
    }
    // Waited for through the event loop; the panel returns home hidden and is not deleted with the
    // inspector.
    QTRY_COMPARE(page.lookupPanel->parentWidget(), &page.window);
    QVERIFY(page.lookupPanel->isHidden());
}

void TestInspector::boundRowsFollowTheTable() {
    Messages m;
    Header h(m);
    InspectorModel* model = h.view.inspectorModel();
    QCOMPARE(h.date->text(), u"01.05.06"_s);
    // The name row comes from the look-up, so record 1's number "12345" shows its name.
    QCOMPARE(h.name->text(), u"Анна"_s);
    QCOMPARE(h.number->text(), u"12345"_s);
    QCOMPARE(h.recId->text(), u"1"_s);
    QCOMPARE(model->indexOf(h.number, 1).data().toString(), u"12345"_s);
    // The number row is nested under the name row in the model.
    QCOMPARE(model->indexOf(h.number).parent(), model->indexOf(h.name));

    // The cursor moves: the rows follow, and the views are told.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    m.t.next();
    QCOMPARE(model->indexOf(h.name, 1).data().toString(), u"Борис"_s);
    QCOMPARE(model->indexOf(h.number, 1).data().toString(), u"777"_s);
    QCOMPARE(model->indexOf(h.date, 1).data().toString(), u"02.05.06"_s);
    QCOMPARE(h.recId->text(), u"2"_s);
    // Moving the cursor emits one dataChanged per shown bound row; the hidden record id row emits
    // none.
    QCOMPARE(changed.size(), 3); // date, name, number (the record id row is hidden)
    m.t.next();
    // Record 3's number "555" has no name, so the look-up row is empty.
    QCOMPARE(h.name->text(), QString()); // nobody of that number

    // Changes of the record, its removal, an emptied table.
    m.t.edit();
    m.t.setText(m.sender, u"12345"_s);
    // During an edit, the rows show the edit buffer; the look-up follows the buffered number.
    QCOMPARE(h.number->text(), u"12345"_s); // the values being edited
    QCOMPARE(h.name->text(), u"Анна"_s);
    m.t.cancel();
    // Cancel restores the posted values.
    QCOMPARE(h.number->text(), u"555"_s);
    m.t.remove();
    // Removing the last record moves the cursor to the new last one, record 2.
    QCOMPARE(h.number->text(), u"777"_s); // the new last record
    m.t.append();
    // A pending appended record shows empty until its fields are set.
    QCOMPARE(h.number->text(), QString()); // the pending record
    m.t.setText(m.sender, u"999"_s);
    QCOMPARE(h.number->text(), u"999"_s);
    m.t.post();
    QCOMPARE(h.number->text(), u"999"_s);
    {
        // Within the guard the cursor moves silently; the model still reads the current record
        // when asked.
        MemTable::UpdateGuard quiet(m.t);
        m.t.first();
    }
    QCOMPARE(model->indexOf(h.number, 1).data().toString(), u"12345"_s);
    m.t.close();
    // A closed table leaves every bound row empty.
    QCOMPARE(h.number->text(), QString());
    QCOMPARE(h.date->text(), QString());

    // A table that goes away leaves the rows empty, not dangling.
    {
        Messages other;
        // The model switches to another table and shows its current record.
        model->setDataSource(&other.t);
        QCOMPARE(h.number->text(), u"12345"_s);
    }
    // Once that table is destroyed the rows are empty and the model has no data source.
    QCOMPARE(h.number->text(), QString());
    QCOMPARE(model->dataSource(), nullptr);
}

void TestInspector::boundRowsWriteOnlyWhileTheTableEdits_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("writes");
    // A bound row writes only while the table edits or inserts and the row is not read-only.
    QTest::newRow("browsing") << u"browse"_s << false << false;
    QTest::newRow("editing") << u"edit"_s << false << true;
    QTest::newRow("inserting") << u"insert"_s << false << true;
    QTest::newRow("editing, read-only row") << u"edit"_s << true << false;
}

void TestInspector::boundRowsWriteOnlyWhileTheTableEdits() {
    QFETCH(QString, state);
    QFETCH(bool, readOnly);
    QFETCH(bool, writes);
    Messages m;
    Header h(m);
    h.number->setReadOnly(readOnly);
    if (state == u"edit")
        m.t.edit();
    else if (state == u"insert")
        m.t.append();
    const QString before = h.number->text();
    const QModelIndex cell = h.view.inspectorModel()->indexOf(h.number, 1);
    // The editable flag, setData and setText all agree with that rule.
    QCOMPARE(bool(cell.flags() & Qt::ItemIsEditable), writes);
    QCOMPARE(h.view.inspectorModel()->setData(cell, u"4242"_s), writes);
    QCOMPARE(h.number->text(), writes ? u"4242"_s : before);
    // A write changes the table's edit buffer, so the table reports itself modified.
    QCOMPARE(m.t.isModified(), writes);
    QCOMPARE(h.number->setText(u"4343"_s), writes);
    QCOMPARE(h.number->text(), writes ? u"4343"_s : before);
    // The inspector never posts: the stored record stays the same until the table's own post.
    QCOMPARE(m.storedSender(0), u"12345"_s); // nothing posted by the inspector
    // After an append the pending record is not record 0, so only edit states are posted and
    // compared.
    if (state != u"insert") {
        m.t.post();
        QCOMPARE(m.storedSender(0), writes ? u"4343"_s : u"12345"_s);
    }
    // A looked-up row never writes.
    m.t.edit();
    h.name->setReadOnly(false);
    // A look-up row never writes, even when not read-only and while the table edits.
    QVERIFY(!(h.view.inspectorModel()->indexOf(h.name, 1).flags() & Qt::ItemIsEditable));
    QVERIFY(!h.name->setText(u"Вера"_s));
    m.t.cancel();
}

void TestInspector::typedTextGoesToTheEditedRecord() {
    Messages m;
    Header h(m);
    h.number->setReadOnly(false);
    h.view.resize(400, 200);
    h.view.show();
    const QModelIndex cell = h.view.inspectorModel()->indexOf(h.number, 1);
    // While the table browses nothing can be typed; the row shows when it can.
    QSignalSpy changed(h.view.inspectorModel(), &QAbstractItemModel::dataChanged);
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    // While the table browses the cell cannot be edited, and Qt logs the expected warning.
    QVERIFY(!openEditor(&h.view, cell));
    m.t.edit();
    // Entering edit state notifies the views, so the cell becomes editable.
    QVERIFY(!changed.isEmpty());
    auto* editor = openEditor(&h.view, cell);
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"12345"_s);
    typeInto(editor, u"+7 900"_s);
    // Typed text goes into the edit buffer, and the table stays in Edit state.
    QCOMPARE(m.t.asText(m.sender), u"+7 900"_s);
    QCOMPARE(m.t.state(), MemTable::State::Edit); // the inspector posts nothing
    m.t.post();
    QCOMPARE(m.storedSender(0), u"+7 900"_s);
}

void TestInspector::badTypedTextShowsTheErrorAndKeepsTheEdit() {
    Messages m;
    Header h(m);
    h.recId->setHidden(false);
    h.recId->setReadOnly(false);
    m.t.edit();
    const QModelIndex cell = h.view.inspectorModel()->indexOf(h.recId, 1);
    // "abc" does not convert to the integer field: setData fails, and the box message contains the
    // bad text.
    QVERIFY(!h.view.inspectorModel()->setData(cell, u"abc"_s));
    QCOMPARE(m_dialogs->texts().size(), 1);
    QVERIFY(m_dialogs->texts()[0].contains(u"abc"));
    // The table stays in Edit and the row keeps "1", so a good value can be typed next; "17" is
    // taken.
    QCOMPARE(m.t.state(), MemTable::State::Edit);
    QCOMPARE(h.recId->text(), u"1"_s);
    QVERIFY(h.view.inspectorModel()->setData(cell, u"17"_s));
    QCOMPARE(m.t.asInteger(m.recId), 17);
}

void TestInspector::boundPopupRow() {
    // The message editor's recipient: a pop-up row bound to the sender.
    Messages m;
    InfoPage page; // its look-up panel
    Inspector editor;
    auto* recipient = editor.addRow(u"MsgHeaderSender"_s, u"Получатель"_s, Kind::Popup);
    auto* name = editor.addRow(u"MsgHeaderSenderFullName"_s, u"Имя"_s, Kind::Text, recipient);
    editor.inspectorModel()->setDataSource(&m.t);
    recipient->bindField(u"Sender"_s);
    name->bindText([&m](const MemRecord& r) { return m.names.value(r.asText(m.sender)); });
    name->setReadOnly(true);
    recipient->setPopupWidget(page.lookupPanel);
    bool lookupAccepted = false;
    // The flag is reset on every open, so a close that is not from OK is never taken as a choice.
    recipient->setInitPopupHandler([&](InspectorRow&) { lookupAccepted = false; });
    // Without OK nothing changes; with it, the number is taken without a leading "+", since the
    // sender is stored bare.
    recipient->setCloseUpHandler([&](InspectorRow&, QString& text, bool) {
        if (!lookupAccepted)
            return;
        text = page.edPhone->text();
        if (text.startsWith(u'+'))
            text.remove(0, 1);
    });
    // The panel's own OK connection is replaced by one that marks the choice before closing.
    QObject::disconnect(page.ok, nullptr, page.lookupPanel, nullptr);
    QObject::connect(page.ok, &QPushButton::clicked, page.lookupPanel, [&] {
        lookupAccepted = true;
        Inspector::closeHostingPopup(page.lookupPanel, true);
    });
    editor.show();

    // A new message: the chosen number goes into the pending record.
    m.t.append();
    QVERIFY(editor.showPopup(recipient));
    page.edPhone->setText(u"+12345"_s);
    QTest::mouseClick(page.ok, Qt::LeftButton);
    QCOMPARE(m.t.asText(m.sender), u"12345"_s);
    QCOMPARE(name->text(), u"Анна"_s);
    // Dismissed: unchanged, and the record not touched by it.
    QVERIFY(editor.showPopup(recipient));
    page.edPhone->setText(u"777"_s);
    // Closing without OK leaves the pending record as it was.
    editor.closePopup(false);
    QCOMPARE(m.t.asText(m.sender), u"12345"_s);
    m.t.post();

    // Merely viewing a message: a choice changes nothing.
    m.t.first();
    QVERIFY(editor.showPopup(recipient));
    page.edPhone->setText(u"777"_s);
    QTest::mouseClick(page.ok, Qt::LeftButton);
    // While the table browses the choice is not written: the state, the row and the stored sender
    // are unchanged, and no error box appears.
    QCOMPARE(m.t.state(), MemTable::State::Browse);
    QCOMPARE(recipient->text(), u"12345"_s);
    QCOMPARE(m.storedSender(0), u"12345"_s);
    QCOMPARE(m_dialogs->texts(), QStringList());
}

void TestInspector::dataSourceChecksFieldNames() {
    Messages m;
    InspectorModel model;
    InspectorRow* row = model.addRow(u"R"_s, u"r"_s);
    // With no table yet the field name cannot be checked; setDataSource checks it and throws.
    row->bindField(u"Nope"_s); // no table yet: checked when one comes
    QVERIFY_THROWS_EXCEPTION(EKelvorError, model.setDataSource(&m.t));
    row->unbind();
    model.setDataSource(&m.t);
    // With a table set, an unknown field throws at once and leaves the row unbound.
    QVERIFY_THROWS_EXCEPTION(EKelvorError, row->bindField(u"Nope"_s));
    QVERIFY(!row->isBound());
    row->bindField(u"Date"_s);
    QCOMPARE(row->text(), u"01.05.06"_s);
}

void TestInspector::nestedUpdatesRepaintOnce() {
    InfoPage page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    // Lets the first paints finish so that only paints during the update are counted.
    QTest::qWait(20);
    PaintCounter paints;
    page.info->viewport()->installEventFilter(&paints);
    page.info->beginUpdate();
    // Updates nest by count: only the outer endUpdate lets the view repaint.
    page.info->beginUpdate(); // a second poll inside the first
    for (const QString& name : creation.mid(0, 8)) {
        page.row(name)->setText(name + u" value"_s);
        // Events are processed on purpose: without the update block each change would paint.
        QCoreApplication::processEvents();
    }
    page.info->endUpdate();
    QVERIFY(page.info->isUpdating());
    QTest::qWait(30);
    // After one of two endUpdates the view still paints nothing.
    QCOMPARE(paints.count, 0);
    // The model was up to date all along.
    QCOMPARE(page.shown(u"PhoneInfoSerial"_s, 1), u"PhoneInfoSerial value"_s);
    page.info->endUpdate();
    QVERIFY(!page.info->isUpdating());
    QTest::qWait(30);
    // The final endUpdate repaints the viewport once.
    QCOMPARE(paints.count, 1);
    // One too many is ignored.
    QTest::ignoreMessage(QtWarningMsg, "Inspector::endUpdate without beginUpdate");
    page.info->endUpdate();
    QVERIFY(!page.info->isUpdating());
    {
        // UpdateGuard calls beginUpdate and, when it goes, endUpdate, so nested guards balance as
        // well.
        Inspector::UpdateGuard a(*page.info);
        Inspector::UpdateGuard b(*page.info);
        QVERIFY(page.info->isUpdating());
    }
    QVERIFY(!page.info->isUpdating());
}

void TestInspector::divider() {
    InfoPage page;
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QCOMPARE(page.info->dividerPosition(), 222);
    page.info->setDividerPosition(146);
    QCOMPARE(page.info->dividerPosition(), 146);
    QCOMPARE(page.info->visualRect(page.cell(u"PhoneInfoModel"_s, 1)).left(), 146);
    // The value column takes what is left as the inspector grows.
    page.info->resize(page.info->width() + 100, page.info->height());
    // The divider stays where it was; only the value column widens.
    QCOMPARE(page.info->dividerPosition(), 146);
    QCOMPARE(page.info->visualRect(page.cell(u"PhoneInfoModel"_s, 1)).width(),
             page.info->valueWidth());
    // Dragged with the mouse.
    QWidget* viewport = page.info->viewport();
    const int y = page.info->visualRect(page.cell(u"PhoneInfoModel"_s, 0)).center().y();
    // The press is one pixel right of the divider, where a drag takes it.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(147, y));
    // The move is sent directly with the left button held, so the view sees a drag to x = 200.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, y), viewport->mapToGlobal(QPointF(200, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, y));
    QCOMPARE(page.info->dividerPosition(), 200);
}

void TestInspector::modelTester() {
    Messages m;
    InspectorModel model;
    // The tester checks every model signal and structure query against the model's data, and in
    // QtTest mode a violation fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Rows added at the top, under others, placed, hidden and shown.
    InspectorRow* cat = model.addRow(u"Cat"_s, u"Категория"_s, Kind::Category);
    InspectorRow* a = model.addRow(u"A"_s, u"a"_s, Kind::Text, cat);
    InspectorRow* b = model.addRow(u"B"_s, u"b"_s, Kind::Button, cat);
    InspectorRow* c = model.addRow(u"C"_s, u"c"_s, Kind::Popup);
    InspectorRow* d = model.addRow(u"D"_s, u"d"_s, Kind::Graphic, a);
    model.addRow(u"E"_s, u"e"_s, Kind::Text, d);
    b->setHidden(true);
    // F is added under a row that is hidden at that moment; showing B again must bring F in
    // correctly.
    model.addRow(u"F"_s, u"f"_s, Kind::Text, b); // under a hidden row
    b->setHidden(false);
    cat->setHidden(true);
    // Moves into, out of and between hidden and shown subtrees, each checked by the tester.
    model.placeRow(c, a, 0);    // into a hidden subtree
    model.placeRow(a, nullptr); // out of it
    model.placeRow(b, a, 1);    // from hidden to shown
    cat->setHidden(false);
    model.placeRow(d, cat, 0);
    c->setHidden(true);
    c->setHidden(false);

    // Edited.
    a->setText(u"text"_s);
    QVERIFY(model.setData(model.indexOf(a, 1), u"typed"_s));
    a->setCaption(u"Эй"_s);
    d->setPicture(QImage(10, 10, QImage::Format_RGB32));
    cat->setBackground(Qt::red);

    // Bound, while the table changes.
    model.setDataSource(&m.t);
    a->bindField(u"Sender"_s);
    c->bindText([&m](const MemRecord& r) { return m.names.value(r.asText(m.sender)); });
    m.t.next();
    m.t.edit();
    // Typed through the model into the edit buffer, then posted.
    QVERIFY(model.setData(model.indexOf(a, 1), u"777"_s));
    m.t.post();
    m.t.append();
    m.t.setText(m.sender, u"1"_s);
    m.t.post();
    m.t.remove();
    // A filter hides record 2, whose sender is now "777", while a is bound.
    m.t.setFilter([&m](const MemRecord& r) { return r.asText(m.sender) != u"777"; });
    // After each table change, a's value cell must equal the current record's sender; the step
    // name says which change failed.
    auto shows = [&](const char* step) {
        QVERIFY2(model.indexOf(a, 1).data().toString() == m.t.asText(m.sender), step);
    };
    shows("filtered");
    // Cancelled: an edit typed through the model, and a new record.
    m.t.first();
    m.t.edit();
    QVERIFY(model.setData(model.indexOf(a, 1), u"888"_s));
    m.t.cancel();
    shows("edit cancelled");
    m.t.append();
    m.t.setText(m.sender, u"2"_s);
    shows("new record");
    m.t.cancel();
    shows("new record cancelled");
    m.t.detachFilter();
    shows("filter detached");
    // Reloaded from the table's file, emptied, loaded again.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"msg.bin"_s);
    // The table is saved, emptied, reloaded, then closed, reopened and loaded again, with the
    // model bound throughout.
    m.t.save(path);
    m.t.remove();
    shows("deleted");
    m.t.load(path);
    shows("reloaded");
    m.t.close();
    m.t.open();
    m.t.load(path);
    shows("loaded into the emptied table");
    m.t.close();
}

// Creates the application object and runs every private slot, with init before and cleanup after
// each.
QTEST_MAIN(TestInspector)
#include "test_inspector.moc"
