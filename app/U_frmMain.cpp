/*
 * Builds and runs the program's main window: the constructor lays out the menu, side bar, stacked
 * work pages and status bar, then runs FormCreate. FormCreate reads the settings store, creates
 * the port and lends it as a raw pointer to both address-book frames and every page, and loads the
 * kept snapshots. The first real show replays the stored card modes, and closing asks about
 * unwritten changes and shows a progress box. The destructor runs FormDestroy, which writes
 * settings, snapshots and grid layouts and releases the port last. Nearly every handler runs
 * inside runGuarded, so a throwing step does not escape the event loop.
 */
#include "app/U_frmMain.h"

#include "addressbook/CopyRecords.h"
#include "addressbook/LookupPanel.h"
#include "addressbook/U_AddrBookFrame.h"
#include "app/GridLayout.h"
#include "app/IniFileReader.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "app/Snapshot.h"
#include "app/U_frmAbout.h"
#include "app/U_frmProgress.h"
#include "app/U_frmSettings.h"
#include "calls/CallBookPage.h"
#include "link/TCOMPort.h"
#include "messages/MessageBookPage.h"
#include "messages/MessageTreePage.h"
#include "phoneinfo/PhoneInfoPage.h"
#include "platform/ActionList.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/EdgeSplitter.h"
#include "platform/HandlerGuard.h"
#include "platform/HeadingLabel.h"
#include "platform/PanelStatusBar.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Sits outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
// The constructor calls it before any ':/main/' picture is loaded.
static void initMainResources() {
    Q_INIT_RESOURCE(main);
}

namespace {

// The index of a selector with nothing chosen; itemIndex accepts it, so a stored -1 is restored as
// "no choice". DefaultBaud is kept when "Baud" is missing or not positive.
constexpr int NoItem = -1;
constexpr int DefaultBaud = 115200;

// A program file: the data folder's copy, otherwise the bundled one.
QString programFile(const QString& name) {
    // With no GlobalSettings object, the name is simply appended to the data folder.
    return GlobalSettings ? GlobalSettings->ProgramFile(name)
                          : TGlobalSettings::DataFolder() + name;
}

// Runs `read` and swallows a failed read of the store: the target keeps its default.
template <typename Read> void guarded(Read read) {
    // Only ERegistryError is swallowed; any other exception still leaves the call.
    try {
        read();
    } catch (const ERegistryError&) {
    }
}

// An index for a selector with `count` items, or a failed read when it is none.
int itemIndex(const SettingsStore& store, const QString& name, int count) {
    // Accepts -1 up to count-1. For example, with count 3 the values -1, 0, 1 and 2 pass, while 3
    // or -2 throw, and guarded then leaves the selector unchanged.
    const int index = store.readInteger(name);
    if (index < NoItem || index >= count)
        throw ERegistryError(u"Неверное значение '%1'"_s.arg(name));
    return index;
}

// A record number for a panel's MaxNo; a negative one counts as a failed read.
int recordNumber(const SettingsStore& store, const QString& name) {
    // Zero passes; only negative values are rejected.
    const int value = store.readInteger(name);
    if (value < 0)
        throw ERegistryError(u"Неверное значение '%1'"_s.arg(name));
    return value;
}

// The grids whose layouts are kept: the call list's and the left panel's table view.
QTableView* callGridView(const QWidget* window) {
    // findChild searches all descendants by objectName and returns null when nothing matches.
    // Restoring is then skipped, and storing clears the key.
    return window->findChild<QTableView*>(u"CallGridTableView"_s);
}
QTableView* phoneGridView(const TAddrBookFrame* frame) {
    return frame->findChild<QTableView*>(u"TableView"_s);
}

// Pictures come from the ':/main/' resource, which initMainResources registers.
QIcon picture(const QString& name) {
    return QIcon(u":/main/"_s + name + u".png"_s);
}

// A kept table in the folder "Last".
QString snapshotPath(const QString& name) {
    // No separator is added after DataFolder(), so "ab.bin" becomes DataFolder() followed by
    // "Last/ab.bin".
    return TGlobalSettings::DataFolder() + u"Last/"_s + name;
}

// Copying needs the source's table view shown and rows selected in it, and a
// target with a source chosen.
bool canCopy(const TAddrBookFrame* from, const TAddrBookFrame* to) {
    // A source showing cards, a source with no selected rows, or a target with no source chosen
    // disables the copy actions.
    return !from->showsCards() && !from->selectedTableRows().isEmpty() &&
           to->source() != TAddrBookFrame::NoSource;
}

void copyRows(TAddrBookFrame* from, TAddrBookFrame* to) {
    // Rows are read from the source's PhoneBook and written into the target's Book. Afterwards the
    // target view's selection is cleared.
    CopyRecords(from->PhoneBook, from->selectedTableRows(), to->Book);
    to->currentView()->clearSelection();
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent) {
    // Must run before picture() below, or every icon comes out empty.
    initMainResources();
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"Менеджер адресной книги  Tavi Kelvor"_s);
    setWindowIcon(picture(u"window"_s));
    QFont face(u"MS Sans Serif"_s);
    face.setPointSize(8);
    setFont(face);
    move(125, 167);
    resize(917, 650);

