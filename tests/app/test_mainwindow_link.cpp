/*
 * Tests the main window's connection indicator, its reconnect command and its settings dialog
 * against a simulated handset on a pseudo-terminal. Each test first calls startHandset, which
 * starts the handset and makes its port the only candidate the settings dialog offers. It then
 * calls openWindow, which puts that port into the program's store before starting the program, so
 * the window opens the channel on it. Silence or a hang-up is switched on through the handset's
 * options while the window runs, and QTRY waits of three keep-alive intervals let the channel's
 * own timer notice. cleanup then stops the program before the handset and the port candidates are
 * released.
 */
#include "app/U_frmMain.h"
#include "app/U_frmSettings.h"
#include "link/TCOMPort.h"
#include "platform/EdgeSplitter.h"
#include "platform/PanelStatusBar.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/ProgramUnderTest.h"
#include "tests/support/SimulatedHandset.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

// The connection indicator and the reconnect command of the main window,
// against the simulated handset on a pseudo-terminal.
class TestMainWindowLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connectedAtStart();
    void silentHandsetShowsDisconnectedAfterTheNextKeepAlive();
    void reconnectShowsTheFreshState();
    void hangUpShowsDisconnected();
    void reconnectToAVanishedHandset();
    void settingsDialogFromTheMenu_data();
    void settingsDialogFromTheMenu();

private:
    void startHandset(HandsetOptions options = {});
    void openWindow();
    QString shownAfterRepaint() const;

    // Owns the program for one test function; init makes a new one, so no window state carries
    // over between tests or data rows.
    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<SimulatedHandset> m_handset;
    // Points at the window that m_program->start() returns; it is cleared in cleanup before the
    // program that holds the window is destroyed.
    TfrmMain* m_window = nullptr;
};

void TestMainWindowLink::init() {
    m_program = std::make_unique<ProgramUnderTest>();
}

void TestMainWindowLink::cleanup() {
    // Stops the program first while the handset is still there; the name says no box may be left
    // open at that point.
    m_program->stopWithNoBoxLeft();
    m_window = nullptr;
    m_handset.reset();
    m_program.reset();
    // Undoes the port list set in startHandset, so a later test does not see a port from a handset
    // that no longer exists.
    TfrmSettings::SetPortCandidates(std::nullopt);
}

void TestMainWindowLink::startHandset(HandsetOptions options) {
    m_handset = std::make_unique<SimulatedHandset>(HandsetState::demo(), options);
    START_HANDSET(*m_handset);
    TfrmSettings::SetPortCandidates(QStringList{m_handset->port()});
}

// The store names the handset's port and nothing else: every other value
// takes its default.
void TestMainWindowLink::openWindow() {
    // The port name goes through QFile::encodeName because the store holds bytes; the baud rate is
    // given as well.
    m_program->store = {{u"PORT"_s, QFile::encodeName(m_handset->port())}, {u"Baud"_s, "115200"}};
    m_window = &m_program->start();
}

QString TestMainWindowLink::shownAfterRepaint() const {
    // grab() renders the status bar, so a paint pass has run before the shown text is read.
    m_window->StatusBar->grab();
    return m_window->shownConnectionText();
}

void TestMainWindowLink::connectedAtStart() {
    startHandset();
    openWindow();
    QVERIFY(m_window->Port->Opened());
    QVERIFY(m_window->Port->Connected());
    QCOMPARE(shownAfterRepaint(), u"Подключен"_s);
    QVERIFY(m_handset->server().commandsReceived().contains(u"AT"_s));
}

void TestMainWindowLink::silentHandsetShowsDisconnectedAfterTheNextKeepAlive() {
    startHandset();
    openWindow();
    QCOMPARE(shownAfterRepaint(), u"Подключен"_s);

    // The handset stops answering AT. The received commands are cleared so the check below proves
    // a fresh keep-alive went out after the change.
    m_handset->setOptions([](HandsetOptions& o) { o.silentFor = QStringList{u"AT"_s}; });
    m_handset->server().clearCommandsReceived();
    // The channel's own timer sends the next keep-alive.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Port->Connected(), 3 * TCOMPort::KeepAliveInterval);
    QVERIFY(m_handset->server().commandsReceived().contains(u"AT"_s));
    // Only the link is lost: the port stays open, unlike the hang-up case.
    QVERIFY(m_window->Port->Opened());
    QCOMPARE(shownAfterRepaint(), u"Отключен"_s);
}

