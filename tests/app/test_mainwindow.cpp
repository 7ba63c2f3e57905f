/*
 * Tests the main window as a whole, built through ProgramUnderTest from a settings store, and
 * checks four things: its fixed widget layout, menus and side bar; how each stored value is read
 * on start and falls back to a default on its own; what exit writes back to the store and the data
 * folders; and the behaviour of the language menu, page switching, closing and port choice. init
 * gives every test a fresh program whose store holds a non-default value for each key, and cleanup
 * stops that program before freeing it. The anonymous helpers turn the window's live state into a
 * QVariantMap, so a whole start can be compared in one QCOMPARE against fullStartState with a few
 * keys overridden.
 */
#include "addressbook/U_AddrBookFrame.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"
#include "app/U_frmSettings.h"
#include "link/TCOMPort.h"
#include "messages/MessageBookPage.h"
#include "messages/MessageTreePage.h"
#include "phoneinfo/PhoneInfoPage.h"
#include "platform/EdgeSplitter.h"
#include "platform/PanelStatusBar.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ProgramUnderTest.h"
#include "tests/support/ReadOnlyPath.h"
#include "tests/support/SimulatedHandset.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A complete store whose every value differs from its default.
QMap<QString, QByteArray> fullStore(const TestProfile& profile) {
    // PORT names a path under the test profile root that does not exist, so no real device is
    // touched. storedPortThatDoesNotExist relies on this path. encodeName gives the bytes in the
    // local file-name encoding, the form a file stores.
    return {{u"PORT"_s, QFile::encodeName(profile.root() + u"/no-such-port"_s)},
            {u"Baud"_s, "9600"},
            {u"LeftAddressBook"_s, "1"},
            {u"RightAddressBook"_s, "2"},
            {u"LeftCardMode"_s, "1"},
            {u"LastcallMode"_s, "2"},
            {u"SaveLastBook"_s, "1"},
            {u"SaveLastMessages"_s, "1"},
            {u"UseTwoPanels"_s, "0"},
            {u"LeftMaxNo"_s, "5"},
            {u"RightMaxNo"_s, "7"},
            {u"RightCardMode"_s, "1"}};
}

// What the window took from the store.
QVariantMap startState(const TfrmMain& window) {
    // Uses the same keys as fullStore, so a row of eachValueFallsBackAlone can name the one key it
    // expects to change. RightPanelShown is extra: it checks the visible effect of UseTwoPanels,
    // not just the flag.
    return {{u"Baud"_s, window.Port->Baud()},
            {u"LeftAddressBook"_s, window.LeftFrame->pbSelect->currentIndex()},
            {u"RightAddressBook"_s, window.RightFrame->pbSelect->currentIndex()},
            {u"LeftCardMode"_s, window.LeftFrame->BTN_VIEWMODE->isChecked()},
            {u"RightCardMode"_s, window.RightFrame->BTN_VIEWMODE->isChecked()},
            {u"LastcallMode"_s, window.cbCallType->currentIndex()},
            {u"SaveLastBook"_s, window.SaveLastBook},
            {u"SaveLastMessages"_s, window.SaveLastMessages},
            {u"UseTwoPanels"_s, window.UseTwoPanels},
            {u"RightPanelShown"_s, !window.RightPanel->isHidden()},
            {u"LeftMaxNo"_s, window.LeftFrame->MaxNo},
            {u"RightMaxNo"_s, window.RightFrame->MaxNo}};
}

// The start state expected when every value of fullStore is read. For example, "1" in the card
// modes becomes true, Baud "9600" becomes 9600, and UseTwoPanels "0" also hides the right panel.
QVariantMap fullStartState() {
    return {{u"Baud"_s, 9600},          {u"LeftAddressBook"_s, 1},
            {u"RightAddressBook"_s, 2}, {u"LeftCardMode"_s, true},
            {u"RightCardMode"_s, true}, {u"LastcallMode"_s, 2},
            {u"SaveLastBook"_s, true},  {u"SaveLastMessages"_s, true},
            {u"UseTwoPanels"_s, false}, {u"RightPanelShown"_s, false},
            {u"LeftMaxNo"_s, 5},        {u"RightMaxNo"_s, 7}};
}

} // namespace

// Every slot runs against a fresh ProgramUnderTest made in init and freed in cleanup, so no
// window, store or dialog record passes from one test to the next.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void structure();
    void menuItems_data();
    void menuItems();
    void sideBarItems();
    void firstRunShowsTheSettingsDialogBeforeTheWindow_data();
    void firstRunShowsTheSettingsDialogBeforeTheWindow();
    void storedPortThatDoesNotExist();
    void eachValueFallsBackAlone_data();
    void eachValueFallsBackAlone();
    void exitWritesEveryValue();
    void exitWithoutStoreWritesDefaults();
    void damagedStoreFallsBackAndIsRewritten();
    void languageMenu();
    void pageSwitching_data();
    void pageSwitching();
    void closingShowsTheBusyWindow();
    void firstPortIsASerialDeviceNeverTheSimulatorsLink();
    void exitStepsRunEachOnTheirOwn_data();
    void exitStepsRunEachOnTheirOwn();