    // Loads sidebar0 to sidebar4. buildSideBar uses indices 1 to 4, and QList::value gives an
    // empty icon for an index out of range.
    for (int i = 0; i <= 4; ++i)
        SideBarImages << picture(u"sidebar%1"_s.arg(i));

    // Created before buildMenu, which adds actions to it.
    Actions = new ActionList(this);
    Actions->setObjectName(u"Actions"_s);
    buildMenu();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Needs SideBarImages filled first, and must create SideBar before Splitter1, which is given
    // SideBar to resize.
    buildSideBar();
    WorkPages = new QStackedWidget(central);
    WorkPages->setObjectName(u"WorkPages"_s);
    Splitter1 = new EdgeSplitter(SideBar, EdgeSplitter::Left, central);
    Splitter1->setObjectName(u"Splitter1"_s);
    row->addWidget(SideBar);
    row->addWidget(Splitter1);
    row->addWidget(WorkPages, 1);
    setCentralWidget(central);
    // Order matters: the address-book page creates LeftFrame, the lookup panel needs
    // LeftFrame->Book, and the call, message and info pages need the lookup panel or LeftFrame.
    // LookupAccepted is passed by reference and stays shared with the panel.
    buildAddressBookPage();
    LookupPanel = new ::LookupPanel(LeftFrame->Book, LookupAccepted, this);
    buildCallBookPage();
    buildMessageBookPage();
    buildSettingsPage();
    // Page changes are guarded like the menu items.
    connect(WorkPages, &QStackedWidget::currentChanged, this,
            [this] { runGuarded(this, [this] { WorkPagesPageChanged(); }); });

    StatusBar = new PanelStatusBar(this);
    StatusBar->setObjectName(u"StatusBar"_s);
    StatusBar->setFixedHeight(19);
    // Panel 0 carries the connection text that StatusBarDrawPanel paints; the handler ignores
    // panel 1.
    StatusBar->addPanel(200, true);
    StatusBar->addPanel(1280);
    StatusBar->setDrawHandler([this](QPainter& canvas, int panel, const QRect& rect) {
        StatusBarDrawPanel(canvas, panel, rect);
    });
    setStatusBar(StatusBar);

    // Runs last because it writes Port into the frames and pages and may open the settings dialog,
    // which repaints StatusBar.
    runGuarded(this, [this] { FormCreate(); });
}

TfrmMain::~TfrmMain() {
    // The body runs before QMainWindow deletes the child widgets, so FormDestroy can still read
    // the frames, pages and selectors.
    runGuarded(this, [this] { FormDestroy(); });
}

