/*
 * Drives the phone-information page end to end against a simulated handset behind a serial port.
 * The tests check which AT commands a poll sends, what each inspector row shows, the battery meter
 * picture, the clock button, the forwarding pop-up and the saved information file. init() builds a
 * fresh ProgramUnderTest and SimulatedHandset for every test, and openPage() starts the program
 * first when no window exists yet. Between polls the tests change the handset's state or force
 * replies, and pollAgain() leaves and re-enters the page to cause one more poll. BusyWatch samples
 * the progress window on a zero-interval timer while an operation keeps the event loop turning.
 */
#include "addressbook/LookupPanel.h"
#include "app/IniFileReader.h"
#include "app/U_frmProgress.h"
#include "link/CodePage.h"
#include "link/TCOMPort.h"
#include "phoneinfo/PhoneInfoPage.h"
#include "platform/Inspector.h"
#include "platform/MemTableModel.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/DemoHandset.h"
#include "tests/support/LookupChoice.h"
#include "tests/support/ProgramUnderTest.h"
#include "tests/support/SimulatedHandset.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

using namespace Qt::StringLiterals;
using Kind = InspectorRow::Kind;

// Registers Dialogs::Button with Qt's meta-type system, which QTest needs in order to hold it in a
// data column in clockButton_data and read it back with QFETCH.
Q_DECLARE_METATYPE(Dialogs::Button)

namespace {

// These are the exact commands of one poll, in order, with keep-alive "AT" already removed by
// commands(). signalThatIsNoNumberEndsThePoll expects only the first nine, which shows the poll
// stops right after at+csq.
const QStringList pollCommands{u"at+cgmi"_s, u"at+cgmm"_s,  u"at+cgsn"_s, u"at+cgmr"_s,
                               u"ati3"_s,    u"at+cclk?"_s, u"at+cbc"_s,  u"at+cops?"_s,
                               u"at+csq"_s,  u"at+csca?"_s};

// Row names in the order the inspector model creates them. pageLayout compares this with
// creationOrder(); the displayed tree order is different and is checked separately.
const QStringList creationOrder{
    u"PhoneInfoManufacter"_s, u"PhoneInfoModel"_s,         u"PhoneInfoSerial"_s,
    u"PhoneInfoFirmware"_s,   u"PhoneInfoModelFullName"_s, u"PhoneInfoDate"_s,
    u"PhoneInfoOP"_s,         u"PhoneInfoSignalQuality"_s, u"PhoneInfoRow12"_s,
    u"PhoneInfoRow13"_s,      u"PhoneInfoAccuMeter"_s,     u"PhoneInfoRow14"_s,
    u"PhoneInfoSMSCenter"_s,  u"PhoneInfoAlways"_s,        u"PhoneInfoIfBusy"_s,
};

// The default handset for every test. The identity fields answer the first five commands, and the
// battery level of 85 is shown as "85%". An RSSI of 15 is shown as -83db, since 113 - 2 * 15 = 83.
// The operator code is looked up in the operators.ini that init() writes, and the type-145 message
// centre is shown with a leading plus.
HandsetState phone() {
    HandsetState s = HandsetState::empty();
    s.identity.manufacturer = u"MTK1"_s;
    s.identity.model = u"KV-220"_s;
    s.identity.imei = u"12345"_s;
    s.identity.firmware = u"KV220_V1.04"_s;
    s.identity.ati3 = u"KV-220 GSM 900/1800"_s;
    s.batteryLevel = 85;
    s.signalRssi = 15;
    s.operatorCode = u"25001"_s;
    s.messageCentre = u"79168999100"_s;
    s.messageCentreType = 145;
    PhoneMemory& me = s.memories[u"ME"_s];
    me.capacity = 10;
    // Entry 1 has type 145, so choosing it forwards to "+12345". Entries 2 and 3 have type 129 and
    // keep their bare numbers, as forwardingThroughThePopup_data expects.
    me.entries.insert(1, {u"12345"_s, 145, u"Борис"_s, {}});
    me.entries.insert(2, {u"79160000001"_s, 129, u"Анна"_s, {}});
    me.entries.insert(3, {u"2345678"_s, 129, u"Bob"_s, {}});
    return s;
}

// A reply of one line followed by OK, as a forced answer of the handset.
ForcedReply answer(const QString& prefix, const QString& line) {
    // The empty line and OK after the reply line give a complete successful answer. Put in
    // errorFor, it replaces the handset's own reply to commands with this prefix, for example with
    // a non-numeric +CSQ.
    return {prefix, line + u"\r\n\r\nOK"_s};
}

// What the handset has for a forwarding reason: "on <number> <type>", "off
// <number>" or "none".
QString forwardingOf(const HandsetState& s, int reason) {
    // value() gives a default Forwarding for a reason the map lacks, so contains() has to decide
    // "none". An inactive entry that keeps a number reports "off <number>" with no type. An active
    // +12345 of type 145 gives "on +12345 145".
    const Forwarding f = s.forwarding.value(reason);
    if (!s.forwarding.contains(reason) || (f.number.isEmpty() && !f.active))
        return u"none"_s;
    return (f.active ? u"on "_s : u"off "_s) + f.number +
           (f.active ? u" "_s + QString::number(f.type) : QString());
}

// Looks at the busy windows while an operation lets events through.
class BusyWatch {
public:
    // A zero-interval timer fires on each pass of the event loop, so look() runs every time a long
    // operation lets events through. Sampling ends when the watch leaves the test's scope.
    explicit BusyWatch(Inspector* info)
        : m_info(info) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
        m_timer.start();
    }

    // Each distinct progress message, in the order it was first seen.
    QStringList messages;
    // Maximum and position of the visible progress window at the latest sample. Both stay -1 if no
    // window was ever seen.
    int max = -1;
    int lastPosition = -1;
    // Becomes true if any sample saw TfrmProgress::ApplicationOwned().
    bool applicationOwned = false;
    // Starts true and stays true only while every sample finds inspector updates disabled, so it
    // also stays true when no window was sampled.
    bool updatesSuspended = true;
    // Each distinct override-cursor shape seen while a progress window was visible.
    QList<Qt::CursorShape> cursors;

private:
    // Only visible TfrmProgress top-level windows are sampled. Once the window is hidden or gone,
    // the values from earlier samples stay as they were.
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* busy = qobject_cast<TfrmProgress*>(w);
            if (!busy || !busy->isVisible())
                continue;
            const QString message = busy->lbMessage->text();
            if (!messages.contains(message))
                messages << message;
            max = busy->Max();
            lastPosition = busy->Position();
            applicationOwned = applicationOwned || TfrmProgress::ApplicationOwned();
            updatesSuspended = updatesSuspended && !m_info->updatesEnabled();
            if (const QCursor* cursor = QGuiApplication::overrideCursor();
                cursor && !cursors.contains(cursor->shape()))
                cursors << cursor->shape();
        }
    }

    Inspector* m_info;
    QTimer m_timer;
};

} // namespace

class TestPhoneInfoPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pageLayout();
    void openingPollsTheHandset();
    void pollAskedForDuringAPollIsSkipped();
    void refusedQuestionKeepsItsRow();
    void signalThatIsNoNumberEndsThePoll();
    void disconnectedChangesNothing();
    void batteryMeter_data();
    void batteryMeter();
    void meterFollowsTheInspectorAtTheNextPoll();
    void clockButton_data();
    void clockButton();
    void clockRefusedOrDisconnected();
    void forwardingThroughThePopup_data();
    void forwardingThroughThePopup();
    void forwardingRefused();
    void informationFile();
    void demoPhone();

private:
    TfrmMain& start();
    PhoneInfoPage& openPage();
    void pollAgain();
    QStringList commands() const;
    QString shown(const QString& row) const;
    void clickRowButton(const QString& row);
    void expectOnlyBox(const QString& text);

    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
    TfrmMain* m_window = nullptr;
    PhoneInfoPage* m_page = nullptr;
};

// The port name is stored under PORT as file-name bytes, so the program connects to the simulated
// handset when start() runs.
void TestPhoneInfoPage::init() {
    m_program = std::make_unique<ProgramUnderTest>();
    m_handset = std::make_unique<SimulatedHandset>(phone());
    START_HANDSET(*m_handset);
    m_program->store[u"PORT"_s] = QFile::encodeName(m_handset->port());
    // The operator table in the user's data folder replaces the bundled one.
    const QString folder = m_program->profile.programDataFolder();
    QVERIFY(QDir().mkpath(folder));
    QFile table(folder + u"/operators.ini"_s);
    QVERIFY(table.open(QIODevice::WriteOnly));
    // The table maps code 25001 to the operator name the tests expect. demoPhone deletes this file
    // so that the bundled table is used instead.
    table.write(CodePage::toBytes(u"[NetworkOperators]\r\n25001=МТС\r\n"_s));
}

void TestPhoneInfoPage::cleanup() {
    // The check guards against an init() that failed before the program was created. The pointers
    // are cleared so the next test's openPage() builds a new window.
    if (m_program) {
        m_program->stopWithNoBoxLeft();
    }
    m_program.reset();
    m_handset.reset();
    m_window = nullptr;
    m_page = nullptr;
}

// Starts the program, records its page, requires a live connection, then clears the command log so
// commands() shows only what the test itself causes.
TfrmMain& TestPhoneInfoPage::start() {
    m_window = &m_program->start();
    m_page = m_window->InfoPage;
    // QVERIFY returns from the function that contains it. Wrapping it in a lambda keeps that plain
    // return out of start(), which has to return a reference.
    [&] { QVERIFY(m_window->Port->Connected()); }();
    // demoPhone resets m_handset before starting, so there is no log to clear in that case.
    if (m_handset)
        m_handset->server().clearCommandsReceived();
    return *m_window;
}

PhoneInfoPage& TestPhoneInfoPage::openPage() {
    if (!m_window)
        start();
    // TRIGGER sits in a lambda for the same reason as the check in start(). Making the page active
    // is what sends a poll.
    [&] { TRIGGER(m_window->N15); }();
    return *m_page;
}

// Away from the page and back: one more poll.
void TestPhoneInfoPage::pollAgain() {
    // N13 makes the page inactive and N15 makes it active again. openingPollsTheHandset shows that
    // each activation polls exactly once.
    TRIGGER(m_window->N13);
    TRIGGER(m_window->N15);
}

QStringList TestPhoneInfoPage::commands() const {
    QStringList list = m_handset->server().commandsReceived();
    // Keep-alive pings arrive on their own timer, so they are removed to make the comparisons with
    // pollCommands exact.
    list.removeAll(u"AT"_s);
    return list;
}

// The row's value as the inspector's model gives it to any view.
QString TestPhoneInfoPage::shown(const QString& row) const {
    const InspectorModel* model = m_page->PhoneInfo->inspectorModel();
    // findRow locates the row by name and indexOf gives its text-column cell, whose display data
    // is compared. A row's own text() can stay empty while the cell shows a value.
    return model->indexOf(model->findRow(row), InspectorModel::TextColumn).data().toString();
}

void TestPhoneInfoPage::clickRowButton(const QString& row) {
    Inspector* info = m_page->PhoneInfo;
    // An empty rectangle would mean no button is laid out for the row. The click lands at the
    // rectangle's centre, in viewport coordinates.
    const QRect button = info->buttonRect(info->findRow(row));
    QVERIFY(!button.isEmpty());
    QTest::mouseClick(info->viewport(), Qt::LeftButton, {}, button.center());
}

void TestPhoneInfoPage::expectOnlyBox(const QString& text) {
    // Requires exactly one recorded box with this text, then clears the list so later checks start
    // from empty.
    QCOMPARE(m_program->dialogs.boxes, QStringList{text});
    m_program->dialogs.boxes.clear();
}

