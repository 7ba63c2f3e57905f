#include "MainWindowTestSupport.h"
#include "addressbook/U_AddrBookFrame.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"
#include "app/U_frmSettings.h"
#include "link/TCOMPort.h"
#include "platform/EdgeSplitter.h"
#include "platform/PanelStatusBar.h"
#include "tests/support/TestProfile.h"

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

void writeSettingsFile(const TestProfile& profile, const QByteArray& content) {
    QDir().mkpath(QFileInfo(profile.settingsFile()).absolutePath());
    QFile file(profile.settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A complete store whose every value differs from its default.
QMap<QString, QByteArray> fullStore(const TestProfile& profile) {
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

QByteArray iniText(const QMap<QString, QByteArray>& values) {
    QByteArray text = "[1.0]\n";
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += it.key().toLatin1() + '=' + it.value() + '\n';
    return text;
}

// What the window took from the store.
QVariantMap startState(const TfrmMain& window) {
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

QVariantMap fullStartState() {
    return {{u"Baud"_s, 9600},          {u"LeftAddressBook"_s, 1},
            {u"RightAddressBook"_s, 2}, {u"LeftCardMode"_s, true},
            {u"RightCardMode"_s, true}, {u"LastcallMode"_s, 2},
            {u"SaveLastBook"_s, true},  {u"SaveLastMessages"_s, true},
            {u"UseTwoPanels"_s, false}, {u"RightPanelShown"_s, false},
            {u"LeftMaxNo"_s, 5},        {u"RightMaxNo"_s, 7}};
}

} // namespace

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

private:
    std::unique_ptr<TfrmMain> makeWindow();

    std::unique_ptr<TestProfile> m_profile;
    std::unique_ptr<TGlobalSettings> m_settings;
    std::unique_ptr<RecordingDialogs> m_dialogs;
};

void TestMainWindow::init() {
    m_profile = std::make_unique<TestProfile>();
    TfrmSettings::SetPortCandidates(QStringList());
    m_dialogs = std::make_unique<RecordingDialogs>();
}

void TestMainWindow::cleanup() {
    TfrmProgress::FreeApplicationOwned();
    m_settings.reset();
    QVERIFY2(m_dialogs->boxes.isEmpty(), qPrintable(m_dialogs->boxes.join(u" | ")));
    m_dialogs.reset();
    TfrmSettings::SetPortCandidates(std::nullopt);
    m_profile.reset();
}

std::unique_ptr<TfrmMain> TestMainWindow::makeWindow() {
    if (!m_settings)
        m_settings = std::make_unique<TGlobalSettings>();
    ModalWatch watch;
    auto window = std::make_unique<TfrmMain>();
    [&] { QVERIFY2(watch.unexpected().isEmpty(), qPrintable(watch.unexpected().join(u", "))); }();
    return window;
}

void TestMainWindow::structure() {
    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    QCOMPARE(window->windowTitle(), u"Менеджер адресной книги  Tavi Kelvor"_s);
    QCOMPARE(window->size(), QSize(917, 650));

    QVERIFY(window->findChild<QToolBox*>(u"SideBar"_s));
    QCOMPARE(window->SideBar->width(), 112);
    QCOMPARE(window->SideBar->count(), 1);
    QCOMPARE(window->SideBar->itemText(0), u"Управление"_s);
    QVERIFY(window->findChild<EdgeSplitter*>(u"Splitter1"_s));
    QCOMPARE(window->findChild<QMenuBar*>(u"MainMenu1"_s), window->menuBar());

    auto* pages = window->findChild<QStackedWidget*>(u"WorkPages"_s);
    QVERIFY(pages);
    const QStringList names{u"AddressBook"_s, u"CallBook"_s, u"MessageBook"_s, u"Settings"_s};
    const QStringList headings{u" Адресная книга"_s, u" Список вызовов"_s, u" Сообщения"_s,
                               u" О телефоне"_s};
    QCOMPARE(pages->count(), names.size());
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
    QCOMPARE(window->findChild<QLabel*>(u"LABEL_ADDRESSBOOK"_s)->text(), headings[0]);
    QCOMPARE(window->findChild<QLabel*>(u"LABEL_CALLLIST"_s)->text(), headings[1]);

    QWidget* book = pages->widget(0);
    auto* left = book->findChild<TAddrBookFrame*>(u"LeftFrame"_s);
    auto* right = book->findChild<TAddrBookFrame*>(u"RightFrame"_s);
    auto* rightPanel = book->findChild<QWidget*>(u"RightPanel"_s);
    QVERIFY(left && right && rightPanel);
    QCOMPARE(right->parentWidget(), rightPanel);
    QVERIFY(book->findChild<EdgeSplitter*>(u"PanelSplitter"_s));
    QCOMPARE(rightPanel->width(), 412);
    QCOMPARE(left->Port, window->Port.get());
    QCOMPARE(right->Port, window->Port.get());
    QStringList sources;
    for (int i = 0; i < left->pbSelect->count(); ++i)
        sources << left->pbSelect->itemText(i);
    QCOMPARE(sources, QStringList({u"Адресная книга в телефоне"_s, u"Адресная книга на SIM-карте"_s,
                                   u"Файл CSV"_s}));
    for (const QString& name : {u"acLeftToRight"_s, u"acRighToLeft"_s}) {
        auto* action = window->findChild<QAction*>(name);
        QVERIFY2(action, qPrintable(name));
        bool onStrip = false;
        for (auto* button : rightPanel->findChildren<QToolButton*>())
            onStrip |= button->defaultAction() == action && button->size() == QSize(23, 22);
        QVERIFY2(onStrip, qPrintable(name));
    }

    auto* callType = window->findChild<QComboBox*>(u"cbCallType"_s);
    QVERIFY(callType);
    QCOMPARE(callType->count(), 3);
    QCOMPARE(callType->itemText(2), u"Пропущенные"_s);

    auto* messagePage = window->findChild<QStackedWidget*>(u"MessagePage"_s);
    QVERIFY(messagePage);
    QCOMPARE(messagePage->currentWidget()->objectName(), u"MessageTree"_s);
    QVERIFY(messagePage->findChild<QWidget*>(u"Message"_s));
    auto* tree = window->findChild<QTreeWidget*>(u"FolderTree"_s);
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), u"SMS в телефоне"_s);
    QVERIFY(root->isExpanded());
    QCOMPARE(root->childCount(), 3);
    QCOMPARE(root->child(0), window->InboxNode);
    QCOMPARE(root->child(1), window->SentNode);
    QCOMPARE(root->child(2), window->UnsentNode);
    QCOMPARE(window->InboxNode->text(0), u"Входящие"_s);
    QCOMPARE(window->SentNode->text(0), u"Отправленные"_s);
    QCOMPARE(window->UnsentNode->text(0), u"Неотправленные"_s);

    auto* status = window->findChild<PanelStatusBar*>(u"StatusBar"_s);
    QVERIFY(status);
    QCOMPARE(window->statusBar(), status);
    QCOMPARE(status->height(), 19);
    QCOMPARE(status->panelCount(), 2);
    QCOMPARE(status->panelRect(0).width(), 200);
    QCOMPARE(status->panelRect(1).width(), 1280);
    QCOMPARE(status->panelText(1), QString());
    QCOMPARE(window->BatteryLevel, -1);
    QVERIFY(window->OperatorsIni);
}