void TfrmMain::buildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(u"MainMenu1"_s);
    // Menu items that are no actions of the list still run through the guard.
    const auto item = [this](QMenu* menu, const QString& name, const QString& text,
                             void (TfrmMain::*click)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this,
                [this, click] { runGuarded(this, [this, click] { (this->*click)(); }); });
        return action;
    };

    QMenu* file = MainMenu1->addMenu(u"&Файл"_s);
    file->setObjectName(u"MI_FILE"_s);
    MI_FILE_EXIT = Actions->add(u"MI_FILE_EXIT"_s, u"Вы&ход"_s, [this] { MI_FILE_EXITExecute(); });
    file->addAction(MI_FILE_EXIT);

    QMenu* view = MainMenu1->addMenu(u"Вид"_s);
    view->setObjectName(u"MI_VIEW"_s);
    N13 = item(view, u"N13"_s, u"Адресная книга"_s, &TfrmMain::N13Click);
    N10 = item(view, u"N10"_s, u"Список вызовов"_s, &TfrmMain::N10Click);
    N15 = item(view, u"N15"_s, u"Информация о телефоне"_s, &TfrmMain::N15Click);
    N14 = item(view, u"N14"_s, u"Сообщения"_s, &TfrmMain::N14Click);

    QMenu* options = MainMenu1->addMenu(u"Настройки"_s);
    options->setObjectName(u"MI_OPTIONS"_s);
    MI_OPTIONS_SETTINGS = Actions->add(u"MI_OPTIONS_SETTINGS"_s, u"&Основные"_s,
                                       [this] { MI_OPTIONS_SETTINGSExecute(); });
    options->addAction(MI_OPTIONS_SETTINGS);
    MI_REFRESH_CONNECT = item(options, u"MI_REFRESH_CONNECT"_s, u"Обновить соединение"_s,
                              &TfrmMain::MI_REFRESH_CONNECTClick);
    MI_LANGUAGE = options->addMenu(u"Язык"_s);
    MI_LANGUAGE->setObjectName(u"MI_LANGUAGE"_s);

    QMenu* help = MainMenu1->addMenu(u"Справка"_s);
    help->setObjectName(u"MI_HELP"_s);
    N9 = item(help, u"N9"_s, u"Содержание"_s, &TfrmMain::N9Click);
    N11 = item(help, u"N11"_s, u"О программе"_s, &TfrmMain::N11Click);

    // Icon-only actions shown on the copy buttons. They start disabled, and their update callbacks
    // then enable them from canCopy.
    acLeftToRight = Actions->add(
        u"acLeftToRight"_s, QString(), [this] { acLeftToRightExecute(); },
        [this](QAction& a) { acLeftToRightUpdate(a); });
    acLeftToRight->setIcon(picture(u"lefttoright"_s));
    acLeftToRight->setEnabled(false);
    acRighToLeft = Actions->add(
        u"acRighToLeft"_s, QString(), [this] { acRighToLeftExecute(); },
        [this](QAction& a) { acRighToLeftUpdate(a); });
    acRighToLeft->setIcon(picture(u"righttoleft"_s));
    acRighToLeft->setEnabled(false);
}

