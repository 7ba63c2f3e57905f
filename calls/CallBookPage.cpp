/*
 * A page that lists the handset's calls and acts on them: it reads a chosen call list from the
 * phone, clears it on the phone, and copies a call's number into the address book. Its three
 * actions are registered in the main window's action list and start disabled, each enabled by its
 * own update handler. The toolbar buttons and the grid's context menu are bound to those actions,
 * and the grid shows the CallBook table through a MemTableModel. Reading and clearing reach the
 * phone only through port(). Adding a call appends to the left frame's table and hands editing
 * over to the address book page.
 */
#include "calls/CallBookPage.h"

#include "addressbook/U_AddrBookFrame.h"
#include "app/U_frmProgress.h"
#include "link/TCOMPort.h"
#include "platform/ActionList.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/HeadingLabel.h"
#include "platform/MemTableModel.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A menu item bound to an action: it shows the action's caption, hint,
// picture and enabled state, and runs the action when chosen.
QAction* boundItem(QMenu* menu, const QString& name, QAction* action) {
    // The item is parented to the menu, so it is destroyed with the menu and not with the action.
    auto* item = new QAction(menu);
    item->setObjectName(name);
    // Runs once now and again on every change of the action, so the item always mirrors the
    // action's current caption, hint, picture and enabled state.
    const auto follow = [item, action] {
        item->setText(action->text());
        item->setToolTip(action->toolTip());
        item->setIcon(action->icon());
        item->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    // Choosing the item triggers the action itself, so the action's own handler does the work.
    QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
    menu->addAction(item);
    return item;
}

} // namespace

CallBookPage::CallBookPage(ActionList* actions, TAddrBookFrame* leftFrame, SelectPage selectPage,
                           QWidget* parent)
    : QWidget(parent)
    , m_leftFrame(leftFrame)
    , m_selectPage(std::move(selectPage)) {
    setObjectName(u"CallBook"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    LABEL_CALLLIST = HeadingLabel(u" Список вызовов"_s, this);
    LABEL_CALLLIST->setObjectName(u"LABEL_CALLLIST"_s);
    // The actions must exist before the toolbar and the grid are built, because the buttons and
    // the context menu bind to them.
    buildActions(actions);
    buildToolBar();
    buildGrid();
    column->addWidget(LABEL_CALLLIST);
    column->addWidget(ToolBar2);
    column->addWidget(CallGrid, 1);
}

CallBookPage::~CallBookPage() {
    // The actions live in the main window's list but run this page's
    // handlers: they go with the page. The view and its model go before the
    // table they show.
    delete CALL_READ;
    delete CALL_CLEAR;
    delete MI_ADD_TO_BOOK;
    delete CallGrid;
    delete PhoneTableDS;
}

// --- building ---

void CallBookPage::buildActions(ActionList* actions) {
    QStyle* look = style();
    // If the hint is empty the caption doubles as the tooltip. Every action is created disabled
    // and stays so until its update handler enables it.
    const auto action = [actions](const QString& name, const QString& caption, const QString& hint,
                                  const QIcon& icon, ActionList::Handler execute,
                                  ActionList::UpdateHandler update) {
        QAction* a = actions->add(name, caption, std::move(execute), std::move(update));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setIcon(icon);
        a->setProperty("category", u"READMENU"_s);
        a->setEnabled(false);
        return a;
    };
    CALL_READ = action(
        u"CALL_READ"_s, u"Заместить"_s, u"Занрузить список звонков"_s,
        look->standardIcon(QStyle::SP_DialogOpenButton), [this] { CALL_READExecute(); },
        [this](QAction& a) { CALL_READUpdate(a); });
    CALL_CLEAR = action(
        u"CALL_CLEAR"_s, u"Очистить"_s, QString(), look->standardIcon(QStyle::SP_TrashIcon),
        [this] { CALL_CLEARExecute(); }, [this](QAction& a) { CALL_CLEARUpdate(a); });
    MI_ADD_TO_BOOK = action(
        u"MI_ADD_TO_BOOK"_s, u"Добавить в адресную книгу"_s, QString(), QIcon(),
        [this] { MI_ADD_TO_BOOKExecute(); }, [this](QAction& a) { MI_ADD_TO_BOOKUpdate(a); });
}

void CallBookPage::buildToolBar() {
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(u"ToolBar2"_s);
    ToolBar2->setMovable(false);
    ToolBar2->setIconSize(QSize(16, 16));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    cbCallType = new QComboBox(ToolBar2);
    cbCallType->setObjectName(u"cbCallType"_s);
    cbCallType->setFixedWidth(153);
    cbCallType->addItems({u"Входящие"_s, u"Исходящие"_s, u"Пропущенные"_s});
    // Reading is enabled only while CallList::isList accepts the combo's current index, so this
    // starting index decides whether reading is available before the user picks a list.
    cbCallType->setCurrentIndex(CallList::NoList);
    ToolBar2->addWidget(cbCallType);

    auto* gap = new QWidget(ToolBar2);
    gap->setFixedWidth(8);
    ToolBar2->addWidget(gap);

    const auto button = [this](const QString& name, QAction* action) {
        auto* b = new QToolButton(ToolBar2);
        b->setObjectName(name);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        ToolBar2->addWidget(b);
        return b;
    };
    ToolButton7 = button(u"ToolButton7"_s, CALL_READ);
    // Clearing deletes on the handset; it asks first.
    BTN_CALL_CLEAR = button(u"BTN_CALL_CLEAR"_s, CALL_CLEAR);
}

void CallBookPage::buildGrid() {
    // The model shows CallBook. It is parented to the page, but the destructor deletes it
    // explicitly after the grid.
    PhoneTableDS = new MemTableModel(&CallBook, this);
    PhoneTableDS->setObjectName(u"PhoneTableDS"_s);
    // The Flags column is hidden. Adding a call to the book reads Flags from the record rather
    // than from this column.
    PhoneTableDS->setColumns({
        {.name = u"CallGridTableViewPhone"_s, .field = u"Phone"_s, .width = 201, .editable = false},
        {.name = u"CallGridTableViewName"_s, .field = u"Name"_s, .width = 273, .editable = false},
        {.name = u"CallGridTableViewCallTime"_s,
         .field = u"CallTime"_s,
         .width = 201,
         .editable = false},
        {.name = u"CallGridTableViewFlags"_s,
         .field = u"Flags"_s,
         .editable = false,
         .hidden = true},
    });

    CallGrid = new QStackedWidget(this);
    CallGrid->setObjectName(u"CallGrid"_s);
    CallGridTableView = new QTableView(CallGrid);
    CallGridTableView->setObjectName(u"CallGridTableView"_s);
    CallGridTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    CallGridTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CallGridTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CallGridTableView->horizontalHeader()->setStretchLastSection(true);
    // Each row is the font's height plus 6 pixels.
    CallGridTableView->verticalHeader()->setDefaultSectionSize(
        CallGridTableView->fontMetrics().height() + 6);
    PhoneTableDS->attachView(CallGridTableView);
    CallGrid->addWidget(CallGridTableView);

    Callpopup = new QMenu(this);
    Callpopup->setObjectName(u"Callpopup"_s);
    N16 = boundItem(Callpopup, u"N16"_s, MI_ADD_TO_BOOK);
    Callpopup->addSeparator();
    Callpopup->addAction(CALL_CLEAR);
    // The request position arrives in viewport coordinates, so it is mapped from the viewport, not
    // from the table view.
    CallGridTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CallGridTableView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                Callpopup->popup(CallGridTableView->viewport()->mapToGlobal(at));
            });
}

