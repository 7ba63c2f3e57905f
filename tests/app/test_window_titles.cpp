// The windows' titles as the window manager shows them, on a real X server:
// each exactly its own caption, with nothing of the application appended.

#include "app/ApplicationSetup.h"
#include "app/U_frmSettings.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/HandlerGuard.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ProgramUnderTest.h"

#include <QAction>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The name the X server holds for a window, read by another program.
QString windowManagerName(const QWidget* window) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"getwindowname"_s, QString::number(window->winId())});
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return u"<xdotool failed: %1>"_s.arg(QString::fromUtf8(xdotool.readAllStandardError()));
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

} // namespace

class TestWindowTitles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindow();
    void modalWindows_data();
    void modalWindows();
};

void TestWindowTitles::initTestCase() {
    SetUpApplication();
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
}

void TestWindowTitles::mainWindow() {
    ProgramUnderTest program;
    TfrmMain& window = program.start();
    QCOMPARE(windowManagerName(&window), u"Менеджер адресной книги  Tavi Kelvor"_s);
}

void TestWindowTitles::modalWindows_data() {
    QTest::addColumn<QString>("command"); // an action of the main window
    QTest::addColumn<QString>("title");
    QTest::newRow("settings dialog") << u"MI_OPTIONS_SETTINGS"_s << u"Насторйки"_s;
    QTest::newRow("About box") << u"N11"_s << u"О программе"_s;
    // An error box keeps the application title as its caption.
    QTest::newRow("error box") << QString() << u"Kelvor: Адресная книга"_s;
}

void TestWindowTitles::modalWindows() {
    QFETCH(QString, command);
    QFETCH(QString, title);
    ProgramUnderTest program;
    TfrmMain& window = program.start();
    TfrmSettings::SetPortCandidates(QStringList());
    // The real boxes, not the script's.
    WidgetDialogs real;
    Dialogs::setCurrent(&real);

    QString shown;
    ModalWatch watch([&](QWidget* modal) {
        [&] { QVERIFY(QTest::qWaitForWindowExposed(modal)); }();
        shown = windowManagerName(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    if (command.isEmpty())
        runGuarded(&window, [] { throw EKelvorError(u"Телефон не отвечает"_s); });
    else
        TRIGGER(window.findChild<QAction*>(command));
    Dialogs::setCurrent(&program.dialogs);
    TfrmSettings::SetPortCandidates(std::nullopt);
    QCOMPARE(watch.handled(), 1);
    QCOMPARE(shown, title);
}

QTEST_MAIN(TestWindowTitles)
#include "test_window_titles.moc"