// Checks the page as built, before it is ever made active: object names, parenting, a 10000 ms
// timer that is not running, the wiring of the save action, and every row.
void TestPhoneInfoPage::pageLayout() {
    TfrmMain& w = start();
    PhoneInfoPage& page = *w.InfoPage;
    QCOMPARE(page.objectName(), u"Settings"_s);
    QCOMPARE(page.parentWidget(), static_cast<QWidget*>(w.WorkPages));
    QCOMPARE(page.RxLabel2->text(), u" О телефоне"_s);
    QCOMPARE(page.findChild<QLabel*>(), page.RxLabel2);
    QCOMPARE(page.PhoneInfo->objectName(), u"PhoneInfo"_s);
    QCOMPARE(page.PhoneInfo->dividerPosition(), 222);
    QCOMPARE(page.PhoneInfoTimer->interval(), 10000);
    QVERIFY(!page.PhoneInfoTimer->isActive());
    QCOMPARE(w.findChild<QAction*>(u"acSavePhoneInfo"_s), page.acSavePhoneInfo);
    QCOMPARE(page.acSavePhoneInfo->text(), u"acSavePhoneInfo"_s);
    QCOMPARE(page.ToolButton4->defaultAction(), page.acSavePhoneInfo);
    QCOMPARE(page.ToolButton4->parentWidget(), static_cast<QWidget*>(page.ToolBar1));
    // The tool bar and the forwarding rows are shown, so saving and
    // forwarding can be reached.
    QVERIFY(!page.ToolBar1->isHidden());

    const InspectorModel* model = page.PhoneInfo->inspectorModel();
    QStringList created;
    QStringList captions;
    // Every row is shown and starts empty. All rows are read-only except the date row, which
    // carries the clock button.
    for (const InspectorRow* row : model->creationOrder()) {
        created << row->name();
        captions << row->caption();
        QVERIFY(row->isShown());
        QCOMPARE(row->text(), QString());
        QCOMPARE(row->isReadOnly(), row->name() != u"PhoneInfoDate");
    }
    QCOMPARE(created, creationOrder);
    QCOMPARE(captions,
             (QStringList{u"Производитель"_s, u"Модель"_s, u"Серийный номер"_s, u"Версия ПО"_s,
                          u"Марка телефона"_s, u"Дата на телефоне"_s, u"Оператор сотовой сети"_s,
                          u"Уровень сигнала в сети"_s, u"Телефон"_s, u"Соединение"_s,
                          u"Заряд аккумулятора"_s, u"Переадресация"_s, u"Центр сообщений"_s,
                          u"Всегда"_s, u"Если недоступен"_s}));
    QStringList displayed;
    // treeOrder() is indented two spaces for rows that have a parent. The expected list puts the
    // identity rows and the meter under the first category, the network rows under the second, and
    // both forwarding rows at top level after the third.
    for (const InspectorRow* row : model->treeOrder())
        displayed << (row->parentRow() ? u"  "_s : QString()) + row->name();
    QCOMPARE(
        displayed,
        (QStringList{u"PhoneInfoRow12"_s, u"  PhoneInfoModelFullName"_s, u"  PhoneInfoManufacter"_s,
                     u"  PhoneInfoModel"_s, u"  PhoneInfoSerial"_s, u"  PhoneInfoFirmware"_s,
                     u"  PhoneInfoDate"_s, u"  PhoneInfoAccuMeter"_s, u"PhoneInfoRow13"_s,
                     u"  PhoneInfoOP"_s, u"  PhoneInfoSignalQuality"_s, u"  PhoneInfoSMSCenter"_s,
                     u"PhoneInfoRow14"_s, u"PhoneInfoAlways"_s, u"PhoneInfoIfBusy"_s}));
    const QColor tooltip = QGuiApplication::palette().color(QPalette::ToolTipBase);
    // The three category rows use the palette's tooltip colour as the background of both columns.
    for (const char16_t* name : {u"PhoneInfoRow12", u"PhoneInfoRow13", u"PhoneInfoRow14"}) {
        const InspectorRow* row = page.row(name);
        QCOMPARE(row->kind(), Kind::Category);
        QCOMPARE(row->cellStyle(InspectorModel::CaptionColumn).background, tooltip);
        QCOMPARE(row->cellStyle(InspectorModel::TextColumn).background, tooltip);
    }
    QCOMPARE(page.row(u"PhoneInfoDate")->kind(), Kind::Button);
    QCOMPARE(page.row(u"PhoneInfoAccuMeter")->kind(), Kind::Graphic);
    for (const char16_t* name : {u"PhoneInfoAlways", u"PhoneInfoIfBusy"}) {
        QCOMPARE(page.row(name)->kind(), Kind::Popup);
        // Both forwarding rows share the main window's single look-up panel as their pop-up.
        QCOMPARE(page.row(name)->popupWidget(), static_cast<QWidget*>(w.LookupPanel));
    }
    // The look-up panel is the main window's, over the left address book.
    QCOMPARE(w.LookupPanel->parentWidget(), static_cast<QWidget*>(&w));
    QVERIFY(w.LookupPanel->isHidden());
    QCOMPARE(w.LookupPanel->LookupDS->table(), &w.LeftFrame->PhoneBook);
    QVERIFY(!w.LookupAccepted);

    // Nothing read yet: an empty meter, the level unknown.
    QCOMPARE(page.BatteryLevel, -1);
    const QColor base = page.PhoneInfo->palette().color(QPalette::Base);
    const QImage blank = page.row(u"PhoneInfoAccuMeter")->picture();
    QVERIFY(!blank.isNull());
    // A level of -1 draws no bar, so every pixel on the bottom line has the inspector's base
    // colour.
    for (int x = 0; x < blank.width(); ++x)
        QCOMPARE(QColor(blank.pixel(x, blank.height() - 1)), base);
    QVERIFY(commands().isEmpty()); // the page is not active: no poll
}

// The first activation polls once, fills each value row from the handset, and leaves the category,
// forwarding and meter rows with empty text.
void TestPhoneInfoPage::openingPollsTheHandset() {
    start();
    BusyWatch watch(m_page->PhoneInfo);
    PhoneInfoPage& page = openPage();
    QCOMPARE(commands(), pollCommands);
    QCOMPARE(shown(u"PhoneInfoManufacter"_s), u"MTK1"_s);
    QCOMPARE(shown(u"PhoneInfoModel"_s), u"KV-220"_s);
    QCOMPARE(shown(u"PhoneInfoSerial"_s), u"12345"_s);
    QCOMPARE(shown(u"PhoneInfoFirmware"_s), u"KV220_V1.04"_s);
    QCOMPARE(shown(u"PhoneInfoModelFullName"_s), u"KV-220 GSM 900/1800"_s);
    // The date cell reads yy/MM/dd,HH:mm:ss, and the "20" prefix lets its first 17 characters
    // parse with a four-digit year. The simulated clock has to be within a minute of the
    // computer's.
    const QDateTime phoneClock = QDateTime::fromString(u"20"_s + shown(u"PhoneInfoDate"_s).left(17),
                                                       u"yyyy/MM/dd,HH:mm:ss"_s);
    QVERIFY2(qAbs(phoneClock.secsTo(QDateTime::currentDateTime())) < 60,
             qPrintable(shown(u"PhoneInfoDate"_s)));
    QCOMPARE(page.BatteryLevel, 85);
    QCOMPARE(page.row(u"PhoneInfoAccuMeter")->pictureText(), u"85%"_s);
    QCOMPARE(shown(u"PhoneInfoOP"_s), u"МТС"_s);
    // The signal value follows 113 - 2 * RSSI: with RSSI 15 that gives 113 - 30 = 83, shown as
    // "-83db".
    QCOMPARE(shown(u"PhoneInfoSignalQuality"_s), u"-83db"_s);
    QCOMPARE(shown(u"PhoneInfoSMSCenter"_s), u"+79168999100"_s);
    for (const char16_t* empty : {u"PhoneInfoRow12", u"PhoneInfoRow13", u"PhoneInfoRow14",
                                  u"PhoneInfoAlways", u"PhoneInfoIfBusy", u"PhoneInfoAccuMeter"})
        QCOMPARE(page.row(empty)->text(), QString());

    // The busy window without an owner, the background-work cursor, the
    // inspector frozen; all gone afterwards.
    QCOMPARE(watch.messages, QStringList{u"Чтение настроек"_s});
    // The last position, 10, equals the number of poll commands; the maximum is 16.
    QCOMPARE(watch.max, 16);
    QCOMPARE(watch.lastPosition, 10);
    QVERIFY(!watch.applicationOwned);
    // Still true, so every sample taken during the poll found the inspector frozen.
    QVERIFY(watch.updatesSuspended);
    QCOMPARE(watch.cursors, QList<Qt::CursorShape>{Qt::BusyCursor});
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(m_page->PhoneInfo->updatesEnabled());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmProgress*>(w));

    // Staying on the page asks nothing more, keep-alives aside; choosing it
    // again while it is active neither.
    m_handset->server().clearCommandsReceived();
    // Waits past one keep-alive interval so at least one "AT" ping arrives. The empty commands()
    // then shows that no second poll happened.
    QTest::qWait(TCOMPort::KeepAliveInterval + 500);
    QVERIFY(m_handset->server().commandsReceived().contains(u"AT"_s));
    // Choosing the page again while it is already active sends nothing.
    TRIGGER(m_window->N15);
    QVERIFY(commands().isEmpty());
    // Each time the page becomes active it is polled once.
    pollAgain();
    QCOMPARE(commands(), pollCommands);
}