// Handlers call this instead of using Port directly. With no port set they get an error rather
// than a null dereference.
TCOMPort& CallBookPage::port() const {
    if (!Port)
        throw EKelvorError(u"Телефон не подключен"_s);
    return *Port;
}

// --- reading ---

void CallBookPage::CALL_READUpdate(QAction& action) {
    // Needs a port that reports a connection and a call list chosen in the combo.
    action.setEnabled(Port && Port->Connected() && CallList::isList(cbCallType->currentIndex()));
}

void CallBookPage::CALL_READExecute() {
    TCOMPort& channel = port();
    BusyCursor hourglass;
    // The progress window is passed to ReadCallList as its progress sink. The busy cursor lasts
    // until the handler returns.
    TfrmProgress busy(TfrmProgress::OwnedByApplication);
    ReadCallList(channel, Calls, cbCallType->currentIndex(), busy);
}

// --- clearing ---

void CallBookPage::CALL_CLEARUpdate(QAction& action) {
    action.setEnabled(!CallBook.isEmpty());
}

void CallBookPage::CALL_CLEARExecute() {
    // Any answer but Yes returns before the phone is touched.
    if (Dialogs::current().messageBox(
            window(), u"Записи списка вызовов будут удалены из телефона. Продолжить?"_s,
            u"Удаление"_s, Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No) != Dialogs::Yes)
        return;
    // The port is checked only after the user agrees, so a missing phone is reported after the
    // question.
    TCOMPort& channel = port();
    BusyCursor hourglass;
    ClearCallList(channel, Calls);
}

// --- a call into the address book ---

void CallBookPage::MI_ADD_TO_BOOKUpdate(QAction& action) {
    action.setEnabled(CallGridTableView->currentIndex().isValid() &&
                      !m_leftFrame->PhoneBook.isEmpty());
}

void CallBookPage::MI_ADD_TO_BOOKExecute() {
    // The focused call only, also when several are selected.
    const QModelIndex focused = CallGridTableView->currentIndex();
    // If nothing is focused or the row maps to no record, the check below returns without changing
    // anything.
    const MemRecord call = CallBook.record(PhoneTableDS->bookmarkAt(focused.row()));
    if (!focused.isValid() || !call.isValid())
        return;
    const QString number = call.asText(CallList::Phone);
    // The call's Flags value is copied unchanged into the new entry's Flags.
    const int type = call.asInteger(CallList::Flags);

    // Numbered and marked by the panel as any new record; the user types the
    // name and posts or cancels it there.
    TAddrBookFrame& left = *m_leftFrame;
    MemTable& book = left.PhoneBook;
    // The appended record stays pending, unposted, until the user finishes it on the address book
    // page.
    book.append();
    book.setText(AddressBook::Phone, number);
    book.setInteger(AddressBook::Flags, type);

    // The page is switched first, so that currentView() returns the address book's visible view.
    m_selectPage(u"AddressBook"_s);
    QAbstractItemView* view = left.currentView();
    view->setFocus();
    // The table row is mapped to the view's row. If the record is not shown or the name column is
    // absent, the record stays pending but no cell is opened for editing.
    const int row = left.PhoneTableDS->viewRow(book.row());
    const int nameColumn = left.PhoneTableDS->columnOf(u"TableViewName");
    if (row >= 0 && nameColumn >= 0) {
        const QModelIndex name = left.PhoneTableDS->index(row, nameColumn);
        view->setCurrentIndex(name);
        view->edit(name);
    }
}