private:
    // Cancels the settings dialog of a first run.
    static void cancelSettings(QWidget* modal);

    // Holds the store map, the test profile, the dialog hooks and the window under test for one
    // slot.
    std::unique_ptr<ProgramUnderTest> m_program;
};

void TestMainWindow::init() {
    // A new program per test gets a new profile, so store files and data folders start empty.
    m_program = std::make_unique<ProgramUnderTest>();
    // The store is filled before build or start, so the window reads these values when it is made.
    // Tests that need another store overwrite it first.
    m_program->store = fullStore(m_program->profile);
    // An empty candidate list means no serial device is offered. With no store, nothing is chosen
    // as PORT, and exitWithoutStoreWritesDefaults expects exactly that.
    TfrmSettings::SetPortCandidates(QStringList());
}

void TestMainWindow::cleanup() {
    // The program is stopped while it still exists, and only then freed. std::nullopt afterwards
    // hands port candidates back to the system list for the next test.
    m_program->stopWithNoBoxLeft();
    m_program.reset();
    TfrmSettings::SetPortCandidates(std::nullopt);
}

void TestMainWindow::cancelSettings(QWidget* modal) {
    // qobject_cast gives nullptr for any other modal, so only the settings dialog is cancelled and
    // other boxes are left as they are.
    if (auto* dialog = qobject_cast<TfrmSettings*>(modal))
        dialog->BTN_CANCEL->click();
}

void TestMainWindow::structure() {
    // Checks names, texts, sizes and fonts that other code finds the widgets by, so renaming an
    // object here breaks lookups elsewhere.
    TfrmMain& window = m_program->build();
    QCOMPARE(window.windowTitle(), u"Менеджер адресной книги  Tavi Kelvor"_s);
    QCOMPARE(window.size(), QSize(917, 650));

    QVERIFY(window.findChild<QToolBox*>(u"SideBar"_s));
    QCOMPARE(window.SideBar->width(), 112);
    QCOMPARE(window.SideBar->count(), 1);
    QCOMPARE(window.SideBar->itemText(0), u"Управление"_s);
    QVERIFY(window.findChild<EdgeSplitter*>(u"Splitter1"_s));
    QCOMPARE(window.findChild<QMenuBar*>(u"MainMenu1"_s), window.menuBar());

    auto* pages = window.findChild<QStackedWidget*>(u"WorkPages"_s);
    QVERIFY(pages);
    const QStringList names{u"AddressBook"_s, u"CallBook"_s, u"MessageBook"_s, u"Settings"_s};
    const QStringList headings{u" Адресная книга"_s, u" Список вызовов"_s, u" Сообщения"_s,
                               u" О телефоне"_s};
    QCOMPARE(pages->count(), names.size());
    // Each page's heading is the first QLabel findChild returns under that page, so a label added
    // ahead of it would change which one is checked.
    for (int i = 0; i < pages->count(); ++i) {
        QCOMPARE(pages->widget(i)->objectName(), names[i]);
        auto* heading = pages->widget(i)->findChild<QLabel*>();
        QVERIFY(heading);
        QCOMPARE(heading->text(), headings[i]);
        QCOMPARE(heading->height(), 32);
        QCOMPARE(heading->font().family(), u"Arial"_s);
        QCOMPARE(heading->font().pixelSize(), 27);
        QVERIFY(heading->font().bold() && heading->font().italic());
    }
    QCOMPARE(pages->currentWidget()->objectName(), u"AddressBook"_s);
    QCOMPARE(window.findChild<QLabel*>(u"LABEL_ADDRESSBOOK"_s)->text(), headings[0]);
    QCOMPARE(window.findChild<QLabel*>(u"LABEL_CALLLIST"_s)->text(), headings[1]);

    // Page 0 is the address book, as the names list above has already confirmed.
    QWidget* book = pages->widget(0);
    auto* left = book->findChild<TAddrBookFrame*>(u"LeftFrame"_s);
    auto* right = book->findChild<TAddrBookFrame*>(u"RightFrame"_s);
    auto* rightPanel = book->findChild<QWidget*>(u"RightPanel"_s);
    QVERIFY(left && right && rightPanel);
    QCOMPARE(right->parentWidget(), rightPanel);
    QVERIFY(book->findChild<EdgeSplitter*>(u"PanelSplitter"_s));
    QCOMPARE(rightPanel->width(), 412);
    // Both frames must share the window's single port object; get() gives the raw pointer the
    // frames hold.
    QCOMPARE(left->Port, window.Port.get());
    QCOMPARE(right->Port, window.Port.get());
    QStringList sources;
    for (int i = 0; i < left->pbSelect->count(); ++i)
        sources << left->pbSelect->itemText(i);
    QCOMPARE(sources, QStringList({u"Адресная книга в телефоне"_s, u"Адресная книга на SIM-карте"_s,
                                   u"Файл CSV"_s}));
    // Each transfer action must be the default action of a 23x22 tool button inside the right
    // panel. onStrip ORs over every button, so one match is enough. The names are spelled as the
    // code defines them.
    for (const QString& name : {u"acLeftToRight"_s, u"acRighToLeft"_s}) {
        auto* action = window.findChild<QAction*>(name);
        QVERIFY2(action, qPrintable(name));
        bool onStrip = false;
        for (auto* button : rightPanel->findChildren<QToolButton*>())
            onStrip |= button->defaultAction() == action && button->size() == QSize(23, 22);
        QVERIFY2(onStrip, qPrintable(name));
    }

    auto* callType = window.findChild<QComboBox*>(u"cbCallType"_s);
    QVERIFY(callType);
    QCOMPARE(callType->count(), 3);
    QCOMPARE(callType->itemText(2), u"Пропущенные"_s);

    auto* messagePage = window.findChild<QStackedWidget*>(u"MessagePage"_s);
    QVERIFY(messagePage);
    QCOMPARE(messagePage->currentWidget()->objectName(), u"MessageTree"_s);
    QVERIFY(messagePage->findChild<QWidget*>(u"Message"_s));
    auto* tree = window.findChild<QTreeWidget*>(u"FolderTree"_s);
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), u"SMS в телефоне"_s);
    QVERIFY(root->isExpanded());
    QCOMPARE(root->childCount(), 3);
    // Tree nodes are compared by pointer, so the page's InboxNode, SentNode and UnsentNode must be
    // the very items placed under the root, in that order.
    const MessageTreePage* folders = window.MessageBook->MessageTree;
    QCOMPARE(root->child(0), folders->InboxNode);
    QCOMPARE(root->child(1), folders->SentNode);
    QCOMPARE(root->child(2), folders->UnsentNode);
    QCOMPARE(folders->InboxNode->text(0), u"Входящие"_s);
    QCOMPARE(folders->SentNode->text(0), u"Отправленные"_s);
    QCOMPARE(folders->UnsentNode->text(0), u"Неотправленные"_s);

    // The status bar must be both the named child and the window's own statusBar(). Panel 1 starts
    // with no text.
    auto* status = window.findChild<PanelStatusBar*>(u"StatusBar"_s);
    QVERIFY(status);
    QCOMPARE(window.statusBar(), status);
    QCOMPARE(status->height(), 19);
    QCOMPARE(status->panelCount(), 2);
    QCOMPARE(status->panelRect(0).width(), 200);
    QCOMPARE(status->panelRect(1).width(), 1280);
    QCOMPARE(status->panelText(1), QString());
    // -1 is the battery level before any handset has been read.
    QCOMPARE(window.InfoPage->BatteryLevel, -1);
    QVERIFY(window.OperatorsIni);
}

