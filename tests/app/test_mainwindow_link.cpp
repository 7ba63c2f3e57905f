#include "MainWindowTestSupport.h"
#include "app/Settings.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"
#include "app/U_frmSettings.h"
#include "link/TCOMPort.h"
#include "platform/EdgeSplitter.h"
#include "platform/PanelStatusBar.h"
#include "sim/HandsetServer.h"
#include "tests/support/TestProfile.h"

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

    std::unique_ptr<TestProfile> m_profile;
    std::unique_ptr<HandsetServer> m_handset;
    std::unique_ptr<TGlobalSettings> m_settings;
    std::unique_ptr<RecordingDialogs> m_dialogs;
    std::unique_ptr<TfrmMain> m_window;
};

void TestMainWindowLink::init() {
    m_profile = std::make_unique<TestProfile>();
    TfrmSettings::SetPortCandidates(QStringList{m_profile->runtimeDir() + u"/kelvor-handset"_s});
    m_dialogs = std::make_unique<RecordingDialogs>();
}

void TestMainWindowLink::cleanup() {
    m_window.reset();
    TfrmProgress::FreeApplicationOwned();
    m_settings.reset();
    m_handset.reset();
    QVERIFY2(m_dialogs->boxes.isEmpty(), qPrintable(m_dialogs->boxes.join(u" | ")));
    m_dialogs.reset();
    TfrmSettings::SetPortCandidates(std::nullopt);
    m_profile.reset();
}

void TestMainWindowLink::startHandset(HandsetOptions options) {
    options.linkPath = m_profile->runtimeDir() + u"/kelvor-handset"_s;
    m_handset = std::make_unique<HandsetServer>(HandsetState::demo(), options);
    QString error;
    QVERIFY2(m_handset->start(&error), qPrintable(error));
}

void TestMainWindowLink::openWindow() {
    const QString ini = u"[1.0]\nPORT=%1\nBaud=115200\n"_s.arg(m_handset->linkPath());
    QDir().mkpath(QFileInfo(m_profile->settingsFile()).absolutePath());
    QFile file(m_profile->settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    file.close();

    m_settings = std::make_unique<TGlobalSettings>();
    ModalWatch watch;
    m_window = std::make_unique<TfrmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY2(watch.unexpected().isEmpty(), qPrintable(watch.unexpected().join(u", ")));
}

QString TestMainWindowLink::shownAfterRepaint() const {
    m_window->StatusBar->grab();
    return m_window->shownConnectionText();
}

void TestMainWindowLink::connectedAtStart() {
    startHandset();
    openWindow();
    QVERIFY(m_window->Port->Opened());
    QVERIFY(m_window->Port->Connected());
    QCOMPARE(shownAfterRepaint(), u"Подключен"_s);
    QVERIFY(m_handset->commandsReceived().contains(u"AT"_s));
}

void TestMainWindowLink::silentHandsetShowsDisconnectedAfterTheNextKeepAlive() {
    startHandset();
    openWindow();
    QCOMPARE(shownAfterRepaint(), u"Подключен"_s);

    HandsetOptions silent = m_handset->options();
    silent.silentFor = QStringList{u"AT"_s};
    m_handset->setOptions(silent);
    m_handset->clearCommandsReceived();
    // The channel's own timer sends the next keep-alive.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Port->Connected(), 3 * TCOMPort::KeepAliveInterval);
    QVERIFY(m_handset->commandsReceived().contains(u"AT"_s));
    QVERIFY(m_window->Port->Opened());
    QCOMPARE(shownAfterRepaint(), u"Отключен"_s);
}

void TestMainWindowLink::reconnectShowsTheFreshState() {
    HandsetOptions silent;
    silent.silentFor = QStringList{u"AT"_s};
    startHandset(silent);
    openWindow();
    QVERIFY(m_window->Port->Opened());
    QVERIFY(!m_window->Port->Connected());
    QCOMPARE(shownAfterRepaint(), u"Отключен"_s);

    HandsetOptions answering;
    answering.linkPath = m_handset->linkPath();
    m_handset->setOptions(answering);
    m_handset->clearCommandsReceived();
    m_window->MI_REFRESH_CONNECT->trigger();
    // Reopening sent the keep-alive at once, and the bar was repainted.
    QCOMPARE(m_handset->commandsReceived(), QStringList{u"AT"_s});
    QVERIFY(m_window->Port->Connected());
    QCOMPARE(m_window->shownConnectionText(), u"Подключен"_s);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestMainWindowLink::hangUpShowsDisconnected() {
    startHandset();
    openWindow();
    QCOMPARE(shownAfterRepaint(), u"Подключен"_s);

    HandsetOptions hangUp = m_handset->options();
    hangUp.hangUpAfterLines = 1;
    m_handset->setOptions(hangUp);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Port->Opened(), 3 * TCOMPort::KeepAliveInterval);
    QCOMPARE(shownAfterRepaint(), u"Отключен"_s);
}

void TestMainWindowLink::reconnectToAVanishedHandset() {
    startHandset();
    openWindow();
    m_handset->stop();
    m_window->MI_REFRESH_CONNECT->trigger();
    QVERIFY(!m_window->Port->Opened());
    QCOMPARE(m_window->shownConnectionText(), u"Отключен"_s);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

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
    m_window->N15->trigger(); // the information page is active: closing polls it
    const int polls = m_window->phoneInfoPolls();

    QString shownWhileOpen;
    bool channelClosedWhileOpen = false;
    ModalWatch watch([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSettings*>(modal);
        if (!dialog)
            return;
        shownWhileOpen = m_window->shownConnectionText();
        channelClosedWhileOpen = !m_window->Port->Opened();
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
    m_window->MI_OPTIONS_SETTINGS->trigger();
    QCOMPARE(watch.handled(), 1);
    QVERIFY2(watch.unexpected().isEmpty(), qPrintable(watch.unexpected().join(u", ")));

    QVERIFY(channelClosedWhileOpen);
    QCOMPARE(shownWhileOpen, u"Отключен"_s);
    QCOMPARE(m_window->SaveLastBook, taken);
    QCOMPARE(m_window->SaveLastMessages, taken);
    QCOMPARE(m_window->UseTwoPanels, !taken);
    QCOMPARE(m_window->RightPanel->isHidden(), taken);
    QCOMPARE(m_window->PanelSplitter->isHidden(), taken);
    // The channel is open again on the handset's port, and the bar says so.
    QVERIFY(m_window->Port->Opened());
    QCOMPARE(m_window->shownConnectionText(), u"Подключен"_s);
    QCOMPARE(m_window->phoneInfoPolls() - polls, 1);
}

QTEST_MAIN(TestMainWindowLink)
#include "test_mainwindow_link.moc"