void TestMainWindow::menuItems_data() {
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

    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    QMenu* found = nullptr;
    for (QAction* top : window->MainMenu1->actions()) {
        if (top->text() == menu)
            found = top->menu();
    }
    QVERIFY2(found, qPrintable(menu));
    QAction* item = nullptr;
    for (QAction* candidate : found->actions()) {
        if (candidate->objectName() == name ||
            (candidate->menu() && candidate->menu()->objectName() == name))
            item = candidate;
    }
    QVERIFY2(item, qPrintable(name));
    QCOMPARE(item->text(), text);
}

void TestMainWindow::sideBarItems() {
    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    QListWidget* group = window->SideBarGroup;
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
    QCOMPARE(window->SideBarImages.size(), 5);
    QCOMPARE(window->SideBarImages[1].availableSizes().value(0), QSize(51, 37));
}

void TestMainWindow::firstRunShowsTheSettingsDialogBeforeTheWindow_data() {
    QTest::addColumn<QByteArray>("store");
    QTest::newRow("no store") << QByteArray();
    QTest::newRow("empty key") << "[1.0]\n"_ba;
    QTest::newRow("empty port") << "[1.0]\nPORT=\nBaud=9600\n"_ba;
    QTest::newRow("port -1") << "[1.0]\nPORT=-1\n"_ba;
}