void TestMainWindow::menuItems_data() {
    // menu is matched against the top-level action text, mnemonic ampersand included, so "&Файл"
    // and "Вид" are compared exactly as written.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("exit") << u"&Файл"_s << u"MI_FILE_EXIT"_s << u"Вы&ход"_s;
    QTest::newRow("address book") << u"Вид"_s << u"N13"_s << u"Адресная книга"_s;
    QTest::newRow("call list") << u"Вид"_s << u"N10"_s << u"Список вызовов"_s;
    QTest::newRow("information") << u"Вид"_s << u"N15"_s << u"Информация о телефоне"_s;
    QTest::newRow("messages") << u"Вид"_s << u"N14"_s << u"Сообщения"_s;
    QTest::newRow("settings") << u"Настройки"_s << u"MI_OPTIONS_SETTINGS"_s << u"&Основные"_s;
    QTest::newRow("reconnect") << u"Настройки"_s << u"MI_REFRESH_CONNECT"_s
                               << u"Обновить соединение"_s;
    QTest::newRow("language") << u"Настройки"_s << u"MI_LANGUAGE"_s << u"Язык"_s;
    QTest::newRow("help") << u"Справка"_s << u"N9"_s << u"Содержание"_s;
    QTest::newRow("about") << u"Справка"_s << u"N11"_s << u"О программе"_s;
}

void TestMainWindow::menuItems() {
    QFETCH(QString, menu);
    QFETCH(QString, name);
    QFETCH(QString, text);

    TfrmMain& window = m_program->build();
    QMenu* found = nullptr;
    // When several top-level texts match, the last one wins. found stays null if none match, and
    // QVERIFY2 then names the missing menu.
    for (QAction* top : window.MainMenu1->actions()) {
        if (top->text() == menu)
            found = top->menu();
    }
    QVERIFY2(found, qPrintable(menu));
    QAction* item = nullptr;
    // An entry that opens a submenu has its own menu carry the object name, as with MI_LANGUAGE.
    // So a match on either the action or its submenu counts.
    for (QAction* candidate : found->actions()) {
        if (candidate->objectName() == name ||
            (candidate->menu() && candidate->menu()->objectName() == name))
            item = candidate;
    }
    QVERIFY2(item, qPrintable(name));
    QCOMPARE(item->text(), text);
}

