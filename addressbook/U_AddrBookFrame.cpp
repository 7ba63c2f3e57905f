/*
 * Shows an address book in a table or card view and moves it to and from the handset memory, the
 * SIM card or a CSV file, whichever the combo box selects. The constructor builds the actions
 * first, then the toolbar and grid that hold them; each action has an execute handler and, mostly,
 * an update handler that sets its enabled state from source(), the port and the table. Reads and
 * writes check the port, then run a free transfer function on Book under the busy window. The
 * event filter moves Enter to the next cell and copies rows dragged in from another address book
 * panel.
 */
#include "addressbook/U_AddrBookFrame.h"

#include "addressbook/CopyRecords.h"
#include "addressbook/CsvAddressBook.h"
#include "addressbook/PhoneBookTransfer.h"
#include "app/U_frmProgress.h"
#include "link/TCOMPort.h"
#include "platform/ActionList.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"
#include "platform/HandlerGuard.h"
#include "platform/MemTableCardDelegate.h"
#include "platform/MemTableModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Caption and pattern pairs joined by '|' for the open and save dialogs.
const QString csvOpenFilter = u"Файлы CSV(*.csv)|*.csv|Все файлы(*.*)|*.*"_s;
const QString csvSaveFilter = u"Файлы CSV(*.csv)|*.csv|Все файлы|*.*"_s;

// Runs a long operation with the hourglass and the busy window as its
// progress sink; both go when it ends, also by an error.
void withBusyWindow(const std::function<void(ProgressSink&)>& operation) {
    // Locals are destroyed in reverse order, so the busy window closes before the cursor is
    // restored.
    BusyCursor hourglass;
    TfrmProgress busy(TfrmProgress::OwnedByApplication);
    // An exception from the operation passes through unchanged, and the destructors still run.
    operation(busy);
}

// The grid view that has the keyboard focus, itself, through its data area
// or through a cell editor in it; null when the focus is elsewhere.
QAbstractItemView* focusedGridView() {
    // The first item view found walking up from the focus decides the result: a cell editor
    // reaches its view through the viewport, and a view over any other model ends the search with
    // null.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return qobject_cast<MemTableModel*>(view->model()) ? view : nullptr;
    }
    return nullptr;
}

} // namespace

TAddrBookFrame::TAddrBookFrame(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The actions must exist before the toolbar and the grid's popup menu add them.
    buildActions();
    buildToolBar();
    buildGrid();
    layout->addWidget(ToolBar1);
    // Stretch 1 gives the grid all the spare height.
    layout->addWidget(PBGrid, 1);
}

TAddrBookFrame::~TAddrBookFrame() {
    // The views, then their model, go before the table they show; the drop
    // area stops reporting to a panel that is going away.
    m_dropArea->removeEventFilter(this);
    // m_dropArea is TableView's viewport inside PBGrid, so its filter is removed while it still
    // exists.
    delete PBGrid;
    delete PhoneTableDS;
}

// --- building ---