// Calls the timer handler once from inside a running poll. The re-entrant call must send nothing
// of its own, leaving exactly one set of poll commands.
void TestPhoneInfoPage::pollAskedForDuringAPollIsSkipped() {
    start();
    // While the busy window lets events through, something asks for the
    // poll again: the poll under way already does it.
    int asked = 0;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    connect(&meanwhile, &QTimer::timeout, &meanwhile, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The asked == 0 guard limits this to the first sample that sees the progress window,
            // so the handler is entered once.
            if (qobject_cast<TfrmProgress*>(w) && asked == 0) {
                ++asked;
                m_page->PhoneInfoTimerTimer();
            }
        }
    });
    meanwhile.start();
    openPage();
    meanwhile.stop();
    QCOMPARE(asked, 1);
    QCOMPARE(commands(), pollCommands);
    QCOMPARE(shown(u"PhoneInfoSMSCenter"_s), u"+79168999100"_s);
    // Afterwards the page polls as before.
    pollAgain();
    // The log was not cleared after the first poll, so the second poll's commands are appended to
    // it.
    QCOMPARE(commands(), pollCommands + pollCommands);
}

// An ERROR for at+cgmm keeps the model row's earlier value and shows no box. The poll still goes
// on, since the firmware row picks up the new version.
void TestPhoneInfoPage::refusedQuestionKeepsItsRow() {
    openPage();
    HandsetState s = m_handset->server().state();
    s.identity.model = u"KV-999"_s;
    s.identity.firmware = u"KV220_V2.00"_s;
    m_handset->server().setState(s);
    m_handset->setOptions([](HandsetOptions& o) { o.errorFor = {{u"at+cgmm"_s, u"ERROR"_s}}; });
    m_handset->server().clearCommandsReceived();
    pollAgain();
    QCOMPARE(commands(), pollCommands);
    QCOMPARE(shown(u"PhoneInfoModel"_s), u"KV-220"_s);
    QCOMPARE(shown(u"PhoneInfoFirmware"_s), u"KV220_V2.00"_s);
    QVERIFY(m_program->dialogs.boxes.isEmpty());
}

// A non-numeric +CSQ raises one error box and ends the poll there. The firmware, read earlier in
// the poll, is updated, while the signal and message-centre rows keep their old values. The
// cursor, inspector updates, progress window and port hold are all released.
void TestPhoneInfoPage::signalThatIsNoNumberEndsThePoll() {
    openPage();
    HandsetState s = m_handset->server().state();
    s.identity.firmware = u"KV220_V2.00"_s;
    s.messageCentre = u"79160000000"_s;
    m_handset->server().setState(s);
    m_handset->setOptions(
        [](HandsetOptions& o) { o.errorFor = {answer(u"at+csq"_s, u"+CSQ: x,0"_s)}; });
    m_handset->server().clearCommandsReceived();
    pollAgain();
    expectOnlyBox(u"Kelvor: Адресная книга: 'x' is not a valid integer value."_s);
    QCOMPARE(commands(), pollCommands.first(9));
    QCOMPARE(shown(u"PhoneInfoFirmware"_s), u"KV220_V2.00"_s);
    QCOMPARE(shown(u"PhoneInfoSignalQuality"_s), u"-83db"_s);
    QCOMPARE(shown(u"PhoneInfoSMSCenter"_s), u"+79168999100"_s);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(m_page->PhoneInfo->updatesEnabled());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmProgress*>(w));
    QVERIFY(!m_window->Port->IsHeld());
}

// Silencing "AT" makes the explicit keep-alive fail and drop the connection. The next activation
// then sends nothing, and the rows, level and meter picture keep what the first poll gave them.
void TestPhoneInfoPage::disconnectedChangesNothing() {
    PhoneInfoPage& page = openPage();
    const QImage meter = page.BatteryBitmap;
    // The handset stops answering; the next keep-alive notices.
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    m_window->Port->KeepAlive();
    QVERIFY(!m_window->Port->Connected());
    HandsetState s = m_handset->server().state();
    s.identity.model = u"KV-999"_s;
    s.batteryLevel = 10;
    m_handset->server().setState(s);
    m_handset->server().clearCommandsReceived();
    pollAgain();
    QVERIFY(commands().isEmpty());
    QCOMPARE(shown(u"PhoneInfoModel"_s), u"KV-220"_s);
    QCOMPARE(page.BatteryLevel, 85);
    QCOMPARE(page.BatteryBitmap, meter);
    QVERIFY(m_program->dialogs.boxes.isEmpty());
}

