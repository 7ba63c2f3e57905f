/*
 * Tests the port settings dialog against simulated handsets, each served on its own pty and
 * reached through a link in the test profile's runtime folder. A test first sets the candidate
 * ports with SetPortCandidates and opens a TCOMPort channel on a stored port. ListPorts then fills
 * the group of port buttons from that channel, and the test drives the dialog with clicks and
 * keys. It checks the chosen port, the Save action, the message boxes collected by the scripted
 * dialogs and the channel's final state. init gives each test a fresh profile and scripted
 * dialogs, and cleanup removes the candidate override and tears both down.
 */
#include "app/U_frmProgress.h"
#include "app/U_frmSettings.h"
#include "link/TCOMPort.h"
#include "platform/Dialogs.h"
#include "sim/HandsetServer.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestProfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// How a simulated phone answers. Mtk1 keeps the demo state, OtherMaker reports a different
// manufacturer, and Silent is set to stay silent for the AT command.
enum class Answer { Mtk1, OtherMaker, Silent };

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layout();
    void listing_data();
    void listing();
    void portsThatCannotBeOpenedAreLeftOut();
    void saveIsEnabledByAChosenPort();
    void searchStopsAtTheFirstHandset();
    void searchWithoutHandset_data();
    void searchWithoutHandset();
    void save_data();
    void save();
    void saveOnAPortThatWentAway();
    void cancelReopensTheOldPort_data();
    void cancelReopensTheOldPort();
    void typedDevicePath();
    void escapeEndsTheModalDialog();

private:
    // A simulated phone on its own pty, reachable through <runtime>/kelvor-<name>.
    HandsetServer* startPhone(const QString& name, Answer answer);
    // Finds the button in GROUP_PORTS whose text equals path, or returns nullptr when no button
    // matches. Callers that click the result therefore assume the port was listed.
    QRadioButton* item(TfrmSettings& dialog, const QString& path);

    std::unique_ptr<TestProfile> m_profile;
    // Owns the servers started by startPhone. The raw pointers it hands out stay valid until
    // cleanup clears this vector.
    std::vector<std::unique_ptr<HandsetServer>> m_phones;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