void TAddrBookFrame::buildActions() {
    FrameAction = new ActionList(this);
    FrameAction->setObjectName(u"FrameAction"_s);
    QStyle* look = style();
    // Registers an action on the panel. The tooltip falls back to the caption.
    // WidgetWithChildrenShortcut plus addAction(this) makes a shortcut such as Ctrl+A fire only
    // when focus is inside this panel, so two panels in one window do not compete for it.
    const auto action = [this](const QString& name, const QString& caption, const QString& hint,
                               const QIcon& icon, ActionList::Handler execute,
                               ActionList::UpdateHandler update) {
        QAction* a = FrameAction->add(name, caption, std::move(execute), std::move(update));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setIcon(icon);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    // Replace and add share one execute method, which receives its own action so it can tell the
    // two apart.
    AC_READ_BOOK = action(
        u"AC_READ_BOOK"_s, u"Заменить"_s, u"Прочитать адресную книгу"_s,
        look->standardIcon(QStyle::SP_DialogOpenButton),
        [this] { AC_READ_BOOKExecute(AC_READ_BOOK); },
        [this](QAction& a) { AC_READ_BOOKUpdate(a); });
    AC_READ_ADD = action(
        u"AC_READ_ADD"_s, u"Дополнить"_s, QString(), QIcon(),
        [this] { AC_READ_BOOKExecute(AC_READ_ADD); },
        [this](QAction& a) { AC_READ_BOOKUpdate(a); });
    // No caption: the toolbar shows it by its icon, with the hint as tooltip.
    AC_WRITE_BOOK = action(
        u"AC_WRITE_BOOK"_s, QString(), u"Сохранить адресную книгу"_s,
        look->standardIcon(QStyle::SP_DialogSaveButton), [this] { AC_WRITE_BOOKExecute(); },
        [this](QAction& a) { AC_WRITE_BOOKUpdate(a); });
    AC_SYNCRO = action(
        u"AC_SYNCRO"_s, QString(),
        u"Синхронизировать адресную книгу с телефоном\n"
        u"Все записи в адресной книге телефона будут удалены"_s,
        look->standardIcon(QStyle::SP_BrowserReload), [this] { AC_SYNCROExecute(); },
        [this](QAction& a) { AC_SYNCROUpdate(a); });
    // No update handler, so it stays enabled; the capacity check happens when it runs.
    MI_ADD_RECORD =
        action(u"MI_ADD_RECORD"_s, u"Добавить запись"_s, u"Добавить новую запись"_s,
               look->standardIcon(QStyle::SP_FileIcon), [this] { MI_ADD_RECORDExecute(); }, {});
    MI_ADD_RECORD->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    MI_DEL_RECORD = action(
        u"MI_DEL_RECORD"_s, u"Удалить записи"_s, u"Удалить выбранные записи"_s,
        look->standardIcon(QStyle::SP_TrashIcon), [this] { MI_DEL_RECORDExecute(); },
        [this](QAction& a) { MI_DEL_RECORDUpdate(a); });
    MI_DEL_RECORD->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    MI_SELECT_ALL = action(
        u"MI_SELECT_ALL"_s, u"Выбрать все"_s, QString(), QIcon(),
        [this] { MI_SELECT_ALLExecute(); }, [this](QAction& a) { MI_SELECT_ALLUpdate(a); });
    MI_SELECT_ALL->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
}

void TAddrBookFrame::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));

    // The 185-pixel panel is the 179-pixel combo plus 3-pixel margins on each side.
    auto* selectPanel = new QWidget(ToolBar1);
    selectPanel->setFixedWidth(185);
    auto* row = new QHBoxLayout(selectPanel);
    row->setContentsMargins(3, 0, 3, 0);
    pbSelect = new QComboBox(selectPanel);
    pbSelect->setObjectName(u"pbSelect"_s);
    pbSelect->setFixedWidth(179);
    // The item order must match HandsetMemory, SimCard and CsvFile, because source() is the
    // current index. The first two are passed on as the memory index, so they must stay 0 (ME) and
    // 1 (SM).
    pbSelect->addItems(
        {u"Адресная книга в телефоне"_s, u"Адресная книга на SIM-карте"_s, u"Файл CSV"_s});
    pbSelect->setCurrentIndex(NoSource);
    row->addWidget(pbSelect);
    ToolBar1->addWidget(selectPanel);
    ToolBar1->addSeparator();

    ReadPopup = new QMenu(this);
    ReadPopup->setObjectName(u"ReadPopup"_s);
    ReadPopup->addAction(AC_READ_BOOK);
    ReadPopup->addAction(AC_READ_ADD);
    ReadButton = new QToolButton(ToolBar1);
    ReadButton->setObjectName(u"ReadButton"_s);
    ReadButton->setDefaultAction(AC_READ_BOOK);
    ReadButton->setMenu(ReadPopup);
    // A click on the button body replaces the book; the arrow opens the menu that also offers
    // adding.
    ReadButton->setPopupMode(QToolButton::MenuButtonPopup);
    ReadButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->addWidget(ReadButton);
    ToolBar1->addAction(AC_WRITE_BOOK);
    ToolBar1->addAction(AC_SYNCRO);
    ToolBar1->addSeparator();
    ToolBar1->addAction(MI_ADD_RECORD);
    ToolBar1->addAction(MI_DEL_RECORD);
    ToolBar1->addSeparator();

    BTN_VIEWMODE = new QToolButton(ToolBar1);
    BTN_VIEWMODE->setObjectName(u"BTN_VIEWMODE"_s);
    BTN_VIEWMODE->setToolTip(u"Режим просмотра сетка/карточки"_s);
    BTN_VIEWMODE->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    // Checkable, but BTN_VIEWMODEClick resets the check from the page actually shown, so button
    // and page stay in step.
    BTN_VIEWMODE->setCheckable(true);
    connect(BTN_VIEWMODE, &QToolButton::clicked, this,
            [this] { runGuarded(this, [this] { BTN_VIEWMODEClick(); }); });
    ToolBar1->addWidget(BTN_VIEWMODE);
}