// The level is the second field after the comma, or the only field when there is no comma. A third
// field such as millivolts is ignored, so "0,97,4165" gives 97. A non-number gives -1, the same as
// nothing read.
void TestPhoneInfoPage::batteryMeter_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("level");
    QTest::newRow("85") << u"+CBC: 0,85"_s << 85;
    QTest::newRow("full") << u"+CBC: 1,100"_s << 100;
    QTest::newRow("empty") << u"+CBC: 2,0"_s << 0;
    QTest::newRow("level alone") << u"+CBC: 33"_s << 33;
    QTest::newRow("with millivolts") << u"+CBC: 0,97,4165"_s << 97;
    QTest::newRow("no number") << u"+CBC: 0,x"_s << -1;
}

void TestPhoneInfoPage::batteryMeter() {
    QFETCH(QString, reply);
    QFETCH(int, level);
    // The forced +CBC answer is in place before the page opens, so the very first poll reads it.
    m_handset->setOptions([&](HandsetOptions& o) { o.errorFor = {answer(u"at+cbc"_s, reply)}; });
    PhoneInfoPage& page = openPage();
    QCOMPARE(page.BatteryLevel, level);
    Inspector* info = page.PhoneInfo;
    const QImage meter = page.BatteryBitmap;
    // The picture is one pixel narrower than the value column and exactly one row high.
    QCOMPARE(meter.size(), QSize(info->valueWidth() - 1, info->rowHeight()));
    QCOMPARE(page.row(u"PhoneInfoAccuMeter")->picture(), meter);
    QCOMPARE(page.row(u"PhoneInfoAccuMeter")->pictureText(), QString::number(level) + u'%');
    // The bar covers the level's share of the width; the rest is the cell's colour.
    const QColor base = info->palette().color(QPalette::Base);
    // Bar width is the level's share of the width, truncated. With a width of 199 and level 85, 85
    // * 1.99 = 169.15 gives 169 coloured pixels. Level -1 gives a negative product, which qMax
    // raises to 0.
    const int bar = qMax(0, int(std::trunc(level * (meter.width() / 100.0))));
    const int bottom = meter.height() - 1;
    // Only the bottom line is checked, because the percentage text at the top also changes pixels.
    for (int x = 0; x < meter.width(); ++x)
        QVERIFY2((QColor(meter.pixel(x, bottom)) != base) == (x < bar),
                 qPrintable(u"x %1, bar %2"_s.arg(x).arg(bar)));
    // The level's text is written dark at the top, centred.
    QImage expected(meter.size(), QImage::Format_RGB32);
    // The result is compared with PaintPercentBar's output for the same level and base colour.
    // Because the target image starts uninitialised, equality needs every pixel to be painted.
    PaintPercentBar(expected, level, base);
    QCOMPARE(meter, expected);
}

// Widening the window widens the value column, but the meter keeps the size it was drawn at until
// the next poll redraws it.
void TestPhoneInfoPage::meterFollowsTheInspectorAtTheNextPoll() {
    PhoneInfoPage& page = openPage();
    const QSize before = page.BatteryBitmap.size();
    m_window->resize(m_window->width() + 120, m_window->height());
    // QTRY_VERIFY waits for the layout to settle after the resize.
    QTRY_VERIFY(page.PhoneInfo->valueWidth() - 1 > before.width());
    QCOMPARE(page.BatteryBitmap.size(), before); // drawn at the size of its poll
    pollAgain();
    QCOMPARE(page.BatteryBitmap.size(),
             QSize(page.PhoneInfo->valueWidth() - 1, page.PhoneInfo->rowHeight()));
}

void TestPhoneInfoPage::clockButton_data() {
    QTest::addColumn<Dialogs::Button>("answer");
    QTest::newRow("yes") << Dialogs::Yes;
    QTest::newRow("no") << Dialogs::No;
}

void TestPhoneInfoPage::clockButton() {
    QFETCH(Dialogs::Button, answer);
    PhoneInfoPage& page = openPage();
    // The fixed clock includes 700 ms, which must not show up in the command, since that has whole
    // seconds only.
    page.Clock = [] { return QDateTime(QDate(2006, 5, 20), QTime(14, 3, 9, 700)); };
    const QString polled = shown(u"PhoneInfoDate"_s);
    const qint64 offset = m_handset->server().state().clockOffsetSeconds;
    m_handset->server().clearCommandsReceived();
    // The scripted answer to the question box, either Yes or No for this data row.
    m_program->dialogs.answers = {answer};

    clickRowButton(u"PhoneInfoDate"_s);
    QCOMPARE(m_program->dialogs.messageBoxes.size(), 1);
    const ScriptedDialogs::Box box = m_program->dialogs.messageBoxes.first();
    QCOMPARE(box.caption, u"Синхронизация"_s);
    QCOMPARE(box.text, u"Синхронизировать дату на телефоне с компьютером?"_s);
    QCOMPARE(box.icon, Dialogs::Icon::Question);
    QCOMPARE(box.buttons, Dialogs::Yes | Dialogs::No);
    // The question box is also recorded as text in boxes, so that list is cleared here.
    m_program->dialogs.boxes.clear();
    if (answer == Dialogs::No) {
        QVERIFY(commands().isEmpty());
        QCOMPARE(shown(u"PhoneInfoDate"_s), polled);
        QCOMPARE(m_handset->server().state().clockOffsetSeconds, offset);
        return;
    }
    // A single command sets the clock, in yy/MM/dd,HH:mm:ss inside quotes. The date row shows the
    // same text straight away.
    QCOMPARE(commands(), QStringList{u"at+cclk=\"06/05/20,14:03:09\""_s});
    QCOMPARE(shown(u"PhoneInfoDate"_s), u"06/05/20,14:03:09"_s);
    // The handset keeps the new clock as an offset from the computer's current time. Five seconds
    // of slack allows for elapsed test time.
    const qint64 expected =
        QDateTime::currentDateTime().secsTo(QDateTime(QDate(2006, 5, 20), QTime(14, 3, 9)));
    QVERIFY(qAbs(m_handset->server().state().clockOffsetSeconds - expected) <= 5);
    // The next poll reads the clock the handset now keeps.
    pollAgain();
    // Only the prefix is compared, since the handset's clock keeps running and the minute may have
    // moved on by the next poll.
    QVERIFY2(shown(u"PhoneInfoDate"_s).startsWith(u"06/05/20,14:0"_s),
             qPrintable(shown(u"PhoneInfoDate"_s)));
}