// The side bar order differs from the page stack: the third item opens Settings and the fourth
// opens MessageBook. Each item carries the target page's object name in Qt::UserRole, and
// pageSwitching uses these same indices.
void TestMainWindow::sideBarItems() {
    TfrmMain& window = m_program->build();
    QListWidget* group = window.SideBarGroup;
    QCOMPARE(group->selectionMode(), QAbstractItemView::NoSelection);
    const QList<std::pair<QString, QString>> expected{{u"Адресная книга"_s, u"AddressBook"_s},
                                                      {u"Список вызовов"_s, u"CallBook"_s},
                                                      {u"Телефон"_s, u"Settings"_s},
                                                      {u"Сообщения"_s, u"MessageBook"_s}};
    QCOMPARE(group->count(), expected.size());
    for (int i = 0; i < group->count(); ++i) {
        QCOMPARE(group->item(i)->text(), expected[i].first);
        QCOMPARE(group->item(i)->data(Qt::UserRole).toString(), expected[i].second);
        QVERIFY(!group->item(i)->icon().isNull());
    }
    // Five images are held, one more than there are items. The image at index 1 must offer 51x37
    // as its first size.
    QCOMPARE(window.SideBarImages.size(), 5);
    QCOMPARE(window.SideBarImages[1].availableSizes().value(0), QSize(51, 37));
}

void TestMainWindow::firstRunShowsTheSettingsDialogBeforeTheWindow_data() {
    // Each row is a store that counts as a first run. A null array removes the file. The other
    // rows write a section with no PORT, an empty PORT, or PORT=-1.
    QTest::addColumn<QByteArray>("store");
    QTest::newRow("no store") << QByteArray();
    QTest::newRow("empty key") << "[1.0]\n"_ba;
    QTest::newRow("empty port") << "[1.0]\nPORT=\nBaud=9600\n"_ba;
    QTest::newRow("port -1") << "[1.0]\nPORT=-1\n"_ba;
}

void TestMainWindow::firstRunShowsTheSettingsDialogBeforeTheWindow() {
    QFETCH(QByteArray, store);
    // The serial devices of this machine, as the dialog would list them.
    TfrmSettings::SetPortCandidates(QStringList{m_program->profile.root() + u"/ttyUSB0"_s,
                                                m_program->profile.root() + u"/ttyUSB1"_s});
    // A null QByteArray, not an empty one, means no store file at all. Every other row writes its
    // bytes as the file.
    if (store.isNull())
        m_program->removeStore();
    else
        m_program->setStoreFile(store);

    bool dialogWasSettings = false;
    bool windowVisible = true;
    bool keyCreated = false;
    // Runs at the moment the modal appears. It records what kind of dialog it is, whether any main
    // window is visible yet, and whether the settings file already exists, and only then cancels
    // the dialog.
    m_program->startDialog = [&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSettings*>(modal);
        dialogWasSettings = dialog != nullptr;
        const auto windows = QApplication::topLevelWidgets();
        windowVisible = std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
            return qobject_cast<TfrmMain*>(w) && w->isVisible();
        });
        keyCreated = QFileInfo::exists(m_program->profile.settingsFile());
        if (dialog)
            dialog->BTN_CANCEL->click();
    };
    // The window checks that the dialog came, once.
    TfrmMain& created = m_program->build();
    QVERIFY(dialogWasSettings);
    QVERIFY(!windowVisible);
    QVERIFY(keyCreated);

    // The first serial device was opened at the stored or default speed.
    QCOMPARE(created.Port->PortName(), m_program->profile.root() + u"/ttyUSB0"_s);
    // Only the "empty port" row stores 9600. For example, "port -1" holds no "9600", so the
    // default 115200 is expected.
    QCOMPARE(created.Port->Baud(), store.contains("9600") ? 9600 : 115200);
    // A cancelled first run keeps the defaults: two panels with the right one shown, and neither
    // book nor messages saved.
    QVERIFY(created.UseTwoPanels);
    QVERIFY(!created.RightPanel->isHidden());
    QVERIFY(!created.SaveLastBook);
    QVERIFY(!created.SaveLastMessages);
}

void TestMainWindow::storedPortThatDoesNotExist() {
    // fullStore's PORT names a missing path. The window keeps that name and leaves the port closed
    // rather than picking another device.
    TfrmMain& window = m_program->build();
    QCOMPARE(window.Port->PortName(), m_program->profile.root() + u"/no-such-port"_s);
    QVERIFY(!window.Port->Opened());
    // grab renders the status bar off screen, so its panels have been laid out and painted before
    // the shown text is read.
    window.StatusBar->grab();
    QCOMPARE(window.shownConnectionText(), u"Отключен"_s);
}