void TfrmMain::buildSideBar() {
    SideBar = new QToolBox;
    SideBar->setObjectName(u"SideBar"_s);
    SideBar->setFixedWidth(112);
    SideBarGroup = new QListWidget(SideBar);
    SideBarGroup->setObjectName(u"SideBarGroup"_s);
    SideBarGroup->setViewMode(QListView::IconMode);
    SideBarGroup->setFlow(QListView::TopToBottom);
    SideBarGroup->setWrapping(false);
    SideBarGroup->setMovement(QListView::Static);
    SideBarGroup->setIconSize(QSize(51, 37));
    SideBarGroup->setSpacing(6);
    SideBarGroup->setSelectionMode(QAbstractItemView::NoSelection);
    SideBarGroup->setFocusPolicy(Qt::NoFocus);
    SideBarGroup->setFrameShape(QFrame::NoFrame);
    // The picture field indexes SideBarImages. The page field is the objectName that selectPage
    // looks up, so "Телефон" opens the page named "Settings".
    const struct {
        const char16_t* caption;
        const char16_t* page;
        int picture;
    } items[] = {{u"Адресная книга", u"AddressBook", 1},
                 {u"Список вызовов", u"CallBook", 2},
                 {u"Телефон", u"Settings", 4},
                 {u"Сообщения", u"MessageBook", 3}};
    for (const auto& entry : items) {
        auto* sideItem = new QListWidgetItem(SideBarImages.value(entry.picture),
                                             QString::fromUtf16(entry.caption), SideBarGroup);
        // SideBarItemClick reads this name back to choose the page.
        sideItem->setData(Qt::UserRole, QString::fromUtf16(entry.page));
        sideItem->setSizeHint(QSize(100, 64));
        sideItem->setTextAlignment(Qt::AlignHCenter);
    }
    SideBar->addItem(SideBarGroup, u"Управление"_s);
    connect(SideBarGroup, &QListWidget::itemClicked, this, [this](QListWidgetItem* clicked) {
        runGuarded(this, [this, clicked] { SideBarItemClick(clicked); });
    });
}

// Fills `label` with the page heading and returns a page whose layout is a QVBoxLayout.
// buildAddressBookPage's cast depends on that layout type.
QWidget* TfrmMain::addPage(const QString& name, const QString& heading, QLabel*& label,
                           const QString& labelName) {
    auto* page = new QWidget(WorkPages);
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    label = HeadingLabel(heading, page);
    label->setObjectName(labelName);
    column->addWidget(label);
    WorkPages->addWidget(page);
    return page;
}

void TfrmMain::buildAddressBookPage() {
    QWidget* page =
        addPage(u"AddressBook"_s, u" Адресная книга"_s, LABEL_ADDRESSBOOK, u"LABEL_ADDRESSBOOK"_s);
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    auto* bevel = new QFrame(page);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(1);
    column->addWidget(bevel);

    auto* panels = new QWidget(page);
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    LeftFrame = new TAddrBookFrame(panels);
    LeftFrame->setObjectName(u"LeftFrame"_s);
    RightPanel = new QWidget(panels);
    RightPanel->setObjectName(u"RightPanel"_s);
    RightPanel->setFixedWidth(412);
    PanelSplitter = new EdgeSplitter(RightPanel, EdgeSplitter::Right, panels);
    PanelSplitter->setObjectName(u"PanelSplitter"_s);
    row->addWidget(LeftFrame, 1);
    row->addWidget(PanelSplitter);
    row->addWidget(RightPanel);
    column->addWidget(panels, 1);

    auto* right = new QHBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* strip = new QWidget(RightPanel);
    strip->setObjectName(u"CopyStrip"_s);
    strip->setFixedWidth(23);
    auto* buttons = new QVBoxLayout(strip);
    buttons->setContentsMargins(0, 40, 0, 0);
    buttons->setSpacing(4);
    // setDefaultAction makes each button follow its action's icon and enabled state, so the update
    // callbacks also grey out the buttons.
    const auto copyButton = [strip, buttons](QAction* action, const QString& name) {
        auto* button = new QToolButton(strip);
        button->setObjectName(name);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFixedSize(23, 22);
        buttons->addWidget(button);
        return button;
    };
    BTN_LEFT_TO_RIGHT = copyButton(acLeftToRight, u"BTN_LEFT_TO_RIGHT"_s);
    BTN_RIGHT_TO_LEFT = copyButton(acRighToLeft, u"BTN_RIGHT_TO_LEFT"_s);
    buttons->addStretch(1);
    RightFrame = new TAddrBookFrame(RightPanel);
    RightFrame->setObjectName(u"RightFrame"_s);
    LeftFrame->setColumnWidths(80, 168, 129);
    RightFrame->setColumnWidths(83, 170, 131);
    right->addWidget(strip);
    right->addWidget(RightFrame, 1);
}