// An ERROR for setting the clock shows the question and then one error box, and the date row keeps
// its polled value.
void TestPhoneInfoPage::clockRefusedOrDisconnected() {
    PhoneInfoPage& page = openPage();
    page.Clock = [] { return QDateTime(QDate(2006, 5, 20), QTime(14, 3, 9)); };
    const QString polled = shown(u"PhoneInfoDate"_s);
    m_handset->setOptions([](HandsetOptions& o) { o.errorFor = {{u"at+cclk="_s, u"ERROR"_s}}; });
    clickRowButton(u"PhoneInfoDate"_s);
    QCOMPARE(m_program->dialogs.boxes,
             (QStringList{u"Синхронизация: Синхронизировать дату на телефоне с компьютером?"_s,
                          u"Kelvor: Адресная книга: Ошибка при установке даты."_s}));
    m_program->dialogs.boxes.clear();
    QCOMPARE(shown(u"PhoneInfoDate"_s), polled);

    // Not connected: nothing is asked, nothing sent.
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    m_window->Port->KeepAlive();
    m_handset->server().clearCommandsReceived();
    clickRowButton(u"PhoneInfoDate"_s);
    QVERIFY(m_program->dialogs.boxes.isEmpty());
    QVERIFY(commands().isEmpty());
}

void TestPhoneInfoPage::forwardingThroughThePopup_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("how");
    // Each column's use: row is the forwarding row, how is the action in the pop-up, text is the
    // row's display afterwards, and forwarding is the handset's state as forwardingOf renders it.
    QTest::addColumn<QString>("command"); // empty: nothing is sent
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("forwarding");

    // Reason 0 goes with PhoneInfoAlways and reason 1 with PhoneInfoIfBusy. A type-145 entry keeps
    // its plus in the command, and a type-129 entry does not.
    QTest::newRow("always, double-click")
        << u"PhoneInfoAlways"_s << u"double-click Борис"_s << u"at+ccfc=0,3,\"+12345\""_s
        << u"+12345"_s << u"on +12345 145"_s;
    QTest::newRow("if busy, double-click")
        << u"PhoneInfoIfBusy"_s << u"double-click Анна"_s << u"at+ccfc=1,3,\"79160000001\""_s
        << u"79160000001"_s << u"on 79160000001 129"_s;
    QTest::newRow("always, typed and OK")
        << u"PhoneInfoAlways"_s << u"type +7916555 OK"_s << u"at+ccfc=0,3,\"+7916555\""_s
        << u"+7916555"_s << u"on +7916555 145"_s;
    QTest::newRow("if busy, searched and double-clicked")
        << u"PhoneInfoIfBusy"_s << u"search bo"_s << u"at+ccfc=1,3,\"2345678\""_s << u"2345678"_s
        << u"on 2345678 129"_s;
    // Emptying the number and confirming sends mode 4 for the reason, with no number, and leaves
    // no forwarding.
    QTest::newRow("always, emptied and OK")
        << u"PhoneInfoAlways"_s << u"clear OK"_s << u"at+ccfc=0,4"_s << QString() << u"none"_s;
    QTest::newRow("if busy, emptied and OK")
        << u"PhoneInfoIfBusy"_s << u"clear OK"_s << u"at+ccfc=1,4"_s << QString() << u"none"_s;
    // Escape and closing without choosing send nothing and keep the forwarding set in the test's
    // first step.
    QTest::newRow("Esc") << u"PhoneInfoAlways"_s << u"esc"_s << QString() << u"+79990000000"_s
                         << u"on +79990000000 145"_s;
    QTest::newRow("closed without choosing") << u"PhoneInfoIfBusy"_s << u"close"_s << QString()
                                             << u"+79990000000"_s << u"on +79990000000 145"_s;
}

void TestPhoneInfoPage::forwardingThroughThePopup() {
    QFETCH(QString, row);
    QFETCH(QString, how);
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QString, forwarding);
    TfrmMain& w = start();
    // The address book is read first, so the pop-up lists the three ME entries.
    TRIGGER(w.LeftFrame->AC_READ_BOOK);
    PhoneInfoPage& page = openPage();
    LookupPanel* lookup = w.LookupPanel;
    Inspector* info = page.PhoneInfo;
    const int reason = row == u"PhoneInfoAlways" ? 0 : 1;

    // Forwarding set before through the same row.
    clickRowButton(row);
    QVERIFY(info->isPopupVisible());
    QCOMPARE(lookup->edPhone->text(), QString());
    lookup->edPhone->setText(u"+79990000000"_s);
    CLICK(lookup->cxButton2);
    QCOMPARE(shown(row), u"+79990000000"_s);
    QCOMPARE(forwardingOf(m_handset->server().state(), reason), u"on +79990000000 145"_s);
    m_handset->server().clearCommandsReceived();

    // The watch starts only after the first pass, so it records just the operation under test.
    BusyWatch watch(info);
    clickRowButton(row);
    QVERIFY(info->isPopupVisible());
    QCOMPARE(lookup->window(), static_cast<QWidget*>(info->popupWindow()));
    // The pop-up opens on the row's number, nothing chosen yet.
    QCOMPARE(lookup->edPhone->text(), u"+79990000000"_s);
    QVERIFY(!w.LookupAccepted);
    QCOMPARE(lookup->LookupDS->rowCount(), 3);

    QTableView* grid = lookup->ViewLookup;
    if (how.startsWith(u"double-click ")) {
        // mid(13) drops "double-click ", which is 13 characters, leaving the name.
        QVERIFY(doubleClickName(*lookup, how.mid(13)));
    } else if (how.startsWith(u"type ")) {
        lookup->edPhone->clear();
        // section(' ', 1, 1) takes the second word, so "type +7916555 OK" types "+7916555".
        QTest::keyClicks(lookup->edPhone, how.section(u' ', 1, 1));
        CLICK(lookup->cxButton2);
    } else if (how.startsWith(u"search ")) {
        // Typing into the grid starts an incremental search that moves the current index to the
        // matching entry. That entry is then clicked and double-clicked.
        QTest::keyClicks(grid, how.section(u' ', 1, 1));
        QCOMPARE(lookup->searchText(), u"bo"_s);
        const QPoint at = grid->visualRect(grid->currentIndex()).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    } else if (how == u"clear OK") {
        // The first button empties the number but leaves the pop-up open; the second confirms.
        CLICK(lookup->cxButton1);
        QVERIFY(info->isPopupVisible());
        CLICK(lookup->cxButton2);
    } else if (how == u"esc") {
        // The number is edited before cancelling to show that edits are discarded.
        lookup->edPhone->setText(u"+111"_s);
        QTest::keyClick(grid, Qt::Key_Escape);
    } else {
        lookup->edPhone->setText(u"+111"_s);
        // closePopup(false) closes the pop-up without accepting it.
        info->closePopup(false);
    }
    QTRY_VERIFY(!info->isPopupVisible());
    // After closing, the panel is hidden and belongs to the main window again.
    QVERIFY(lookup->isHidden());
    QCOMPARE(lookup->parentWidget(), static_cast<QWidget*>(&w));

    QCOMPARE(commands(), command.isEmpty() ? QStringList() : QStringList{command});
    QCOMPARE(shown(row), text);
    QCOMPARE(forwardingOf(m_handset->server().state(), reason), forwarding);
    // Only the row's own reason is touched; the other one stays "none".
    QCOMPARE(forwardingOf(m_handset->server().state(), 1 - reason), u"none"_s);
    QVERIFY(m_program->dialogs.boxes.isEmpty());
    if (!command.isEmpty()) {
        // A command that is sent shows its own progress message with a maximum of 2, under the
        // wait cursor rather than the poll's busy cursor.
        QCOMPARE(watch.messages, QStringList{u"Устанавливается переадресация"_s});
        QCOMPARE(watch.max, 2);
        QVERIFY(!watch.applicationOwned);
        QCOMPARE(watch.cursors, QList<Qt::CursorShape>{Qt::WaitCursor});
    } else {
        QVERIFY(watch.messages.isEmpty());
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

// An ERROR for at+ccfc shows one error box and leaves the row and the handset without forwarding.
// The cursor, progress window and port hold are all released.
void TestPhoneInfoPage::forwardingRefused() {
    TfrmMain& w = start();
    PhoneInfoPage& page = openPage();
    m_handset->setOptions([](HandsetOptions& o) { o.errorFor = {{u"at+ccfc"_s, u"ERROR"_s}}; });
    clickRowButton(u"PhoneInfoAlways"_s);
    QVERIFY(page.PhoneInfo->isPopupVisible());
    w.LookupPanel->edPhone->setText(u"+12345"_s);
    CLICK(w.LookupPanel->cxButton2);
    QTRY_COMPARE(m_program->dialogs.boxes.size(), 1);
    expectOnlyBox(u"Kelvor: Адресная книга: Ошибка установки переадресации."_s);
    QCOMPARE(shown(u"PhoneInfoAlways"_s), QString());
    QCOMPARE(forwardingOf(m_handset->server().state(), 0), u"none"_s);
    QVERIFY(!QGuiApplication::overrideCursor());
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmProgress*>(top));
    QVERIFY(!w.Port->IsHeld());
}