void TestMainWindow::eachValueFallsBackAlone_data() {
    // Each row replaces or removes one key. changed lists every key expected to differ from
    // fullStartState, and all other keys must keep their stored value.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored"); // null: the value is missing
    QTest::addColumn<QVariantMap>("changed");

    // A null array marks a missing key, as opposed to a key stored with an empty value.
    const QByteArray missing;
    QTest::newRow("all stored") << QString() << missing << QVariantMap();
    QTest::newRow("Baud missing") << u"Baud"_s << missing << QVariantMap{{u"Baud"_s, 115200}};
    QTest::newRow("Baud word") << u"Baud"_s << "fast"_ba << QVariantMap{{u"Baud"_s, 115200}};
    QTest::newRow("Baud zero") << u"Baud"_s << "0"_ba << QVariantMap{{u"Baud"_s, 115200}};
    // The sources list has three entries (indices 0 to 2), so both a word and "3" fall back to -1
    // (no choice).
    QTest::newRow("LeftAddressBook word")
        << u"LeftAddressBook"_s << "SIM"_ba << QVariantMap{{u"LeftAddressBook"_s, -1}};
    QTest::newRow("LeftAddressBook out of range")
        << u"LeftAddressBook"_s << "3"_ba << QVariantMap{{u"LeftAddressBook"_s, -1}};
    QTest::newRow("RightAddressBook missing")
        << u"RightAddressBook"_s << missing << QVariantMap{{u"RightAddressBook"_s, -1}};
    QTest::newRow("LeftCardMode word")
        << u"LeftCardMode"_s << "yes"_ba << QVariantMap{{u"LeftCardMode"_s, false}};
    QTest::newRow("LastcallMode negative")
        << u"LastcallMode"_s << "-2"_ba << QVariantMap{{u"LastcallMode"_s, -1}};
    QTest::newRow("SaveLastBook missing")
        << u"SaveLastBook"_s << missing << QVariantMap{{u"SaveLastBook"_s, false}};
    // "1.0" is not read as a bool, so the value falls back to false rather than counting as true.
    QTest::newRow("SaveLastMessages fraction")
        << u"SaveLastMessages"_s << "1.0"_ba << QVariantMap{{u"SaveLastMessages"_s, false}};
    // Falling back on UseTwoPanels also shows the right panel, because the panel's visibility
    // follows the flag.
    QTest::newRow("UseTwoPanels missing")
        << u"UseTwoPanels"_s << missing
        << QVariantMap{{u"UseTwoPanels"_s, true}, {u"RightPanelShown"_s, true}};
    // A bad LeftMaxNo resets RightMaxNo to 0 as well, although RightMaxNo is stored as "7". A bad
    // RightMaxNo resets only itself.
    QTest::newRow("LeftMaxNo missing")
        << u"LeftMaxNo"_s << missing << QVariantMap{{u"LeftMaxNo"_s, 0}, {u"RightMaxNo"_s, 0}};
    QTest::newRow("LeftMaxNo word")
        << u"LeftMaxNo"_s << "five"_ba << QVariantMap{{u"LeftMaxNo"_s, 0}, {u"RightMaxNo"_s, 0}};
    QTest::newRow("RightMaxNo missing")
        << u"RightMaxNo"_s << missing << QVariantMap{{u"RightMaxNo"_s, 0}};
    QTest::newRow("RightMaxNo negative")
        << u"RightMaxNo"_s << "-4"_ba << QVariantMap{{u"RightMaxNo"_s, 0}};
    QTest::newRow("RightCardMode off")
        << u"RightCardMode"_s << "0"_ba << QVariantMap{{u"RightCardMode"_s, false}};
    QTest::newRow("RightCardMode word")
        << u"RightCardMode"_s << "on"_ba << QVariantMap{{u"RightCardMode"_s, false}};
}

void TestMainWindow::eachValueFallsBackAlone() {
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(QVariantMap, changed);

    QMap<QString, QByteArray>& values = m_program->store;
    // An empty name, used by the "all stored" row, leaves the full store untouched.
    if (!name.isEmpty()) {
        if (stored.isNull())
            values.remove(name);
        else
            values[name] = stored;
    }
    TfrmMain& window = m_program->start();

    // Starts from the full expectation and overrides only the keys the row names. For example,
    // "Baud zero" expects everything as stored except Baud 115200.
    QVariantMap expected = fullStartState();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected[it.key()] = it.value();
    QCOMPARE(startState(window), expected);
}