// A fresh profile per test keeps each test's runtime folder and settings apart. The scripted
// dialogs collect the message boxes the dialog asks for, and tests read them from boxes.
void TestSettingsDialog::init() {
    m_profile = std::make_unique<TestProfile>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

// The override is removed first so that the next test, or anything that lists ports without
// setting candidates, gets the normal list. The phones are stopped before the profile whose
// runtime folder holds their links is destroyed.
void TestSettingsDialog::cleanup() {
    TfrmSettings::SetPortCandidates(std::nullopt);
    m_dialogs.reset();
    m_phones.clear();
    m_profile.reset();
}

// Starts from the demo state, changes only what answer asks for, and starts the server. For
// example, name "first" gives the link <runtimeDir>/kelvor-first.
HandsetServer* TestSettingsDialog::startPhone(const QString& name, Answer answer) {
    HandsetState state = HandsetState::demo();
    HandsetOptions options;
    options.linkPath = m_profile->runtimeDir() + u"/kelvor-"_s + name;
    if (answer == Answer::OtherMaker)
        state.identity.manufacturer = u"Nokia"_s;
    if (answer == Answer::Silent)
        options.silentFor = QStringList{u"AT"_s};
    auto phone = std::make_unique<HandsetServer>(state, options);
    QString error;
    // A phone that cannot start ends the whole run, because no check that follows could mean
    // anything without it.
    if (!phone->start(&error))
        qFatal("the simulated handset did not start: %s", qPrintable(error));
    m_phones.push_back(std::move(phone));
    return m_phones.back().get();
}

QRadioButton* TestSettingsDialog::item(TfrmSettings& dialog, const QString& path) {
    const QList<QRadioButton*> items = dialog.GROUP_PORTS->findChildren<QRadioButton*>();
    for (QRadioButton* b : items) {
        if (b->text() == path)
            return b;
    }
    return nullptr;
}

// Checks a fresh dialog before ListPorts has run: no ports are listed, Save is off on both the
// action and the button, the connection tab is in front, two panels are checked and the first send
// mode is selected.
void TestSettingsDialog::layout() {
    TfrmSettings dialog;
    QCOMPARE(dialog.windowTitle(), u"Насторйки"_s);
    QCOMPARE(dialog.size(), QSize(517, 288));
    QCOMPARE(dialog.cxPageControl1->currentWidget(), dialog.TAB_CONNECTION);
    QCOMPARE(dialog.cxPageControl1->tabText(0), u"Соединение"_s);
    QCOMPARE(dialog.cxPageControl1->tabText(1), u"Общие"_s);
    QCOMPARE(dialog.GROUP_PORTS->title(), u"Телефон подключен к порту"_s);
    QVERIFY(dialog.ListedPorts().isEmpty());
    QStringList speeds;
    for (int i = 0; i < dialog.cbPortSpeed->count(); ++i)
        speeds << dialog.cbPortSpeed->itemText(i);
    QCOMPARE(speeds,
             QStringList({u"2400"_s, u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s, u"115200"_s}));
    QVERIFY(!dialog.cbPortSpeed->isEditable());
    QCOMPARE(dialog.cxButton2->text(), u"Найти телефон"_s);
    QCOMPARE(dialog.cxButton1->text(), u"Сохранить"_s);
    QVERIFY(dialog.cxButton1->isDefault());
    QCOMPARE(dialog.BTN_CANCEL->text(), u"Отмена"_s);
    QVERIFY(!dialog.ACTION_SAVE->isEnabled());
    QVERIFY(!dialog.cxButton1->isEnabled());
    QCOMPARE(dialog.cbSaveLastBook->text(), u"Сохранять последнюю адресную книгу"_s);
    QCOMPARE(dialog.cbTwoPanels->text(), u"Двупанельный режим"_s);
    QVERIFY(dialog.cbTwoPanels->isChecked());
    QCOMPARE(dialog.cbSaveMessages->text(), u"Сохранять список сообщений"_s);
    const QList<QRadioButton*> modes = dialog.RadioGroup1->findChildren<QRadioButton*>();
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes[0]->text(), u"Только отправить"_s);
    QVERIFY(modes[0]->isChecked());
    QCOMPARE(modes[1]->text(), u"Отправить и сохранить"_s);
}

// The speed column is what the combo shows after listing. It is the channel's baud when that baud
// is among the offered speeds; for 57600, which is not offered, the combo has no current item.
void TestSettingsDialog::listing_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("speed"); // empty: no speed chosen

    QTest::newRow("115200") << 115200 << u"115200"_s;
    QTest::newRow("9600") << 9600 << u"9600"_s;
    QTest::newRow("57600 is not offered") << 57600 << QString();
}

// All three candidates are listed in the given order whatever each phone answers. The channel's
// own port (second) is preselected.
void TestSettingsDialog::listing() {
    QFETCH(int, baud);
    QFETCH(QString, speed);
    const QString first = startPhone(u"first"_s, Answer::OtherMaker)->linkPath();
    const QString second = startPhone(u"second"_s, Answer::Mtk1)->linkPath();
    const QString third = startPhone(u"third"_s, Answer::Silent)->linkPath();
    TfrmSettings::SetPortCandidates(QStringList{first, second, third});

    TCOMPort channel(second, baud);
    QVERIFY(channel.Opened());
    TfrmSettings dialog;
    dialog.ListPorts(&channel);

    // Listing closes the channel, which was open before the call.
    QVERIFY(!channel.Opened());
    QCOMPARE(dialog.ListedPorts(), QStringList({first, second, third}));
    QCOMPARE(dialog.ChosenPort(), second);
    QVERIFY(item(dialog, second)->isChecked());
    // A current index of -1 means no speed is chosen. It maps to a null QString so that it matches
    // the empty data value.
    QCOMPARE(dialog.cbPortSpeed->currentIndex() >= 0 ? dialog.cbPortSpeed->currentText()
                                                     : QString(),
             speed);
    QVERIFY(dialog.ACTION_SAVE->isEnabled());
    QVERIFY(m_dialogs->boxes.isEmpty());
}