void TAddrBookFrame::buildGrid() {
    PhoneTableDS = new MemTableModel(&PhoneBook, this);
    PhoneTableDS->setObjectName(u"PhoneTableDS"_s);
    // The user cannot edit No, Changed or Deleted. The hidden columns still exist in the model for
    // the row style and the transfers.
    PhoneTableDS->setColumns({
        {.name = u"TableViewNo"_s, .field = u"No"_s, .width = 78, .editable = false},
        {.name = u"TableViewName"_s, .field = u"Name"_s, .width = 203},
        {.name = u"TableViewPhone"_s, .field = u"Phone"_s, .width = 156},
        {.name = u"TableViewChanged"_s, .field = u"Changed"_s, .editable = false, .hidden = true},
        {.name = u"TableViewDeleted"_s, .field = u"Deleted"_s, .editable = false, .hidden = true},
        {.name = u"TableViewFlags"_s, .field = u"Flags"_s, .hidden = true},
    });
    PhoneTableDS->setRowStyle(
        [this](const MemRecord& record) { return TableViewNoStylesGetContentStyle(record); });
    // Rows dragged from here carry this model, which PBGridDragOver uses to refuse drops back onto
    // the same panel.
    PhoneTableDS->setDragEnabled(true);

    PBGrid = new QStackedWidget(this);
    PBGrid->setObjectName(u"PBGrid"_s);

    TableView = new QTableView(PBGrid);
    TableView->setObjectName(u"TableView"_s);
    TableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // AnyKeyPressed makes typing on a cell start editing it.
    TableView->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    TableView->horizontalHeader()->setStretchLastSection(true);
    TableView->verticalHeader()->setDefaultSectionSize(TableView->fontMetrics().height() + 6);
    TableView->setDragEnabled(true);
    TableView->setAcceptDrops(true);
    TableView->setDragDropMode(QAbstractItemView::DragDrop);
    // Dropped records are copied, so the panel they came from keeps them.
    TableView->setDefaultDropAction(Qt::CopyAction);
    // Drag events arrive at the viewport, not at the view, so the filter is installed there.
    m_dropArea = TableView->viewport();
    m_dropArea->installEventFilter(this);
    // Enter moves on to the next cell, also when it ends an edit of a cell.
    TableView->installEventFilter(this);
    connect(TableView->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // SubmitModelCache is the hint an editor closed with Enter gives. The move is
                // queued so it runs after the view has finished closing the editor.
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    QMetaObject::invokeMethod(
                        this, [this] { moveToNextCell(); }, Qt::QueuedConnection);
            });
    PhoneTableDS->attachView(TableView);
    PBGrid->addWidget(TableView);

    // Shows the same model as cards: No is the caption, Name and Phone are the lines. Cards can be
    // dragged out, but drops are taken only on the table.
    CardView = new QListView(PBGrid);
    CardView->setObjectName(u"CardView"_s);
    CardView->setModel(PhoneTableDS);
    CardDelegate = new MemTableCardDelegate(CardView);
    CardDelegate->setCaptionColumn(PhoneTableDS->columnOf(u"TableViewNo"));
    CardDelegate->setLineColumns(
        {PhoneTableDS->columnOf(u"TableViewName"), PhoneTableDS->columnOf(u"TableViewPhone")});
    CardDelegate->install(CardView);
    CardView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CardView->setDragEnabled(true);
    CardView->setDragDropMode(QAbstractItemView::DragOnly);
    PhoneTableDS->attachView(CardView);
    PBGrid->addWidget(CardView);
    PBGrid->setCurrentWidget(TableView);

    GridPopupMenu = new QMenu(this);
    GridPopupMenu->setObjectName(u"GridPopupMenu"_s);
    GridPopupMenu->addAction(MI_ADD_RECORD);
    GridPopupMenu->addAction(MI_DEL_RECORD);
    GridPopupMenu->addSeparator();
    GridPopupMenu->addAction(MI_SELECT_ALL);
    // Both views share one popup menu. The request position is in viewport coordinates, hence the
    // mapping through the viewport.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(TableView), static_cast<QAbstractItemView*>(CardView)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            GridPopupMenu->popup(view->viewport()->mapToGlobal(at));
        });
    }
}