void TfrmMain::buildCallBookPage() {
    CallPage = new CallBookPage(
        Actions, LeftFrame, [this](const QString& name) { selectPage(name); }, WorkPages);
    WorkPages->addWidget(CallPage);
    // Borrowed so that readSettings and writeSettings can keep the call-list choice.
    cbCallType = CallPage->cbCallType;
}

void TfrmMain::buildMessageBookPage() {
    MessageBook = new MessageBookPage(
        Actions, &LeftFrame->PhoneBook, LookupPanel,
        [this](const QString& name) { selectPage(name); }, WorkPages);
    WorkPages->addWidget(MessageBook);
}

void TfrmMain::buildSettingsPage() {
    InfoPage = new PhoneInfoPage(Actions, LookupPanel, WorkPages);
    WorkPages->addWidget(InfoPage);
}

void TfrmMain::selectPage(const QString& name) {
    // Only the pages themselves match. A widget with the same name nested inside a page is not
    // found.
    if (auto* page = WorkPages->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        WorkPages->setCurrentWidget(page);
}

void TfrmMain::FormCreate() {
    ForceFolders(TGlobalSettings::DataFolder() + u"Filters"_s);
    OperatorsIni = std::make_unique<IniFileReader>(programFile(u"operators.ini"_s));
    // Runs after the pages exist, because it sets the frames' pbSelect and cbCallType indices;
    // selectors with fewer items reject larger stored indices.
    const StoredLine line = readSettings();
    fillLanguageMenu();
    selectPage(u"AddressBook"_s);

    // No stored port: open the first one and let the user choose in the
    // settings dialog, before the window is shown.
    if (line.port.isEmpty() || line.port == u"-1"_s) {
        Port = std::make_unique<TCOMPort>(TfrmSettings::FirstPort(), line.baud);
        MI_OPTIONS_SETTINGS->trigger();
    } else {
        Port = std::make_unique<TCOMPort>(line.port, line.baud);
    }
    // Raw, non-owning pointers. FormDestroy resets Port only after every other step, so these stay
    // valid while the other steps run.
    LeftFrame->Port = Port.get();
    RightFrame->Port = Port.get();
    CallPage->Port = Port.get();
    MessageBook->Port = Port.get();
    InfoPage->Port = Port.get();
    InfoPage->OperatorsIni = OperatorsIni.get();

    // Folder nodes come first, then the table is opened, then msg.bin is loaded into it, and only
    // then is the list shown.
    MessageBook->MessageTree->AddFolderNodes();
    // The kept messages are loaded after the address books, once the message
    // list exists.
    loadBookSnapshots();
    MessageBook->MessageTable.open();
    loadMessageSnapshot();
    MessageBook->ShowList();
    showTwoPanels();
    restoreGridLayouts();
}

TfrmMain::StoredLine TfrmMain::readSettings() {
    SettingsStore store;
    StoredLine line{QString(), DefaultBaud};
    // This read is not guarded. A failed read leaves FormCreate through the constructor's guard
    // before Port is created, which is the case writeSettings checks for.
    line.port = store.readString(u"PORT"_s);
    guarded([&] {
        // A zero or negative baud is thrown as a failed read, so line.baud keeps 115200.
        const int baud = store.readInteger(u"Baud"_s);
        if (baud <= 0)
            throw ERegistryError(u"Неверное значение 'Baud'"_s);
        line.baud = baud;
    });
    guarded([&] {
        LeftFrame->pbSelect->setCurrentIndex(
            itemIndex(store, u"LeftAddressBook"_s, LeftFrame->pbSelect->count()));
    });
    guarded([&] {
        RightFrame->pbSelect->setCurrentIndex(
            itemIndex(store, u"RightAddressBook"_s, RightFrame->pbSelect->count()));
    });
    // Card modes are only remembered here; FormShow applies them once the window is first shown.
    guarded([&] { LeftCardMode = store.readBool(u"LeftCardMode"_s); });
    guarded([&] { RightCardMode = store.readBool(u"RightCardMode"_s); });
    guarded([&] {
        cbCallType->setCurrentIndex(itemIndex(store, u"LastcallMode"_s, cbCallType->count()));
    });
    guarded([&] { SaveLastBook = store.readBool(u"SaveLastBook"_s); });
    guarded([&] { SaveLastMessages = store.readBool(u"SaveLastMessages"_s); });
    guarded([&] { UseTwoPanels = store.readBool(u"UseTwoPanels"_s); });
    // One guard for both: without a left number the right one is not read.
    guarded([&] {
        LeftFrame->MaxNo = recordNumber(store, u"LeftMaxNo"_s);
        RightFrame->MaxNo = recordNumber(store, u"RightMaxNo"_s);
    });
    return line;
}

void TfrmMain::fillLanguageMenu() {
    if (!GlobalSettings)
        return;
    // Each language gets a checkable action whose data holds its index i; only the current
    // language starts checked.
    for (int i = 0; i < GlobalSettings->LanguageCount(); ++i) {
        TLanguage* language = GlobalSettings->LanguageAt(i);
        auto* item = new QAction(language->Name, MI_LANGUAGE);
        item->setData(i);
        item->setCheckable(true);
        item->setChecked(language == GlobalSettings->CurrentLanguage);
        // LanguageIcons grows only for languages whose flag loads. Its positions therefore follow
        // the flagged languages, not i.
        const QPixmap flag(FlagResource(language->ID));
        if (!flag.isNull()) {
            LanguageIcons << QIcon(flag);
            item->setIcon(LanguageIcons.constLast());
        }
        connect(item, &QAction::triggered, this,
                [this, item] { runGuarded(this, [this, item] { LanguageItemClick(item); }); });
        MI_LANGUAGE->addAction(item);
    }
}

void TfrmMain::LanguageItemClick(QAction* item) {
    // The choice lasts for this run: nothing is stored and no text changes.
    for (QAction* other : MI_LANGUAGE->actions())
        other->setChecked(other == item);
}

void TfrmMain::showTwoPanels() {
    // Hiding RightPanel also hides RightFrame and the copy buttons; the splitter goes with it.
    RightPanel->setVisible(UseTwoPanels);
    PanelSplitter->setVisible(UseTwoPanels);
}

void TfrmMain::loadBookSnapshots() {
    if (!SaveLastBook)
        return;
    // The left book is kept in ab.bin and the right one in ab1.bin.
    for (const auto& [frame, name] :
         {std::pair{LeftFrame, u"ab.bin"_s}, {RightFrame, u"ab1.bin"_s}}) {
        const SnapshotLoad loaded = LoadSnapshot(frame->PhoneBook, snapshotPath(name));
        // Only a damaged file is reported; other results, such as a missing file, pass silently.
        if (loaded.result == SnapshotLoad::Damaged)
            showErrorBox(this, loaded.message);
    }
}

void TfrmMain::saveBookSnapshots() {
    if (!SaveLastBook)
        return;
    // One book that cannot be written does not keep the other from being kept.
    runGuarded(this, [this] { LeftFrame->PhoneBook.save(snapshotPath(u"ab.bin"_s)); });
    runGuarded(this, [this] { RightFrame->PhoneBook.save(snapshotPath(u"ab1.bin"_s)); });
}

void TfrmMain::loadMessageSnapshot() {
    if (!SaveLastMessages)
        return;
    const SnapshotLoad loaded = LoadSnapshot(MessageBook->MessageTable, snapshotPath(u"msg.bin"_s));
    if (loaded.result == SnapshotLoad::Damaged)
        showErrorBox(this, loaded.message);
}

void TfrmMain::saveMessageSnapshot() {
    // Also an empty list: deleted messages must not come back at the next start.
    if (SaveLastMessages)
        MessageBook->MessageTable.save(snapshotPath(u"msg.bin"_s));
}

void TfrmMain::restoreGridLayouts() {
    // Only the left frame's grid is kept for phone books; both grids use their own settings key.
    if (QTableView* view = callGridView(this))
        RestoreGridLayout(SettingsStore(u"CallGrid"_s), *view);
    if (QTableView* view = phoneGridView(LeftFrame))
        RestoreGridLayout(SettingsStore(u"PhoneGrid"_s), *view);
}

void TfrmMain::storeGridLayouts() {
    const auto store = [](const QString& key, QTableView* view) {
        SettingsStore grid(key);
        // A grid that is not found clears its key, so an outdated layout is not restored at the
        // next start.
        if (view)
            StoreGridLayout(grid, *view);
        else
            grid.clear();
        grid.flush();
    };
    store(u"CallGrid"_s, callGridView(this));
    store(u"PhoneGrid"_s, phoneGridView(LeftFrame));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs only on the first show caused by the program. Shows sent by the window system, such as
    // restoring from minimized, are ignored.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        runGuarded(this, [this] { FormShow(); });
    }
}

