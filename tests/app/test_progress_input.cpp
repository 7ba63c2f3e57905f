// The busy window on a real X server (Xvfb), with a real click of the mouse
// sent by xdotool while an operation holds the thread: the click must wait
// until the operation is over, or it could start a second operation inside
// the first.
#include "app/U_frmProgress.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestProgressInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void userInputWaitsForTheOperation();
};

void TestProgressInput::userInputWaitsForTheOperation() {
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    QVERIFY2(!xdotool.isEmpty(), "xdotool is needed to send a real click");

    QPushButton button(u"Другая операция"_s);
    button.setGeometry(100, 100, 240, 80);
    bool clickedDuringOperation = false;
    bool operationRunning = false;
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&] {
        ++clicks;
        clickedDuringOperation = clickedDuringOperation || operationRunning;
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    const QPoint centre = button.mapToGlobal(button.rect().center());

    {
        TfrmProgress busy;
        busy.move(500, 400);
        busy.SetMax(100);
        operationRunning = true;
        QProcess click;
        QElapsedTimer sinceClick;
        // Delivered by the busy window's own steps: they let the program's
        // other events through.
        connect(&click, &QProcess::finished, this, [&] { sinceClick.start(); });
        click.start(xdotool, {u"mousemove"_s, QString::number(centre.x()),
                              QString::number(centre.y()), u"click"_s, u"1"_s});
        // The operation goes on until the click surely reached the program,
        // stepping its busy window as a read does at every entry.
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < 10000 && (!sinceClick.isValid() || sinceClick.elapsed() < 500)) {
            QThread::msleep(10);
            busy.StepIt();
        }
        QVERIFY2(sinceClick.isValid(), "xdotool did not finish");
        QCOMPARE(click.exitCode(), 0);
        operationRunning = false;
    }
    QTRY_COMPARE(clicks, 1);
    QVERIFY(!clickedDuringOperation);
}

QTEST_MAIN(TestProgressInput)
#include "test_progress_input.moc"