void TestPhoneInfoPage::informationFile() {
    TfrmMain& w = start();
    PhoneInfoPage& page = openPage();
    clickRowButton(u"PhoneInfoIfBusy"_s);
    w.LookupPanel->edPhone->setText(u"+12345"_s);
    CLICK(w.LookupPanel->cxButton2);
    QCOMPARE(shown(u"PhoneInfoIfBusy"_s), u"+12345"_s);

    const QString path = m_program->profile.root() + u"/saved/12345.txt"_s;
    QVERIFY(QDir().mkpath(m_program->profile.root() + u"/saved"_s));
    // Cancelled: nothing is written.
    TRIGGER(page.acSavePhoneInfo);
    QVERIFY(!QFile::exists(path));
    m_program->dialogs.paths = {path};
    TRIGGER(page.acSavePhoneInfo);
    // Both triggers opened a save dialog, so two are recorded; the last one is checked.
    QCOMPARE(m_program->dialogs.fileDialogs.size(), 2);
    const ScriptedDialogs::FileDialog dialog = m_program->dialogs.fileDialogs.last();
    QCOMPARE(dialog.kind, u"save"_s);
    QCOMPARE(dialog.proposedName, u"12345.txt"_s);
    QCOMPARE(dialog.filter, u"Тестовые файлы|*.txt|Все файлы|*.*"_s);
    QCOMPARE(dialog.defaultSuffix, u"txt"_s);
    // The save dialog is also recorded in boxes, so that list is cleared here.
    m_program->dialogs.boxes.clear();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Each row in creation order becomes caption, two tabs, value, CRLF. Categories and the meter
    // write empty values. Fifteen rows give 15 line ends and 30 tabs.
    const QString expected = u"Производитель\t\tMTK1\r\n"
                             u"Модель\t\tKV-220\r\n"
                             u"Серийный номер\t\t12345\r\n"
                             u"Версия ПО\t\tKV220_V1.04\r\n"
                             u"Марка телефона\t\tKV-220 GSM 900/1800\r\n"
                             u"Дата на телефоне\t\t"_s +
                             shown(u"PhoneInfoDate"_s) +
                             u"\r\n"
                             u"Оператор сотовой сети\t\tМТС\r\n"
                             u"Уровень сигнала в сети\t\t-83db\r\n"
                             u"Телефон\t\t\r\n"
                             u"Соединение\t\t\r\n"
                             u"Заряд аккумулятора\t\t\r\n"
                             u"Переадресация\t\t\r\n"
                             u"Центр сообщений\t\t+79168999100\r\n"
                             u"Всегда\t\t\r\n"
                             u"Если недоступен\t\t+12345\r\n"_s;
    QCOMPARE(bytes, CodePage::toBytes(expected));
    QCOMPARE(bytes.count("\r\n"), 15);
    QCOMPARE(bytes.count('\t'), 30);

    // Not connected: the command is off.
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = {u"AT"_s}; });
    w.Port->KeepAlive();
    // Update handlers are run explicitly so the action's enabled state reflects the lost
    // connection.
    runUpdateHandlers();
    QVERIFY(!page.acSavePhoneInfo->isEnabled());
}