// Columns are found by name, so the widths follow the columns wherever they sit.
void TAddrBookFrame::setColumnWidths(int no, int name, int phone) {
    TableView->setColumnWidth(PhoneTableDS->columnOf(u"TableViewNo"), no);
    TableView->setColumnWidth(PhoneTableDS->columnOf(u"TableViewName"), name);
    TableView->setColumnWidth(PhoneTableDS->columnOf(u"TableViewPhone"), phone);
}

// --- state ---

int TAddrBookFrame::source() const {
    return pbSelect->currentIndex();
}

bool TAddrBookFrame::handsetSource() const {
    // Only these two sources go through the port.
    return source() == HandsetMemory || source() == SimCard;
}

bool TAddrBookFrame::showsCards() const {
    return PBGrid->currentWidget() == CardView;
}

QAbstractItemView* TAddrBookFrame::currentView() const {
    if (showsCards())
        return CardView;
    return TableView;
}

QList<MemBookmark> TAddrBookFrame::selectedTableRows() const {
    return PhoneTableDS->selectedBookmarks(TableView);
}

TCOMPort& TAddrBookFrame::port() const {
    // Checks only that a port is attached. Whether it is connected is left to the update handlers.
    if (!Port)
        throw EKelvorError(u"Телефон не подключен"_s);
    return *Port;
}

bool TAddrBookFrame::ask(const QString& text, const QString& caption, Dialogs::Icon icon) {
    // True only for Yes. Any other answer counts as no.
    return Dialogs::current().messageBox(window(), text, caption, icon,
                                         Dialogs::Yes | Dialogs::No) == Dialogs::Yes;
}

// --- reading ---

void TAddrBookFrame::AC_READ_BOOKUpdate(QAction& action) {
    // Handset sources need a connected port. Of the rest, only CSV enables the action.
    if (handsetSource())
        action.setEnabled(Port && Port->Connected());
    else
        action.setEnabled(source() == CsvFile);
}

void TAddrBookFrame::AC_READ_BOOKExecute(QAction* action) {
    const auto mayReplace = [this] {
        return ask(u"Открытая адресная книга будет удалена. Продолжить?"_s, u"Чтение"_s,
                   Dialogs::Icon::Question);
    };
    // Replacing asks only when the table has rows, and empties the book before reading; the
    // handset read empties it again itself. Adding from CSV never asks. Adding from a handset asks
    // only while changes are unwritten; for example, on the SIM with an edited record, answering
    // No leaves everything untouched.
    if (action == AC_READ_BOOK) {
        if (!PhoneBook.isEmpty() && !mayReplace())
            return;
        Book.empty();
    } else if (handsetSource() && Book.hasUnwrittenChanges() && !mayReplace()) {
        // "Дополнить" from a handset replaces the table too: changes not yet
        // written are not dropped without a word.
        return;
    }
    switch (source()) {
    case HandsetMemory:
    case SimCard:
        ReadPhoneBook(source());
        break;
    case CsvFile:
        LoadFromCsv();
        break;
    default:
        break;
    }
}

void TAddrBookFrame::ReadPhoneBook(int memoryIndex) {
    // The port is checked before the busy window opens, so "not connected" is shown without it.
    TCOMPort& channel = port();
    // The leading :: selects the free function from PhoneBookTransfer.h, not this member of the
    // same name.
    withBusyWindow([&](ProgressSink& busy) { ::ReadPhoneBook(channel, Book, memoryIndex, busy); });
}