void TfrmMain::FormShow() {
    // Clicking toggles the view-mode button. writeSettings later stores that button's checked
    // state as the card mode.
    if (LeftCardMode)
        LeftFrame->BTN_VIEWMODE->click();
    if (RightCardMode)
        RightFrame->BTN_VIEWMODE->click();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    bool stay = false;
    // If mayClose throws, stay remains false and the window closes anyway.
    runGuarded(this, [&] { stay = !mayClose(); });
    if (stay) {
        event->ignore();
        return;
    }
    runGuarded(this, [this] { FormClose(); });
    event->accept();
    // Emitted only after the close is accepted.
    Q_EMIT closed();
}

bool TfrmMain::mayClose() {
    // With the books kept, the snapshots keep the marks too.
    if (SaveLastBook ||
        (!LeftFrame->Book.hasUnwrittenChanges() && !RightFrame->Book.hasUnwrittenChanges()))
        return true;
    return Dialogs::current().messageBox(
               this, u"Изменения в адресной книге не сохранены и будут потеряны. Выйти?"_s,
               u"Завершение"_s, Dialogs::Icon::Question,
               Dialogs::Yes | Dialogs::No) == Dialogs::Yes;
}

void TfrmMain::FormClose() {
    // Lives until the program frees the application's windows at exit.
    auto* busy = new TfrmProgress(TfrmProgress::OwnedByApplication);
    busy->SetMessage(u"Завершение приложения"_s);
    busy->show();
}