void TestMainWindow::firstRunShowsTheSettingsDialogBeforeTheWindow() {
    QFETCH(QByteArray, store);
    if (!store.isNull())
        writeSettingsFile(*m_profile, store);
    m_settings = std::make_unique<TGlobalSettings>();

    bool dialogWasSettings = false;
    bool windowVisible = true;
    bool keyCreated = false;
    TfrmMain* created = nullptr;
    ModalWatch watch([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSettings*>(modal);
        dialogWasSettings = dialog != nullptr;
        const auto windows = QApplication::topLevelWidgets();
        windowVisible = std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
            return qobject_cast<TfrmMain*>(w) && w->isVisible();
        });
        keyCreated = QFileInfo::exists(m_profile->settingsFile());
        if (dialog)
            dialog->BTN_CANCEL->click();
    });
    auto window = std::make_unique<TfrmMain>();
    created = window.get();
    QCOMPARE(watch.handled(), 1);
    QVERIFY2(watch.unexpected().isEmpty(), qPrintable(watch.unexpected().join(u", ")));
    QVERIFY(dialogWasSettings);
    QVERIFY(!windowVisible);
    QVERIFY(keyCreated);

    // The first port was opened at the stored or default speed.
    QCOMPARE(created->Port->PortName(), m_profile->runtimeDir() + u"/kelvor-handset"_s);
    QCOMPARE(created->Port->Baud(), store.contains("9600") ? 9600 : 115200);
    QVERIFY(created->UseTwoPanels);
    QVERIFY(!created->RightPanel->isHidden());
    QVERIFY(!created->SaveLastBook);
    QVERIFY(!created->SaveLastMessages);
}

void TestMainWindow::storedPortThatDoesNotExist() {
    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    QCOMPARE(window->Port->PortName(), m_profile->root() + u"/no-such-port"_s);
    QVERIFY(!window->Port->Opened());
    window->StatusBar->grab();
    QCOMPARE(window->shownConnectionText(), u"Отключен"_s);
}

void TestMainWindow::eachValueFallsBackAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored"); // null: the value is missing
    QTest::addColumn<QVariantMap>("changed");

    const QByteArray missing;
    QTest::newRow("all stored") << QString() << missing << QVariantMap();
    QTest::newRow("Baud missing") << u"Baud"_s << missing << QVariantMap{{u"Baud"_s, 115200}};
    QTest::newRow("Baud word") << u"Baud"_s << "fast"_ba << QVariantMap{{u"Baud"_s, 115200}};
    QTest::newRow("Baud zero") << u"Baud"_s << "0"_ba << QVariantMap{{u"Baud"_s, 115200}};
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
    QTest::newRow("SaveLastMessages fraction")
        << u"SaveLastMessages"_s << "1.0"_ba << QVariantMap{{u"SaveLastMessages"_s, false}};
    QTest::newRow("UseTwoPanels missing")
        << u"UseTwoPanels"_s << missing
        << QVariantMap{{u"UseTwoPanels"_s, true}, {u"RightPanelShown"_s, true}};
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

    QMap<QString, QByteArray> values = fullStore(*m_profile);
    if (!name.isEmpty()) {
        if (stored.isNull())
            values.remove(name);
        else
            values[name] = stored;
    }
    writeSettingsFile(*m_profile, iniText(values));
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QVariantMap expected = fullStartState();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected[it.key()] = it.value();
    QCOMPARE(startState(*window), expected);
}

void TestMainWindow::exitWritesEveryValue() {
    writeSettingsFile(*m_profile, "[1.0]\nLanguage=en\nPORT=/tmp/x\n"_ba);
    auto window = makeWindow();
    window->show();
    window->LeftFrame->pbSelect->setCurrentIndex(2);
    window->RightFrame->pbSelect->setCurrentIndex(0);
    window->cbCallType->setCurrentIndex(1);
    window->LeftFrame->BTN_VIEWMODE->click();
    window->LeftFrame->MaxNo = 12;
    window->RightFrame->MaxNo = 250;
    window->SaveLastBook = false;
    window->SaveLastMessages = true;
    window->UseTwoPanels = false;
    window->Port->SetBaud(19200);
    for (QAction* item : window->MI_LANGUAGE->actions()) {
        if (item->text() != u"Русский"_s)
            item->trigger();
    }
    window.reset();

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
    QVERIFY(QFileInfo(m_profile->programDataFolder() + u"/Last"_s).isDir());
    QVERIFY(QFileInfo(m_profile->programDataFolder() + u"/Filters"_s).isDir());
}