void TestMainWindow::exitWritesEveryValue() {
    // The store holds only Language and PORT, so every other key read back below must come from
    // the window's live state at exit. PORT must survive as written even though /tmp/x is not
    // opened.
    m_program->setStoreFile("[1.0]\nLanguage=en\nPORT=/tmp/x\n"_ba);
    TfrmMain& window = m_program->start();
    // Each value is set to something other than its fallback and its fullStore value, so a stale
    // or default write would fail the checks below.
    window.LeftFrame->pbSelect->setCurrentIndex(2);
    window.RightFrame->pbSelect->setCurrentIndex(0);
    window.cbCallType->setCurrentIndex(1);
    CLICK(window.LeftFrame->BTN_VIEWMODE);
    window.LeftFrame->MaxNo = 12;
    window.RightFrame->MaxNo = 250;
    window.SaveLastBook = false;
    window.SaveLastMessages = true;
    window.UseTwoPanels = false;
    window.Port->SetBaud(19200);
    // Every language item except the one with that text is triggered in turn. The store must still
    // hold Language=en afterwards.
    for (QAction* item : window.MI_LANGUAGE->actions()) {
        if (item->text() != u"Русский"_s)
            TRIGGER(item);
    }
    m_program->stop();

    SettingsStore store;
    QCOMPARE(store.readString(u"PORT"_s), u"/tmp/x"_s);
    QCOMPARE(store.readInteger(u"Baud"_s), 19200);
    QCOMPARE(store.readInteger(u"LeftAddressBook"_s), 2);
    QCOMPARE(store.readInteger(u"RightAddressBook"_s), 0);
    QCOMPARE(store.readInteger(u"LastcallMode"_s), 1);
    QCOMPARE(store.readBool(u"LeftCardMode"_s), true);
    QCOMPARE(store.readInteger(u"LeftMaxNo"_s), 12);
    QCOMPARE(store.readInteger(u"RightMaxNo"_s), 250);
    QCOMPARE(store.readBool(u"RightCardMode"_s), false);
    QCOMPARE(store.readBool(u"SaveLastBook"_s), false);
    QCOMPARE(store.readBool(u"SaveLastMessages"_s), true);
    QCOMPARE(store.readBool(u"UseTwoPanels"_s), false);
    QCOMPARE(store.readString(u"Language"_s), u"en"_s);
    // Exit also creates the Last and Filters folders under the program data folder.
    QVERIFY(QFileInfo(m_program->profile.programDataFolder() + u"/Last"_s).isDir());
    QVERIFY(QFileInfo(m_program->profile.programDataFolder() + u"/Filters"_s).isDir());
}

void TestMainWindow::exitWithoutStoreWritesDefaults() {
    // A first run cancelled in the dialog: the defaults go to the store.
    m_program->removeStore();
    // With no store, build shows the settings dialog, and cancelling it keeps every default.
    m_program->startDialog = cancelSettings;
    TfrmMain& window = m_program->build();
    // RightCardMode defaults to false, as the fallback rows show. One click makes it true, so the
    // stored true below proves exit writes the live state rather than only the defaults.
    CLICK(window.RightFrame->BTN_VIEWMODE);
    m_program->stop();

    SettingsStore store;
    // The empty candidate list from init leaves no device to pick.
    QCOMPARE(store.readString(u"PORT"_s), QString()); // no serial device: none chosen
    QCOMPARE(store.readInteger(u"Baud"_s), 115200);
    QCOMPARE(store.readInteger(u"LeftAddressBook"_s), -1);
    QCOMPARE(store.readInteger(u"RightAddressBook"_s), -1);
    QCOMPARE(store.readInteger(u"LastcallMode"_s), -1);
    QCOMPARE(store.readBool(u"LeftCardMode"_s), false);
    QCOMPARE(store.readInteger(u"LeftMaxNo"_s), 0);
    QCOMPARE(store.readInteger(u"RightMaxNo"_s), 0);
    QCOMPARE(store.readBool(u"RightCardMode"_s), true);
    QCOMPARE(store.readBool(u"SaveLastBook"_s), false);
    QCOMPARE(store.readBool(u"SaveLastMessages"_s), false);
    QCOMPARE(store.readBool(u"UseTwoPanels"_s), true);
    // Language is written only when it was already present, as exitWritesEveryValue and
    // languageMenu show between them.
    QVERIFY(!store.valueExists(u"Language"_s));
}

void TestMainWindow::damagedStoreFallsBackAndIsRewritten() {
    // Bytes that no key reads cleanly from. cancelSettings is installed so that a settings dialog,
    // if it opens, is dismissed.
    m_program->setStoreFile("\x01\xff[1.0\nPORT\n=\n\x00\x00Baud=1=2\n[[]\n"_ba);
    m_program->startDialog = cancelSettings;
    TfrmMain& window = m_program->build();
    // A Baud line that does not parse falls back to 115200.
    QCOMPARE(window.Port->Baud(), 115200);
    // After exit the file must be readable again and hold the live SaveLastBook value.
    window.SaveLastBook = true;
    m_program->stop();

    SettingsStore store;
    QCOMPARE(store.readBool(u"SaveLastBook"_s), true);
    QCOMPARE(store.readInteger(u"Baud"_s), 115200);
}