// A link to nothing and a device already held by another QSerialPort are both dropped, so only
// free is listed. The channel's port (missing) is not listed, so nothing is chosen and Save stays
// off.
void TestSettingsDialog::portsThatCannotBeOpenedAreLeftOut() {
    const QString free = startPhone(u"free"_s, Answer::Mtk1)->linkPath();
    HandsetServer* taken = startPhone(u"taken"_s, Answer::Mtk1);
    const QString missing = m_profile->runtimeDir() + u"/kelvor-missing"_s;
    TfrmSettings::SetPortCandidates(QStringList{missing, taken->linkPath(), free});

    // Another program holds this device.
    QSerialPort other;
    other.setPortName(taken->devicePath());
    QVERIFY(other.open(QIODevice::ReadWrite));

    TCOMPort channel(missing, 115200);
    // The channel fails to open because its port does not exist.
    QVERIFY(!channel.Opened());
    TfrmSettings dialog;
    dialog.ListPorts(&channel);
    QCOMPARE(dialog.ListedPorts(), QStringList{free});
    QVERIFY(dialog.ChosenPort().isEmpty());
    QVERIFY(!dialog.ACTION_SAVE->isEnabled());
}

// With an empty stored port nothing is preselected. Clicking the listed button turns on both
// ACTION_SAVE and cxButton1 together.
void TestSettingsDialog::saveIsEnabledByAChosenPort() {
    const QString port = startPhone(u"phone"_s, Answer::Mtk1)->linkPath();
    TfrmSettings::SetPortCandidates(QStringList{port});
    TCOMPort channel(QString(), 115200);
    TfrmSettings dialog;
    dialog.ListPorts(&channel);
    QVERIFY(!dialog.ACTION_SAVE->isEnabled());
    QVERIFY(!dialog.cxButton1->isEnabled());
    item(dialog, port)->click();
    QVERIFY(dialog.ACTION_SAVE->isEnabled());
    QVERIFY(dialog.cxButton1->isEnabled());
}

// The search probes the candidates in order with at+cgmi and passes over the other maker and the
// silent phone. It chooses c, and d is never asked, which shows that the search stops at the first
// match.
void TestSettingsDialog::searchStopsAtTheFirstHandset() {
    HandsetServer* other = startPhone(u"a"_s, Answer::OtherMaker);
    HandsetServer* silent = startPhone(u"b"_s, Answer::Silent);
    HandsetServer* phone = startPhone(u"c"_s, Answer::Mtk1);
    HandsetServer* after = startPhone(u"d"_s, Answer::Mtk1);
    TfrmSettings::SetPortCandidates(
        QStringList{other->linkPath(), silent->linkPath(), phone->linkPath(), after->linkPath()});

    TCOMPort channel(other->linkPath(), 19200);
    TfrmSettings dialog;
    dialog.show();
    dialog.ListPorts(&channel);
    QCOMPARE(dialog.ChosenPort(), other->linkPath());
    // Cleared after listing, so that only the commands sent by the search are counted.
    for (const auto& p : m_phones)
        p->clearCommandsReceived();

    QTest::mouseClick(dialog.cxButton2, Qt::LeftButton);

    QCOMPARE(dialog.ChosenPort(), phone->linkPath());
    QVERIFY(m_dialogs->boxes.isEmpty());
    QVERIFY(other->commandsReceived().contains(u"at+cgmi"_s));
    QVERIFY(silent->commandsReceived().contains(u"at+cgmi"_s));
    QVERIFY(phone->commandsReceived().contains(u"at+cgmi"_s));
    QVERIFY(after->commandsReceived().isEmpty());
    // The search saves nothing: channel closed, speed as it was, busy window gone.
    QVERIFY(!channel.Opened());
    QCOMPARE(channel.PortName(), other->linkPath());
    QCOMPARE(dialog.cbPortSpeed->currentText(), u"19200"_s);
    QVERIFY(dialog.isEnabled());
    // No TfrmProgress is left among the top-level windows after the search.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        QVERIFY(!qobject_cast<TfrmProgress*>(w));
}

// Each entry is an Answer stored as an int. The empty row leaves no candidate ports at all.
void TestSettingsDialog::searchWithoutHandset_data() {
    QTest::addColumn<QList<int>>("phones");
    QTest::newRow("no ports at all") << QList<int>{};
    QTest::newRow("another maker and a silent one")
        << QList<int>{int(Answer::OtherMaker), int(Answer::Silent)};
}