void TestMainWindow::exitWithoutStoreWritesDefaults() {
    // A first run cancelled in the dialog: the defaults go to the store.
    m_settings = std::make_unique<TGlobalSettings>();
    ModalWatch watch([](QWidget* modal) {
        if (auto* dialog = qobject_cast<TfrmSettings*>(modal))
            dialog->BTN_CANCEL->click();
    });
    auto window = std::make_unique<TfrmMain>();
    QCOMPARE(watch.handled(), 1);
    window->RightFrame->BTN_VIEWMODE->click();
    window.reset();

    SettingsStore store;
    QCOMPARE(store.readString(u"PORT"_s), m_profile->runtimeDir() + u"/kelvor-handset"_s);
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
    QVERIFY(!store.valueExists(u"Language"_s));
}

void TestMainWindow::damagedStoreFallsBackAndIsRewritten() {
    writeSettingsFile(*m_profile, "\x01\xff[1.0\nPORT\n=\n\x00\x00Baud=1=2\n[[]\n"_ba);
    m_settings = std::make_unique<TGlobalSettings>();
    ModalWatch watch([](QWidget* modal) {
        if (auto* dialog = qobject_cast<TfrmSettings*>(modal))
            dialog->BTN_CANCEL->click();
    });
    auto window = std::make_unique<TfrmMain>();
    QCOMPARE(watch.handled(), 1);
    QCOMPARE(window->Port->Baud(), 115200);
    window->SaveLastBook = true;
    window.reset();

    SettingsStore store;
    QCOMPARE(store.readBool(u"SaveLastBook"_s), true);
    QCOMPARE(store.readInteger(u"Baud"_s), 115200);
}

void TestMainWindow::languageMenu() {
    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    QVERIFY(GlobalSettings->LanguageCount() >= 3);
    const QList<QAction*> items = window->MI_LANGUAGE->actions();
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
    english->trigger();
    for (QAction* item : items)
        QCOMPARE(item->isChecked(), item == english);
    english->trigger(); // the checked item stays checked
    QVERIFY(english->isChecked());
    window.reset();
    QVERIFY(!SettingsStore().valueExists(u"Language"_s));
}

void TestMainWindow::pageSwitching_data() {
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

    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const auto choose = [&] {
        if (via.startsWith(u"side:"_s)) {
            QListWidget* group = window->SideBarGroup;
            QListWidgetItem* item = group->item(via.mid(5).toInt());
            QTest::mouseClick(group->viewport(), Qt::LeftButton, {},
                              group->visualItemRect(item).center());
        } else {
            window->findChild<QAction*>(via)->trigger();
        }
    };
    // Start from the call list, so that every target is a change of page.
    window->N10->trigger();
    QCOMPARE(window->WorkPages->currentWidget()->objectName(), u"CallBook"_s);
    const int polls = window->phoneInfoPolls();
    choose();
    QCOMPARE(window->WorkPages->currentWidget()->objectName(), page);
    const int expectedPolls = page == u"Settings"_s ? 1 : 0;
    QCOMPARE(window->phoneInfoPolls() - polls, expectedPolls);
    // Choosing the active page again changes nothing and polls nothing.
    choose();
    QCOMPARE(window->WorkPages->currentWidget()->objectName(), page);
    QCOMPARE(window->phoneInfoPolls() - polls, expectedPolls);
}

void TestMainWindow::closingShowsTheBusyWindow() {
    writeSettingsFile(*m_profile, iniText(fullStore(*m_profile)));
    auto window = makeWindow();
    window->show();
    QSignalSpy closed(window.get(), &TfrmMain::closed);
    QVERIFY(!TfrmProgress::ApplicationOwned());
    window->MI_FILE_EXIT->trigger();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window->isVisible());
    TfrmProgress* busy = TfrmProgress::ApplicationOwned();
    QVERIFY(busy);
    QVERIFY(busy->isVisible());
    QCOMPARE(busy->lbMessage->text(), u"Завершение приложения"_s);
    QCOMPARE(busy->Max(), 0);
    // The busy window outlives the main window until the program frees it.
    window.reset();
    QCOMPARE(TfrmProgress::ApplicationOwned(), busy);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