void TfrmMain::FormDestroy() {
    // Each step on its own: a settings file that cannot be written (it
    // belongs to root after a run with sudo, the disk is full) is reported and
    // must not cost the user the address books, nor the port its closing.
    runGuarded(this, [this] { writeSettings(); });
    runGuarded(this, [] { ForceFolders(TGlobalSettings::DataFolder() + u"Last"_s); });
    runGuarded(this, [this] { saveBookSnapshots(); });
    runGuarded(this, [this] { MessageBook->PostComposedMessage(); });
    runGuarded(this, [this] { saveMessageSnapshot(); });
    runGuarded(this, [this] { storeGridLayouts(); });
    runGuarded(this, [this] { OperatorsIni.reset(); });
    runGuarded(this, [this] { Port.reset(); });
}

void TfrmMain::writeSettings() {
    SettingsStore store;
    // Without a channel (a start that failed early) the stored line stays.
    if (Port) {
        store.writeString(u"PORT"_s, Port->PortName());
        store.writeInteger(u"Baud"_s, Port->Baud());
    }
    // An index of -1 with nothing chosen is written as is; itemIndex accepts it back.
    store.writeInteger(u"LeftAddressBook"_s, LeftFrame->pbSelect->currentIndex());
    store.writeInteger(u"RightAddressBook"_s, RightFrame->pbSelect->currentIndex());
    store.writeInteger(u"LastcallMode"_s, cbCallType->currentIndex());
    store.writeBool(u"LeftCardMode"_s, LeftFrame->BTN_VIEWMODE->isChecked());
    store.writeInteger(u"LeftMaxNo"_s, LeftFrame->MaxNo);
    store.writeInteger(u"RightMaxNo"_s, RightFrame->MaxNo);
    store.writeBool(u"RightCardMode"_s, RightFrame->BTN_VIEWMODE->isChecked());
    store.writeBool(u"SaveLastBook"_s, SaveLastBook);
    store.writeBool(u"SaveLastMessages"_s, SaveLastMessages);
    store.writeBool(u"UseTwoPanels"_s, UseTwoPanels);
    store.flush();
}