void TestMainWindowLink::reconnectShowsTheFreshState() {
    // The handset is silent from the start, so the keep-alive sent on opening goes unanswered and
    // the window starts disconnected.
    startHandset(quirks([](HandsetOptions& o) { o.silentFor = QStringList{u"AT"_s}; }));
    openWindow();
    QVERIFY(m_window->Port->Opened());
    QVERIFY(!m_window->Port->Connected());
    QCOMPARE(shownAfterRepaint(), u"Отключен"_s);

    m_handset->applyOptions(HandsetOptions{}); // answering again
    m_handset->server().clearCommandsReceived();
    TRIGGER(m_window->MI_REFRESH_CONNECT);
    // Reopening sent the keep-alive at once, and the bar was repainted.
    QCOMPARE(m_handset->server().commandsReceived(), QStringList{u"AT"_s});
    QVERIFY(m_window->Port->Connected());
    QCOMPARE(m_window->shownConnectionText(), u"Подключен"_s);
    // The command must leave no override cursor behind.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainWindowLink::hangUpShowsDisconnected() {
    startHandset();
    openWindow();
    QCOMPARE(shownAfterRepaint(), u"Подключен"_s);

    // Unlike silence, the hang-up closes the channel, so the wait is on Opened rather than
    // Connected.
    m_handset->setOptions([](HandsetOptions& o) { o.hangUpAfterLines = 1; });
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Port->Opened(), 3 * TCOMPort::KeepAliveInterval);
    QCOMPARE(shownAfterRepaint(), u"Отключен"_s);
}

void TestMainWindowLink::reconnectToAVanishedHandset() {
    startHandset();
    openWindow();
    // With the server stopped, the reopen in the reconnect command fails: the port stays closed
    // and the bar says disconnected without a repaint being forced.
    m_handset->server().stop();
    TRIGGER(m_window->MI_REFRESH_CONNECT);
    QVERIFY(!m_window->Port->Opened());
    QCOMPARE(m_window->shownConnectionText(), u"Отключен"_s);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Three ways to end the dialog. Only save keeps the changed check boxes; cancel and the close box
// must both leave the settings as they were.
void TestMainWindowLink::settingsDialogFromTheMenu_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("taken");
    QTest::newRow("save") << u"save"_s << true;
    QTest::newRow("cancel") << u"cancel"_s << false;
    QTest::newRow("close box") << u"close"_s << false;
}

void TestMainWindowLink::settingsDialogFromTheMenu() {
    QFETCH(QString, end);
    QFETCH(bool, taken);

    startHandset();
    openWindow();
    TRIGGER(m_window->N15); // the information page is active: closing polls it
    // Counts the at+cgmi queries, which show how often the information page was polled.
    const auto polls = [this] {
        return m_handset->server().commandsReceived().count(u"at+cgmi"_s);
    };
    QCOMPARE(polls(), 1);

    QString shownWhileOpen;
    bool channelClosedWhileOpen = false;
    // Runs for each modal window that opens; anything other than the settings dialog is left alone
    // here.
    ModalWatch watch([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSettings*>(modal);
        if (!dialog)
            return;
        // The state is read while the dialog is open: the channel must already be closed and the
        // bar must show it.
        shownWhileOpen = m_window->shownConnectionText();
        channelClosedWhileOpen = !m_window->Port->Opened();
        // Both default to the window's defaults, two panels on and saving the last book off,
        // before they are flipped.
        QVERIFY(dialog->cbTwoPanels->isChecked());
        QVERIFY(!dialog->cbSaveLastBook->isChecked());
        dialog->cbTwoPanels->setChecked(false);
        dialog->cbSaveLastBook->setChecked(true);
        dialog->cbSaveMessages->setChecked(true);
        if (end == u"save"_s)
            dialog->cxButton1->click();
        else if (end == u"cancel"_s)
            dialog->BTN_CANCEL->click();
        else
            dialog->close();
    });
    TRIGGER(m_window->MI_OPTIONS_SETTINGS);
    QCOMPARE(watch.handled(), 1);
    QVERIFY2(watch.unexpected().isEmpty(), qPrintable(watch.unexpected().join(u", ")));

    // The channel is closed for the dialog however it ends.
    QVERIFY(channelClosedWhileOpen);
    QCOMPARE(shownWhileOpen, u"Отключен"_s);
    QCOMPARE(m_window->SaveLastBook, taken);
    QCOMPARE(m_window->SaveLastMessages, taken);
    // With taken true, two panels are switched off, so the right panel and its splitter are
    // hidden. With cancel or the close box both stay shown.
    QCOMPARE(m_window->UseTwoPanels, !taken);
    QCOMPARE(m_window->RightPanel->isHidden(), taken);
    QCOMPARE(m_window->PanelSplitter->isHidden(), taken);
    // The channel is open again on the handset's port, and the bar says so.
    QVERIFY(m_window->Port->Opened());
    QCOMPARE(m_window->shownConnectionText(), u"Подключен"_s);
    // Reopening after the dialog polls the information page once more: the count goes from 1 to 2
    // on every row.
    QCOMPARE(polls(), 2);
}

QTEST_MAIN(TestMainWindowLink)
#include "test_mainwindow_link.moc"