// The demo: kelvor-handset with the bundled demo phone in its state file, the
// bundled operator table.
void TestPhoneInfoPage::demoPhone() {
    // The simulated handset is not used here. Deleting the user's operator table makes the program
    // fall back on the bundled one.
    m_handset.reset();
    QVERIFY(QFile::remove(m_program->profile.programDataFolder() + u"/operators.ini"_s));
    DemoHandset handset(m_program->profile);
    QVERIFY(handset.start());
    const std::optional<HandsetState>& demo = handset.demo;
    // The demo handset's link takes the place of the simulated port under PORT.
    m_program->store[u"PORT"_s] = QFile::encodeName(handset.link);

    TfrmMain& w = start();
    TRIGGER(w.LeftFrame->AC_READ_BOOK);
    PhoneInfoPage& page = openPage();

    // What the demo phone tells about itself.
    QCOMPARE(shown(u"PhoneInfoManufacter"_s), demo->identity.manufacturer);
    QCOMPARE(shown(u"PhoneInfoModel"_s), demo->identity.model);
    QCOMPARE(shown(u"PhoneInfoSerial"_s), demo->identity.imei);
    QCOMPARE(shown(u"PhoneInfoFirmware"_s), demo->identity.firmware);
    QCOMPARE(shown(u"PhoneInfoModelFullName"_s), demo->identity.ati3);
    const QDateTime phoneClock = QDateTime::fromString(u"20"_s + shown(u"PhoneInfoDate"_s).left(17),
                                                       u"yyyy/MM/dd,HH:mm:ss"_s);
    // The demo phone's clock runs at its stored offset from the computer's, so that offset is
    // added before comparing.
    QVERIFY2(qAbs(phoneClock.secsTo(
                 QDateTime::currentDateTime().addSecs(demo->clockOffsetSeconds))) < 60,
             qPrintable(shown(u"PhoneInfoDate"_s)));
    QCOMPARE(page.BatteryLevel, demo->batteryLevel);
    QCOMPARE(page.row(u"PhoneInfoAccuMeter")->pictureText(),
             QString::number(demo->batteryLevel) + u'%');
    // The network's name as the bundled table gives it for the code the phone
    // answers with: the Russian name kept by hand.
    const QString operatorName =
        IniFileReader(qEnvironmentVariable("KELVOR_SHARE") + u"/operators.ini"_s)
            .ReadString(u"NetworkOperators"_s, demo->operatorCode);
    QCOMPARE(operatorName, u"МТС"_s);
    QCOMPARE(shown(u"PhoneInfoOP"_s), operatorName);
    // The same formula as for the simulated phone, applied to the demo's RSSI.
    QCOMPARE(shown(u"PhoneInfoSignalQuality"_s), u"-%1db"_s.arg(113 - 2 * demo->signalRssi));
    QCOMPARE(shown(u"PhoneInfoSMSCenter"_s),
             (demo->messageCentreType == 145 ? u"+"_s : QString()) + demo->messageCentre);

    // The clock button copies the computer's clock to the phone, which keeps it.
    const QDateTime computer(QDate(2031, 2, 3), QTime(4, 5, 6));
    page.Clock = [computer] { return computer; };
    clickRowButton(u"PhoneInfoDate"_s);
    expectOnlyBox(u"Синхронизация: Синхронизировать дату на телефоне с компьютером?"_s);
    QCOMPARE(shown(u"PhoneInfoDate"_s), u"31/02/03,04:05:06"_s);
    // saved() gives the state the demo handset stored, which checks that the new offset was kept
    // and the clock zone left unchanged.
    std::optional<HandsetState> saved = handset.saved();
    QVERIFY(saved);
    const qint64 offset = QDateTime::currentDateTime().secsTo(computer);
    QVERIFY2(qAbs(saved->clockOffsetSeconds - offset) <= 5,
             qPrintable(QString::number(saved->clockOffsetSeconds)));
    QCOMPARE(saved->clockZone, demo->clockZone);
    pollAgain();
    QVERIFY2(shown(u"PhoneInfoDate"_s).startsWith(u"31/02/03,04:0"_s),
             qPrintable(shown(u"PhoneInfoDate"_s)));

    // "Всегда" forwards to a record of the demo phone chosen in the pop-up.
    const PhoneBookEntry boris = demo->memories.value(u"ME"_s).entries.value(2);
    QVERIFY(!boris.name.isEmpty());
    const QString borisNumber = (boris.type == 145 ? u"+"_s : QString()) + boris.number;
    LookupPanel* lookup = w.LookupPanel;
    Inspector* info = page.PhoneInfo;
    clickRowButton(u"PhoneInfoAlways"_s);
    QVERIFY(info->isPopupVisible());
    QCOMPARE(lookup->edPhone->text(), QString());
    // The pop-up lists as many rows as the demo's ME memory has entries.
    QCOMPARE(lookup->LookupDS->rowCount(), demo->memories.value(u"ME"_s).entries.size());
    QVERIFY(doubleClickName(*lookup, boris.name));
    QTRY_VERIFY(!info->isPopupVisible());
    QCOMPARE(shown(u"PhoneInfoAlways"_s), borisNumber);
    saved = handset.saved();
    QVERIFY(saved);
    QCOMPARE(forwardingOf(*saved, 0), u"on "_s + borisNumber + u' ' + QString::number(boris.type));
    QCOMPARE(forwardingOf(*saved, 1), forwardingOf(*demo, 1));

    // Cancelled: the box emptied and "OK".
    clickRowButton(u"PhoneInfoAlways"_s);
    QVERIFY(info->isPopupVisible());
    QCOMPARE(lookup->edPhone->text(), borisNumber);
    CLICK(lookup->cxButton1);
    QCOMPARE(lookup->edPhone->text(), QString());
    CLICK(lookup->cxButton2);
    QTRY_VERIFY(!info->isPopupVisible());
    QCOMPARE(shown(u"PhoneInfoAlways"_s), QString());
    saved = handset.saved();
    QVERIFY(saved);
    QCOMPARE(forwardingOf(*saved, 0), u"none"_s);
    QCOMPARE(forwardingOf(*saved, 1), forwardingOf(*demo, 1));

    // The information file, named after the serial number.
    const QString path = m_program->profile.root() + u"/"_s + demo->identity.imei + u".txt"_s;
    m_program->dialogs.paths = {path};
    TRIGGER(page.acSavePhoneInfo);
    // The scripted save dialog is recorded in boxes as "save: " with empty text.
    expectOnlyBox(u"save: "_s);
    QCOMPARE(m_program->dialogs.fileDialogs.constLast().proposedName,
             demo->identity.imei + u".txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // chopped(2) drops the final CRLF, so splitting gives exactly the 15 rows with no empty last
    // item.
    const QStringList lines = CodePage::fromBytes(bytes.chopped(2)).split(u"\r\n"_s);
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines[0], u"Производитель\t\t"_s + demo->identity.manufacturer);
    QCOMPARE(lines[2], u"Серийный номер\t\t"_s + demo->identity.imei);
    QCOMPARE(lines[6], u"Оператор сотовой сети\t\t"_s + operatorName);
    QCOMPARE(lines[12], u"Центр сообщений\t\t"_s + shown(u"PhoneInfoSMSCenter"_s));
    // The line for the first forwarding row is empty because forwarding was just turned off.
    QCOMPARE(lines[13], u"Всегда\t\t"_s);
    // Stopped here while the demo handset, local to this test, still exists.
    m_program->stop();
}

QTEST_MAIN(TestPhoneInfoPage)
#include "test_phoneinfopage.moc"