void TfrmMain::acLeftToRightUpdate(QAction& action) {
    // Called by the action list to re-evaluate the button state.
    action.setEnabled(canCopy(LeftFrame, RightFrame));
}

void TfrmMain::acLeftToRightExecute() {
    copyRows(LeftFrame, RightFrame);
}

void TfrmMain::acRighToLeftUpdate(QAction& action) {
    action.setEnabled(canCopy(RightFrame, LeftFrame));
}

void TfrmMain::acRighToLeftExecute() {
    copyRows(RightFrame, LeftFrame);
}

void TfrmMain::StatusBarDrawPanel(QPainter& canvas, int panel, const QRect&) {
    // Only panel 0 is painted here.
    if (panel != 0)
        return;
    // The text is kept in m_shownConnection, which shownConnectionText returns.
    const bool answering = Port && Port->Opened() && Port->Connected();
    m_shownConnection = answering ? u"Подключен"_s : u"Отключен"_s;
    // At (3, 3) of the bar; the canvas is clipped to the panel.
    canvas.drawText(QRect(3, 3, StatusBar->width(), StatusBar->height()),
                    Qt::AlignLeft | Qt::AlignTop, m_shownConnection);
}

void TfrmMain::SideBarItemClick(QListWidgetItem* item) {
    selectPage(item->data(Qt::UserRole).toString());
}

void TfrmMain::WorkPagesPageChanged() {
    // Switching to the information page refreshes it once through its timer handler. The settings
    // dialog also calls this through finish.
    if (WorkPages->currentWidget() && WorkPages->currentWidget()->objectName() == u"Settings"_s)
        InfoPage->PhoneInfoTimerTimer();
}

void TfrmMain::MI_REFRESH_CONNECTClick() {
    // The busy cursor lasts until the method returns. The channel is closed and reopened, then
    // panel 0 is repainted with the new state.
    BusyCursor hourglass;
    Port->ClosePort();
    Port->OpenPort();
    StatusBar->repaint();
}

void TfrmMain::MI_FILE_EXITExecute() {
    close();
}

void TfrmMain::MI_OPTIONS_SETTINGSExecute() {
    TfrmSettings dialog(this);
    // Runs both on a normal return and before an exception is rethrown, so the status bar and the
    // info page always reflect what the dialog did.
    const auto finish = [this] {
        StatusBar->repaint();
        WorkPagesPageChanged();
    };
    try {
        dialog.cbSaveLastBook->setChecked(SaveLastBook);
        dialog.cbSaveMessages->setChecked(SaveLastMessages);
        dialog.cbTwoPanels->setChecked(UseTwoPanels);
        dialog.ListPorts(Port.get());
        StatusBar->repaint();
        // Only an accepted dialog copies the three flags and updates the panel visibility;
        // cancelling keeps the old values.
        if (dialog.exec() == QDialog::Accepted) {
            SaveLastBook = dialog.cbSaveLastBook->isChecked();
            SaveLastMessages = dialog.cbSaveMessages->isChecked();
            UseTwoPanels = dialog.cbTwoPanels->isChecked();
            showTwoPanels();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TfrmMain::N13Click() {
    selectPage(u"AddressBook"_s);
}

void TfrmMain::N10Click() {
    selectPage(u"CallBook"_s);
}

void TfrmMain::N15Click() {
    selectPage(u"Settings"_s);
}

void TfrmMain::N14Click() {
    selectPage(u"MessageBook"_s);
}

void TfrmMain::N9Click() {
    OpenHelp(this);
}

void TfrmMain::N11Click() {
    // Modal; the box is destroyed when exec returns.
    TfrmAbout box(this);
    box.exec();
}