// Phones are named by their position ("0", "1"). A failed search shows exactly one Ok warning and
// leaves the chosen port as it was.
void TestSettingsDialog::searchWithoutHandset() {
    QFETCH(QList<int>, phones);
    QStringList ports;
    for (int answer : phones)
        ports << startPhone(QString::number(ports.size()), Answer(answer))->linkPath();
    TfrmSettings::SetPortCandidates(ports);

    // This is the port that must still be chosen after the failed search. It is empty when there
    // are no ports.
    const QString before = ports.isEmpty() ? QString() : ports.last();
    TCOMPort channel(before, 115200);
    TfrmSettings dialog;
    dialog.show();
    dialog.ListPorts(&channel);
    QTest::mouseClick(dialog.cxButton2, Qt::LeftButton);

    QCOMPARE(m_dialogs->boxes.size(), 1);
    const ScriptedDialogs::Box box = m_dialogs->messageBoxes.first();
    QCOMPARE(box.text, u"Телефон не найден"_s);
    QCOMPARE(box.caption, u"Неудачный поиск"_s);
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    QCOMPARE(box.buttons, int(Dialogs::Ok));
    QCOMPARE(dialog.ChosenPort(), before);
}

// speedIndex indexes the offered list 2400, 4800, 9600 and so on. In the first row index 2 picks
// 9600, which replaces the stored 115200. For 57600, which is not offered, nothing is chosen and
// the channel keeps 57600.
void TestSettingsDialog::save_data() {
    QTest::addColumn<int>("storedBaud");
    QTest::addColumn<int>("speedIndex"); // -1: leave the speed as listed
    QTest::addColumn<int>("appliedBaud");

    QTest::newRow("chosen speed") << 115200 << 2 << 9600;
    QTest::newRow("listed speed kept") << 38400 << -1 << 38400;
    QTest::newRow("no speed chosen keeps the current one") << 57600 << -1 << 57600;
}

// The user picks the new phone in place of the stored old port. Save accepts and hides the dialog,
// then reopens the channel on the chosen port at the resulting baud, and Connected confirms the
// handset answered.
void TestSettingsDialog::save() {
    QFETCH(int, storedBaud);
    QFETCH(int, speedIndex);
    QFETCH(int, appliedBaud);
    const QString old = startPhone(u"old"_s, Answer::OtherMaker)->linkPath();
    HandsetServer* phone = startPhone(u"new"_s, Answer::Mtk1);
    TfrmSettings::SetPortCandidates(QStringList{old, phone->linkPath()});

    TCOMPort channel(old, storedBaud);
    TfrmSettings dialog;
    dialog.show();
    dialog.ListPorts(&channel);
    item(dialog, phone->linkPath())->click();
    if (speedIndex >= 0)
        dialog.cbPortSpeed->setCurrentIndex(speedIndex);
    QTest::mouseClick(dialog.cxButton1, Qt::LeftButton);

    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(channel.PortName(), phone->linkPath());
    QCOMPARE(channel.Baud(), appliedBaud);
    QVERIFY(channel.Opened());
    QVERIFY(channel.Connected());
}

// The phone is stopped after listing so that the open on Save fails. The dialog still accepts
// without a box, stores the port and leaves the channel closed.
void TestSettingsDialog::saveOnAPortThatWentAway() {
    HandsetServer* phone = startPhone(u"phone"_s, Answer::Mtk1);
    const QString port = phone->linkPath();
    TfrmSettings::SetPortCandidates(QStringList{port});
    TCOMPort channel(port, 115200);
    TfrmSettings dialog;
    dialog.show();
    dialog.ListPorts(&channel);
    phone->stop();
    QTest::mouseClick(dialog.cxButton1, Qt::LeftButton);
    // No message: the dialog ends with OK and the channel stays closed.
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(channel.PortName(), port);
    QVERIFY(!channel.Opened());
}

// how selects the way out: 0 clicks Cancel, 1 presses Esc, anything else closes the window.
// searchFirst runs a search, which picks found, before leaving.
void TestSettingsDialog::cancelReopensTheOldPort_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("searchFirst");
    QTest::newRow("Отмена") << 0 << false;
    QTest::newRow("Esc") << 1 << false;
    QTest::newRow("close box") << 2 << false;
    QTest::newRow("Отмена after a search") << 0 << true;
    QTest::newRow("close box after a search") << 2 << true;
}