void TestMainWindow::languageMenu() {
    TfrmMain& window = m_program->build();
    // At least three languages are needed, so that the exclusive check below covers more than a
    // simple toggle between two items.
    QVERIFY(GlobalSettings->LanguageCount() >= 3);
    // Menu items follow GlobalSettings order one to one. At start only the item whose language ID
    // is "ru" is checked, and every item has an icon.
    const QList<QAction*> items = window.MI_LANGUAGE->actions();
    QCOMPARE(items.size(), GlobalSettings->LanguageCount());
    QAction* english = nullptr;
    for (int i = 0; i < items.size(); ++i) {
        TLanguage* language = GlobalSettings->LanguageAt(i);
        QCOMPARE(items[i]->text(), language->Name);
        QCOMPARE(items[i]->isChecked(), language->ID == u"ru"_s);
        QVERIFY2(!items[i]->icon().isNull(), qPrintable(language->ID));
        if (language->ID == u"en"_s)
            english = items[i];
    }
    QVERIFY(english);
    // Triggering English checks it and unchecks every other item. Triggering it a second time
    // leaves it checked, so the group never ends up with nothing checked.
    TRIGGER(english);
    for (QAction* item : items)
        QCOMPARE(item->isChecked(), item == english);
    TRIGGER(english); // the checked item stays checked
    QVERIFY(english->isChecked());
    m_program->stop();
    // Choosing a language from the menu alone does not write Language to the store.
    QVERIFY(!SettingsStore().valueExists(u"Language"_s));
}

void TestMainWindow::pageSwitching_data() {
    // "side:N" clicks item N of the side bar. Any other value is the object name of a menu action,
    // found with findChild.
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("page");

    QTest::newRow("side bar: address book") << u"side:0"_s << u"AddressBook"_s;
    QTest::newRow("side bar: call list") << u"side:1"_s << u"CallBook"_s;
    QTest::newRow("side bar: handset") << u"side:2"_s << u"Settings"_s;
    QTest::newRow("side bar: messages") << u"side:3"_s << u"MessageBook"_s;
    QTest::newRow("menu: address book") << u"N13"_s << u"AddressBook"_s;
    QTest::newRow("menu: call list") << u"N10"_s << u"CallBook"_s;
    QTest::newRow("menu: information") << u"N15"_s << u"Settings"_s;
    QTest::newRow("menu: messages") << u"N14"_s << u"MessageBook"_s;
}

void TestMainWindow::pageSwitching() {
    QFETCH(QString, via);
    QFETCH(QString, page);

    // A handset that answers, so that each poll asks its questions.
    SimulatedHandset handset(HandsetState::demo());
    START_HANDSET(handset);
    m_program->store[u"PORT"_s] = QFile::encodeName(handset.port());
    // Counts the at+cgmi commands the simulated handset has received, which serves as the count of
    // polls.
    const auto polls = [&] { return handset.server().commandsReceived().count(u"at+cgmi"_s); };

    TfrmMain& window = m_program->start();
    const auto choose = [&] {
        if (via.startsWith(u"side:"_s)) {
            QListWidget* group = window.SideBarGroup;
            // mid(5) strips "side:". For example, "side:2" gives index 2, the third item, which
            // opens Settings.
            QListWidgetItem* item = group->item(via.mid(5).toInt());
            // The click lands at the centre of the item's rectangle, in the viewport coordinates
            // that visualItemRect returns.
            QTest::mouseClick(group->viewport(), Qt::LeftButton, {},
                              group->visualItemRect(item).center());
        } else {
            TRIGGER(window.findChild<QAction*>(via));
        }
    };
    // Start from the call list, so that every target is a change of page.
    TRIGGER(window.N10);
    QCOMPARE(window.WorkPages->currentWidget()->objectName(), u"CallBook"_s);
    QCOMPARE(polls(), 0);
    choose();
    QCOMPARE(window.WorkPages->currentWidget()->objectName(), page);
    // Only opening the Settings page polls the handset, and exactly once. Every other page must
    // leave the count at 0.
    const int expectedPolls = page == u"Settings"_s ? 1 : 0;
    QCOMPARE(polls(), expectedPolls);
    // Choosing the active page again changes nothing and polls nothing.
    choose();
    QCOMPARE(window.WorkPages->currentWidget()->objectName(), page);
    QCOMPARE(polls(), expectedPolls);
}

void TestMainWindow::closingShowsTheBusyWindow() {
    TfrmMain& window = m_program->start();
    // The spy is connected before the exit item is triggered, so the single emission is caught.
    QSignalSpy closed(&window, &TfrmMain::closed);
    QVERIFY(!TfrmProgress::ApplicationOwned());
    TRIGGER(window.MI_FILE_EXIT);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
    // The busy window belongs to the application rather than to the main window. It shows the
    // closing message, and Max 0 means it has no step count.
    TfrmProgress* busy = TfrmProgress::ApplicationOwned();
    QVERIFY(busy);
    QVERIFY(busy->isVisible());
    QCOMPARE(busy->lbMessage->text(), u"Завершение приложения"_s);
    QCOMPARE(busy->Max(), 0);
    // The busy window outlives the main window until the program frees it.
    m_program->window.reset();
    QCOMPARE(TfrmProgress::ApplicationOwned(), busy);
}