void TAddrBookFrame::LoadFromCsv() {
    const QString path = Dialogs::current().openFileName(
        window(), u"Загрузить адресную книгу из файла"_s, csvOpenFilter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    withBusyWindow([&](ProgressSink& busy) { ::LoadFromCsv(Book, path, busy); });
}

// --- writing ---

void TAddrBookFrame::AC_WRITE_BOOKUpdate(QAction& action) {
    // Saving to CSV needs rows. For a handset, the write is enabled under the same condition as
    // reading, a connected port.
    if (source() == CsvFile)
        action.setEnabled(!PhoneBook.isEmpty());
    else
        AC_READ_BOOKUpdate(action);
}

void TAddrBookFrame::AC_WRITE_BOOKExecute() {
    // A pending cell edit is posted so its value is part of what is written.
    if (PhoneBook.isEditing())
        PhoneBook.post();
    switch (source()) {
    case HandsetMemory:
    case SimCard:
        // false: only changed records are sent, and deleted ones are erased.
        WritePhoneBook(source(), false);
        break;
    case CsvFile:
        SaveToCsv();
        break;
    default:
        break;
    }
}

void TAddrBookFrame::AC_SYNCROUpdate(QAction& action) {
    // An empty book is excluded because the whole-range write would erase every slot.
    action.setEnabled(handsetSource() && Port && Port->Connected() && !PhoneBook.isEmpty());
}

void TAddrBookFrame::AC_SYNCROExecute() {
    if (!handsetSource() || !ask(u"Вы уверены что хотите синхронизировать адресные книги?\n"
                                 u"Все записи в телефоне будут уничтожены"_s,
                                 u"Синхронизация"_s, Dialogs::Icon::Warning))
        return;
    // What the user is typing belongs to the book that is synchronised.
    if (PhoneBook.isEditing())
        PhoneBook.post();
    // true: every slot from 1 to the memory's last index is rewritten, and Capacity becomes that
    // index.
    WritePhoneBook(source(), true);
}

void TAddrBookFrame::WritePhoneBook(int memoryIndex, bool wholeRange) {
    TCOMPort& channel = port();
    withBusyWindow([&](ProgressSink& busy) {
        ::WritePhoneBook(channel, Book, memoryIndex, wholeRange, busy);
    });
}

void TAddrBookFrame::SaveToCsv() {
    const QString path = Dialogs::current().saveFileName(window(), u"Сохранение адресной книги"_s,
                                                         csvSaveFilter, u"csv"_s);
    if (path.isEmpty())
        return;
    // The file is in Windows-1251: say what it cannot hold before it is lost.
    if (const int lossy = namesNotInCodePage(Book);
        lossy > 0 &&
        !ask(
            u"Имена некоторых записей (%1) содержат символы, которых нет в кодировке "
            u"Windows-1251. В файле эти символы будут заменены знаком «?». Сохранить?"_s.arg(lossy),
            u"Сохранение адресной книги"_s, Dialogs::Icon::Warning))
        return;
    withBusyWindow([&](ProgressSink& busy) { ::SaveToCsv(Book, path, busy); });
}

// --- records ---

void TAddrBookFrame::MI_ADD_RECORDExecute() {
    // MaxNo is the highest No held and Capacity the memory's size. With both at 250, the add is
    // refused.
    if (MaxNo >= Capacity) {
        Dialogs::current().messageBox(window(), u"В адресной книге нет места"_s,
                                      u"Остутствие места"_s, Dialogs::Icon::Error, Dialogs::Ok);
        return;
    }
    // The grid the user works in takes the record, even the other panel's.
    QAbstractItemView* view = focusedGridView();
    if (!view)
        view = currentView();
    // The cast holds: focusedGridView returns only views over a MemTableModel, and both of this
    // panel's views use PhoneTableDS.
    auto* model = static_cast<MemTableModel*>(view->model());
    model->table()->append();
    view->setFocus();
    // The appended record is current. Its row is checked because row() can be negative.
    const int row = model->table()->row();
    const int nameColumn = model->columnOf(u"Name");
    if (row >= 0 && nameColumn >= 0)
        view->edit(model->index(row, nameColumn));
}

void TAddrBookFrame::MI_DEL_RECORDUpdate(QAction& action) {
    // Follows the selection of the view that is shown, the same one MI_DEL_RECORDExecute uses.
    action.setEnabled(!PhoneTableDS->selectedBookmarks(currentView()).isEmpty());
}

void TAddrBookFrame::MI_DEL_RECORDExecute() {
    if (!ask(u"Удалить выбранные записи"_s, u"Удаление"_s, Dialogs::Icon::Question))
        return;
    // The records the user sees selected, in the view that is shown; each is
    // found by its own identity, so of two records sharing a number the
    // selected one is marked.
    QAbstractItemView* view = currentView();
    const QList<MemBookmark> rows = PhoneTableDS->selectedBookmarks(view);
    {
        // View updates stay suspended until the guard leaves the block, after MaxNo is recomputed.
        MemTable::UpdateGuard updates(PhoneBook);
        PhoneBook.checkBrowseMode();
        for (const MemBookmark row : rows) {
            // A bookmark that no longer leads to a record is skipped.
            if (!PhoneBook.gotoBookmark(row))
                continue;
            PhoneBook.edit();
            // Deletion only sets the mark; the record leaves the table when a write to the handset
            // erases it.
            PhoneBook.setBoolean(AddressBook::Deleted, true);
            PhoneBook.post();
        }
        view->clearSelection();
        PhoneBook.refresh();
        PhoneBook.first();
        // Counts shown records only, so deleting the record with the highest No lowers MaxNo.
        // MI_ADD_RECORD then finds room again.
        MaxNo = Book.highestShownNo();
    }
}

void TAddrBookFrame::MI_SELECT_ALLUpdate(QAction& action) {
    // Enabled when the table has rows, whichever view is shown.
    action.setEnabled(!PhoneBook.isEmpty());
}

void TAddrBookFrame::MI_SELECT_ALLExecute() {
    currentView()->selectAll();
}

void TAddrBookFrame::BTN_VIEWMODEClick() {
    if (PhoneBook.isEditing())
        PhoneBook.post();
    if (showsCards()) {
        PBGrid->setCurrentWidget(TableView);
    } else {
        PBGrid->setCurrentWidget(CardView);
        CardView->setFocus();
    }
    BTN_VIEWMODE->setChecked(showsCards());
}

MemRowStyle TAddrBookFrame::TableViewNoStylesGetContentStyle(const MemRecord& record) const {
    // A Changed field that is null or true gives the bold red font, so a record that was never
    // marked also shows as changed. Only an explicit false keeps the default style.
    if (!record.isNull(AddressBook::Changed) && !record.asBoolean(AddressBook::Changed))
        return {};
    QFont changed(u"MS Sans Serif"_s);
    changed.setPixelSize(11);
    changed.setBold(true);
    return {.font = changed, .foreground = QColor(Qt::red)};
}

// --- dragging between panels ---

bool TAddrBookFrame::PBGridDragOver(const QMimeData* data) const {
    // A null model means the data carries no rows from a MemTableModel.
    const MemTableModel::DraggedRows dragged = MemTableModel::draggedRows(data);
    // Rows of another address book only (never this panel's own, never a
    // list of another kind), and never onto the SIM card.
    return dragged.model && dragged.model != PhoneTableDS &&
           AddressBook::hasLayout(*dragged.model->table()) && source() != SimCard;
}

void TAddrBookFrame::TableViewDragDrop(const QMimeData* data) {
    const MemTableModel::DraggedRows dragged = MemTableModel::draggedRows(data);
    if (dragged.model)
        CopyRecords(*dragged.model->table(), dragged.rows, Book);
}

void TAddrBookFrame::moveToNextCell() {
    const QModelIndex current = TableView->currentIndex();
    if (!current.isValid())
        return;
    const int columns = PhoneTableDS->columnCount();
    int row = current.row();
    int column = current.column();
    // Steps right, skips hidden columns and wraps to column 0 of the next row. With No, Name and
    // Phone shown and three hidden columns after them, Enter on Phone tries columns 3 to 5, then
    // lands on No of the next row. On the last row it stays put.
    do {
        if (++column >= columns) {
            column = 0;
            if (++row >= PhoneTableDS->rowCount())
                return;
        }
    } while (TableView->isColumnHidden(column));
    TableView->setCurrentIndex(PhoneTableDS->index(row, column));
}

bool TAddrBookFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TableView && event->type() == QEvent::KeyPress &&
        TableView->hasFocus()) { // not a key left over by a cell editor
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded(window(), [this] { moveToNextCell(); });
            // Consumed so the view's own Enter handling does not run as well.
            return true;
        }
    }
    if (watched != m_dropArea)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (PBGridDragOver(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true in both branches keeps the view's own drag handling from overruling the
        // decision.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The check is repeated at the drop, since the source can change while a drag is in
        // progress.
        if (!PBGridDragOver(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The copy runs after accepting, under runGuarded with the window as parent.
        runGuarded(window(), [&] { TableViewDragDrop(drop->mimeData()); });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
