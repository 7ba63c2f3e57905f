#include "MainWindowTestSupport.h"
#include "app/Settings.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"
#include "link/TCOMPort.h"
#include "platform/PanelStatusBar.h"
#include "sim/HandsetServer.h"
#include "tests/support/TestProfile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
    m_dialogs = std::make_unique<RecordingDialogs>();
}

void TestMainWindowLink::cleanup() {
    m_window.reset();
    TfrmProgress::FreeApplicationOwned();
    m_settings.reset();
    m_handset.reset();
    QVERIFY2(m_dialogs->boxes.isEmpty(), qPrintable(m_dialogs->boxes.join(u" | ")));
    m_dialogs.reset();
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

QTEST_MAIN(TestMainWindowLink)
#include "test_mainwindow_link.moc"