void TestMainWindow::firstPortIsASerialDeviceNeverTheSimulatorsLink() {
    // Drops the empty list from init so the real system candidates are listed.
    TfrmSettings::SetPortCandidates(std::nullopt);
    // A simulator serves under its usual name; it is offered, never chosen unasked.
    const QString link = m_program->profile.runtimeDir() + u"/kelvor-handset"_s;
    // A symlink to /dev/null under the runtime directory, named like the simulator's link. It must
    // appear among the candidates but not among the serial devices.
    QVERIFY(QFile::link(u"/dev/null"_s, link));
    QVERIFY(TfrmSettings::SystemPortCandidates().contains(link));
    QVERIFY(!TfrmSettings::SerialDevices().contains(link));
    // value(0) returns an empty string when no serial device exists, so the check also holds on a
    // machine with none.
    QCOMPARE(TfrmSettings::FirstPort(), TfrmSettings::SerialDevices().value(0));
    QVERIFY(TfrmSettings::FirstPort() != link);
}

void TestMainWindow::exitStepsRunEachOnTheirOwn_data() {
    // true locks the settings file and its folder; false locks only the Last folder.
    QTest::addColumn<bool>("settingsReadOnly");
    QTest::newRow("settings file read-only") << true;
    QTest::newRow("folder Last unwritable") << false;
}

void TestMainWindow::exitStepsRunEachOnTheirOwn() {
    QFETCH(bool, settingsReadOnly);
    const TestProfile& profile = m_program->profile;
    // A run that wrote both; now one of them cannot be written.
    m_program->build();
    m_program->stop();
    QVERIFY(QFileInfo::exists(profile.settingsFile()));
    const QString last = profile.programDataFolder() + u"/Last"_s;
    QVERIFY(QFileInfo(last).isDir());
    QFile::remove(m_program->lastFile(u"ab.bin"_s));
    QFile::remove(m_program->lastFile(u"ab1.bin"_s));

    TfrmMain& window = m_program->build();
    // MaxNo 41 plus one posted record should be stored as 42.
    window.LeftFrame->MaxNo = 41;
    window.LeftFrame->PhoneBook.append();
    window.LeftFrame->PhoneBook.setText(AddressBook::Name, u"Сохранить"_s);
    window.LeftFrame->PhoneBook.post();
    std::vector<std::unique_ptr<ReadOnlyPath>> locked;
    // Both the file and its folder are locked, so the store can neither be changed in place nor
    // replaced by a new file in that folder.
    if (settingsReadOnly) {
        locked.push_back(std::make_unique<ReadOnlyPath>(profile.settingsFile()));
        locked.push_back(
            std::make_unique<ReadOnlyPath>(QFileInfo(profile.settingsFile()).absolutePath()));
    } else {
        locked.push_back(std::make_unique<ReadOnlyPath>(last));
    }
    for (const auto& path : locked) {
        // holds() is false where the lock has no effect, for example for a user who may write
        // anything, and the test is skipped rather than failed.
        if (!path->holds())
            QSKIP("this file system lets the test's user write anything");
    }
    // The store bytes before exit, for checking that a failed write left them unchanged.
    const QByteArray settingsBefore = [&] {
        QFile f(profile.settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    m_program->stop();
    // The boxes are copied and then cleared, so the ones expected here are not left for cleanup's
    // stopWithNoBoxLeft.
    const QStringList boxes = m_program->dialogs.boxes;
    m_program->dialogs.boxes.clear();
    QFile settingsFile(profile.settingsFile());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    if (settingsReadOnly) {
        // Both writes to the store failed and said so; the books were kept all the same.
        QCOMPARE(boxes.size(), 2);
        for (const QString& box : boxes)
            QVERIFY2(box.startsWith(u"Kelvor: Адресная книга: "_s) &&
                         box.contains(profile.settingsFile()),
                     qPrintable(box));
        QCOMPARE(settingsFile.readAll(), settingsBefore);
        QVERIFY(QFileInfo::exists(m_program->lastFile(u"ab.bin"_s)));
        QVERIFY(QFileInfo::exists(m_program->lastFile(u"ab1.bin"_s)));
    } else {
        // Each book failed on its own, and the (empty) message list after
        // them; the store and the grid layout were written.
        QCOMPARE(boxes.size(), 3);
        // The failures come in a fixed order: left book, right book, then messages.
        QVERIFY2(boxes[0].contains(u"ab.bin"_s), qPrintable(boxes[0]));
        QVERIFY2(boxes[1].contains(u"ab1.bin"_s), qPrintable(boxes[1]));
        QVERIFY2(boxes[2].contains(u"msg.bin"_s), qPrintable(boxes[2]));
        QVERIFY(settingsFile.readAll().contains("LeftMaxNo=42")); // 41 and the new record
        QVERIFY(SettingsStore(u"PhoneGrid"_s).valueExists(u"ColumnCount"_s));
        // The failed book write leaves no ab.bin behind, while the store and the PhoneGrid layout
        // were still written.
        QVERIFY(!QFileInfo::exists(m_program->lastFile(u"ab.bin"_s)));
    }
}

// QTEST_MAIN supplies main and the application object. The moc include is needed because Q_OBJECT
// is declared in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