// Every way out rejects the dialog and reopens the channel on the old port at 38400, even after a
// search changed the choice.
void TestSettingsDialog::cancelReopensTheOldPort() {
    QFETCH(int, how);
    QFETCH(bool, searchFirst);
    HandsetServer* old = startPhone(u"old"_s, Answer::Mtk1);
    HandsetServer* found = startPhone(u"found"_s, Answer::Mtk1);
    // found is listed first, so the search stops on it before reaching old.
    TfrmSettings::SetPortCandidates(QStringList{found->linkPath(), old->linkPath()});

    TCOMPort channel(old->linkPath(), 38400);
    TfrmSettings dialog;
    dialog.show();
    dialog.ListPorts(&channel);
    QVERIFY(!channel.Opened());
    if (searchFirst) {
        QTest::mouseClick(dialog.cxButton2, Qt::LeftButton);
        QCOMPARE(dialog.ChosenPort(), found->linkPath());
    }
    switch (how) {
    case 0:
        QTest::mouseClick(dialog.BTN_CANCEL, Qt::LeftButton);
        break;
    case 1:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    default:
        QVERIFY(dialog.close());
    }

    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(channel.Opened());
    QCOMPARE(channel.PortName(), old->linkPath());
    QCOMPARE(channel.Baud(), 38400);
    QVERIFY(channel.Connected());
}

// A typed device path that is not among the candidates checks rbTypedPort, becomes the chosen port
// and is saved to the channel.
void TestSettingsDialog::typedDevicePath() {
    HandsetServer* listed = startPhone(u"listed"_s, Answer::Mtk1);
    HandsetServer* unlisted = startPhone(u"unlisted"_s, Answer::Mtk1);
    TfrmSettings::SetPortCandidates(QStringList{listed->linkPath()});

    TCOMPort channel(listed->linkPath(), 115200);
    TfrmSettings dialog;
    dialog.show();
    dialog.ListPorts(&channel);
    QTest::keyClicks(dialog.edPortPath, unlisted->devicePath());
    QVERIFY(dialog.rbTypedPort->isChecked());
    QCOMPARE(dialog.ChosenPort(), unlisted->devicePath());
    QVERIFY(dialog.ACTION_SAVE->isEnabled());
    QTest::mouseClick(dialog.cxButton1, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(channel.PortName(), unlisted->devicePath());
    QVERIFY(channel.Connected());

    // Opened again on that typed port, the dialog shows it as typed and chosen.
    TfrmSettings again;
    // The channel's port is not a candidate, so ListPorts puts it back in the typed field.
    again.ListPorts(&channel);
    QVERIFY(again.rbTypedPort->isChecked());
    QCOMPARE(again.edPortPath->text(), unlisted->devicePath());
    QCOMPARE(again.ChosenPort(), unlisted->devicePath());

    // An empty typed path chooses nothing.
    again.edPortPath->clear();
    QVERIFY(again.ChosenPort().isEmpty());
    QVERIFY(!again.ACTION_SAVE->isEnabled());
}

// exec runs its own event loop, so the Esc press is queued to run once that loop starts. If Esc
// fails to end the dialog, the single-shot guard ends it with -1 after 20 s and marks leftOpen.
void TestSettingsDialog::escapeEndsTheModalDialog() {
    HandsetServer* phone = startPhone(u"phone"_s, Answer::Mtk1);
    TfrmSettings::SetPortCandidates(QStringList{phone->linkPath()});
    TCOMPort channel(phone->linkPath(), 115200);
    TfrmSettings dialog;
    dialog.ListPorts(&channel);

    bool leftOpen = false;
    // Should Esc not end it, the dialog must not hang the test.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &dialog, [&] {
        leftOpen = true;
        dialog.done(-1);
    });
    guard.start(20000);
    QMetaObject::invokeMethod(
        &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, Qt::QueuedConnection);
    const int result = dialog.exec();
    QVERIFY(!leftOpen);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(channel.Opened());
}

QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
