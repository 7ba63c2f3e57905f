// Dragging rows from one panel's table view to the other's with the real
// mouse on a virtual X server (Xvfb): xdotool presses, moves and releases, and
// the program's own drag and drop does the rest.
#include "addressbook/U_AddrBookFrame.h"
#include "platform/MemTableModel.h"
#include "tests/e2e/TwoPanels.h"

#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

// Needs the xcb platform and xdotool on the path; each data row drags the left panel's second
// record onto the right panel's table view and compares the right book afterwards.
class TestPanelsDrag : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dragWithTheMouse_data();
    void dragWithTheMouse();
};

// targetSource is the index set on the right panel's pbSelect; the copied row carries Changed
// True, and with index 1 the drop is refused and the right book stays empty.
void TestPanelsDrag::dragWithTheMouse_data() {
    QTest::addColumn<int>("targetSource");
    QTest::addColumn<QStringList>("copied");
    QTest::newRow("onto the phone's memory") << 0 << QStringList{u"2|Вера|True"_s};
    QTest::newRow("onto the SIM card: refused") << 1 << QStringList{};
}

void TestPanelsDrag::dragWithTheMouse() {
    QFETCH(int, targetSource);
    QFETCH(QStringList, copied);
    // xdotool moves the X server's pointer, so only a window shown through xcb receives its
    // presses and moves.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    QVERIFY2(!xdotool.isEmpty(), "xdotool is needed to drag with the mouse");

    TwoPanels panels;
    TAddrBookFrame* left = panels.left;
    TAddrBookFrame* right = panels.right;
    right->pbSelect->setCurrentIndex(targetSource);
    {
        // recordCount() here gives 0, 1 and 2 for the three names, so they are numbered 1, 2 and
        // 3, which is why the expected copy reads 2|Вера.
        AddressBook::LoadingScope loading(left->Book);
        for (const QString& name : {u"Анна"_s, u"Вера"_s, u"Глеб"_s}) {
            left->PhoneBook.append();
            left->PhoneBook.setInteger(AddressBook::No, left->PhoneBook.recordCount() + 1);
            left->PhoneBook.setText(AddressBook::Name, name);
            left->PhoneBook.post();
        }
    }
    panels.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panels.window));
    // Row 1 is Вера, the record the press below starts dragging.
    left->TableView->selectRow(1);

    // Global points: the middle of that row's cell in column 1, and the middle of the right view's
    // viewport as the drop point.
    const QRect cell = left->TableView->visualRect(left->PhoneTableDS->index(1, 1));
    const QPoint from = left->TableView->viewport()->mapToGlobal(cell.center());
    const QPoint to =
        right->TableView->viewport()->mapToGlobal(right->TableView->viewport()->rect().center());
    const auto at = [](const QPoint& p) {
        return QStringList{u"mousemove"_s, QString::number(p.x()), QString::number(p.y())};
    };
    // Small steps first, so that the press turns into a drag.
    QStringList steps = at(from) + QStringList{u"mousedown"_s, u"1"_s, u"sleep"_s, u"0.2"_s};
    steps += at(from + QPoint(20, 0)) + QStringList{u"sleep"_s, u"0.2"_s};
    // Stopping 50 px short and pausing lets the right view get its drag-enter and drag-move before
    // the pointer rests on the drop point.
    steps += at(to - QPoint(50, 0)) + QStringList{u"sleep"_s, u"0.3"_s};
    steps += at(to) + QStringList{u"sleep"_s, u"0.3"_s, u"mouseup"_s, u"1"_s};
    QProcess mouse;
    bool done = false;
    // The try macro keeps the event loop turning while xdotool runs, so the program sees every
    // move; it fails after 10 s without the finished signal.
    connect(&mouse, &QProcess::finished, this, [&] { done = true; });
    mouse.start(xdotool, steps);
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QCOMPARE(mouse.exitCode(), 0);
    // Gives the release time to be handled before the right book is read.
    QTest::qWait(300);

    QStringList shown;
    for (int r = 0; r < right->PhoneBook.recordCount(); ++r) {
        const MemRecord record = right->PhoneBook.recordAt(r);
        shown << record.asText(AddressBook::No) + u'|' + record.asText(AddressBook::Name) + u'|' +
                     record.asText(AddressBook::Changed);
    }
    QCOMPARE(shown, copied);
    // The drop copies, so the left book still holds all three records.
    QCOMPARE(left->PhoneBook.recordCount(), 3); // a copy, never a move
}

QTEST_MAIN(TestPanelsDrag)
#include "test_panels_drag.moc"
