/*
 * Tests of the two address-book panels in the main window: copying selected records from one panel
 * to the other by button or by drag events, when the copy actions are enabled, and the book files
 * kept between runs, including a damaged one and the exit question for unwritten changes. Each
 * test builds its own ProgramUnderTest, fills the frames with put() from strings like
 * "No|Name|number|Flags", and reads them back with shown(). cleanup() stops the program after
 * every test, so a test may leave it running. The files are named by lastFile(); damaging ab.bin
 * empties the left book only.
 */
#include "app/SettingsStore.h"
#include "platform/MemTableModel.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ProgramUnderTest.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A record as a test spells it: "No|Name|stored number|Flags", an empty
// piece left without a value; a "-" after the number marks it deleted.
void put(TAddrBookFrame& frame, const QString& record) {
    // A missing piece reads as empty through value(), so "4|||" and "4" both leave Name, Phone and
    // Flags null.
    const QStringList parts = record.split(u'|');
    AddressBook::LoadingScope loading(frame.Book);
    MemTable& t = frame.PhoneBook;
    t.append();
    // "5-" gives a deleted record numbered 5.
    const bool deleted = parts[0].endsWith(u'-');
    const QString no = deleted ? parts[0].chopped(1) : parts[0];
    // An empty No stays null; its toInt() of 0 leaves MaxNo as it was.
    if (!no.isEmpty())
        t.setInteger(AddressBook::No, no.toInt());
    if (parts.value(1).size())
        t.setText(AddressBook::Name, parts[1]);
    if (parts.value(2).size())
        t.setText(AddressBook::Phone, parts[2]);
    if (parts.value(3).size())
        t.setInteger(AddressBook::Flags, parts[3].toInt());
    // Set on every record, so a normal one holds false rather than null.
    t.setBoolean(AddressBook::Deleted, deleted);
    t.post();
    // Keeps the frame's next number above any the test put in, as copyRule's final check needs.
    frame.MaxNo = std::max(frame.MaxNo, no.toInt());
}

// The shown records as "No|Name|shown number|Flags|changed".
QStringList shown(const TAddrBookFrame& frame) {
    QStringList rows;
    // recordCount() counts shown records only; a deleted one is left out here but counted by
    // storedCount().
    for (int row = 0; row < frame.PhoneBook.recordCount(); ++row) {
        const MemRecord r = frame.PhoneBook.recordAt(row);
        const auto text = [&](int field) {
            // Null prints as ∅, so a null field differs from an empty one; displayText() gives the
            // shown form, e.g. stored 12345 with Flags 145 shows as +12345, while 77 with Flags
            // 129 stays 77.
            return r.isNull(field) ? u"∅"_s : r.displayText(field);
        };
        rows << text(AddressBook::No) + u'|' + text(AddressBook::Name) + u'|' +
                    text(AddressBook::Phone) + u'|' + text(AddressBook::Flags) + u'|' +
                    text(AddressBook::Changed);
    }
    return rows;
}

void selectRows(TAddrBookFrame& frame, QAbstractItemView* view, const QList<int>& rows) {
    // Rows are selected in the order given, and copying follows that order (see "selection
    // order").
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(frame.PhoneTableDS->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Drags what is selected in `from` onto the table view of `to`; true when
// the drop was taken.
bool drag(TAddrBookFrame& sourceFrame, QAbstractItemView* from, TAddrBookFrame& to) {
    // The data comes from the frame's own model for the view's selected indexes; no QDrag takes
    // it, so the test owns and frees it.
    std::unique_ptr<QMimeData> data(
        sourceFrame.PhoneTableDS->mimeData(from->selectionModel()->selectedIndexes()));
    QWidget* target = to.TableView->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // A move that is not accepted ends the drag without a drop, as a real drag over a refusing
    // view does.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

class TestPanelsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void copyRule_data();
    void copyRule();
    void copyButtonsEnabling();
    void dragAndDrop_data();
    void dragAndDrop();
    void snapshotsRoundTrip();
    void snapshotsOff();
    void damagedSnapshot_data();
    void damagedSnapshot();
    void closingWithUnwrittenChanges_data();
    void closingWithUnwrittenChanges();

private:
    std::unique_ptr<ProgramUnderTest> m_program;
};

// Resetting gives the next test a fresh program.
void TestPanelsWindow::cleanup() {
    if (m_program) {
        m_program->stopWithNoBoxLeft();
    }
    m_program.reset();
}

// source and target are put into the left and right frames, the selected left rows are copied by
// the button, and after and maxNo are the right frame's shown records and MaxNo.
void TestPanelsWindow::copyRule_data() {
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QList<int>>("selected"); // source rows
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("maxNo");

    // Same No 10: the target's record is replaced, not appended, and marked changed.
    QTest::newRow("same number overwritten")
        << QStringList{u"10|Борис|12345|145"_s} << QList<int>{0}
        << QStringList{u"10|Анна|555|129"_s} << QStringList{u"10|Борис|+12345|145|True"_s} << 10;
    // No 10 is appended after 1 to 3, and MaxNo rises to 10.
    QTest::newRow("new number appended, MaxNo follows the highest shown")
        << QStringList{u"10|Ян|77|129"_s} << QList<int>{0}
        << QStringList{u"1|А|1|129"_s, u"2|Б|2|129"_s, u"3|В|3|129"_s}
        << QStringList{u"1|А|1|129|False"_s, u"2|Б|2|129|False"_s, u"3|В|3|129|False"_s,
                       u"10|Ян|77|129|True"_s}
        << 10;
    // Both rows have No 7; the second one copied replaces the first.
    QTest::newRow("two rows with one number: the later wins")
        << QStringList{u"7|Первый|1|129"_s, u"7|Второй|2|129"_s} << QList<int>{0, 1}
        << QStringList{} << QStringList{u"7|Второй|2|129|True"_s} << 7;
    // The hidden deleted record keeps number 5 taken, so MaxNo ends at 6 rather than 5.
    QTest::newRow("beside a deleted record of that number")
        << QStringList{u"5|Новый|55|129"_s} << QList<int>{0} << QStringList{u"5-|Старый|5|129"_s}
        << QStringList{u"5|Новый|55|129|True"_s} << 6;
    // Rows selected as 1 then 0 arrive as Б then А.
    QTest::newRow("selection order")
        << QStringList{u"1|А|1|129"_s, u"2|Б|2|129"_s} << QList<int>{1, 0} << QStringList{}
        << QStringList{u"2|Б|2|129|True"_s, u"1|А|1|129|True"_s} << 2;
    // Null fields overwrite the target's values rather than leaving them.
    QTest::newRow("empty fields stay empty")
        << QStringList{u"4|||"_s} << QList<int>{0} << QStringList{u"4|Было|44|145"_s}
        << QStringList{u"4|∅|∅|∅|True"_s} << 4;
}

void TestPanelsWindow::copyRule() {
    QFETCH(QStringList, source);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, target);
    QFETCH(QStringList, after);
    QFETCH(int, maxNo);

    m_program = std::make_unique<ProgramUnderTest>();
    TfrmMain& w = m_program->start();
    for (const QString& r : source)
        put(*w.LeftFrame, r);
    for (const QString& r : target)
        put(*w.RightFrame, r);
    selectRows(*w.LeftFrame, w.LeftFrame->TableView, selected);
    CLICK(w.BTN_LEFT_TO_RIGHT);

    QCOMPARE(shown(*w.RightFrame), after);
    QCOMPARE(w.RightFrame->MaxNo, maxNo);
    // The copy clears the target's selection but leaves the source's.
    QVERIFY(w.RightFrame->selectedTableRows().isEmpty());
    // The source is not touched.
    QCOMPARE(w.LeftFrame->PhoneBook.recordCount(), source.size());
    QCOMPARE(w.LeftFrame->selectedTableRows().size(), selected.size());
    // A later new record never takes a number already shown.
    w.RightFrame->PhoneBook.append();
    QCOMPARE(w.RightFrame->PhoneBook.asInteger(AddressBook::No), maxNo + 1);
    w.RightFrame->PhoneBook.cancel();
}

void TestPanelsWindow::copyButtonsEnabling() {
    m_program = std::make_unique<ProgramUnderTest>();
    TfrmMain& w = m_program->start();
    put(*w.LeftFrame, u"1|Анна|1|129"_s);
    put(*w.RightFrame, u"2|Борис|2|129"_s);
    // Enabling is worked out by the update handlers, so they run before each read; the pair is
    // (left to right, right to left).
    const auto state = [&] {
        runUpdateHandlers();
        return QPair<bool, bool>(w.acLeftToRight->isEnabled(), w.acRighToLeft->isEnabled());
    };
    w.LeftFrame->TableView->clearSelection();
    w.RightFrame->TableView->clearSelection();
    QCOMPARE(state(), qMakePair(false, false));
    selectRows(*w.LeftFrame, w.LeftFrame->TableView, {0});
    selectRows(*w.RightFrame, w.RightFrame->TableView, {0});
    QCOMPARE(state(), qMakePair(true, true));
    // The target needs a source chosen.
    w.RightFrame->pbSelect->setCurrentIndex(-1);
    QCOMPARE(state(), qMakePair(false, true));
    w.RightFrame->pbSelect->setCurrentIndex(2);
    // The source must show its table view.
    CLICK(w.LeftFrame->BTN_VIEWMODE);
    selectRows(*w.LeftFrame, w.LeftFrame->CardView, {0});
    QCOMPARE(state(), qMakePair(false, true));
    CLICK(w.LeftFrame->BTN_VIEWMODE);
    QCOMPARE(state(), qMakePair(true, true));
}

// targetSource is set on the target's pbSelect; taken is whether the drop is accepted. Index -1
// still takes the drop, index 1 and a drop onto the source's own table do not.
void TestPanelsWindow::dragAndDrop_data() {
    QTest::addColumn<bool>("fromRight");
    QTest::addColumn<bool>("fromCards");
    QTest::addColumn<bool>("ontoItself");
    QTest::addColumn<int>("targetSource");
    QTest::addColumn<bool>("taken");
    QTest::newRow("left table to right") << false << false << false << 0 << true;
    QTest::newRow("right table to left") << true << false << false << 2 << true;
    QTest::newRow("from the card view") << false << true << false << 0 << true;
    QTest::newRow("target without a source") << false << false << false << -1 << true;
    QTest::newRow("onto the SIM card") << false << false << false << 1 << false;
    QTest::newRow("onto its own table") << false << false << true << 0 << false;
}

void TestPanelsWindow::dragAndDrop() {
    QFETCH(bool, fromRight);
    QFETCH(bool, fromCards);
    QFETCH(bool, ontoItself);
    QFETCH(int, targetSource);
    QFETCH(bool, taken);

    m_program = std::make_unique<ProgramUnderTest>();
    TfrmMain& w = m_program->start();
    TAddrBookFrame& from = fromRight ? *w.RightFrame : *w.LeftFrame;
    TAddrBookFrame& to = ontoItself ? from : (fromRight ? *w.LeftFrame : *w.RightFrame);
    put(from, u"3|Вера|79001234567|145"_s);
    put(from, u"8|Глеб|8123|129"_s);
    to.pbSelect->setCurrentIndex(targetSource);
    if (fromCards)
        CLICK(from.BTN_VIEWMODE);
    // Rows 1 then 0 are selected, so Глеб is expected before Вера.
    selectRows(from, from.currentView(), {1, 0});
    const QStringList before = shown(to);

    QCOMPARE(drag(from, from.currentView(), to), taken);
    if (!taken) {
        // A refused drop leaves the target as it was.
        QCOMPARE(shown(to), before);
        return;
    }
    QCOMPARE(shown(to),
             (QStringList{u"8|Глеб|8123|129|True"_s, u"3|Вера|+79001234567|145|True"_s}));
    // Selections are left as they were.
    QCOMPARE(from.PhoneTableDS->selectedBookmarks(from.currentView()).size(), 2);
}

void TestPanelsWindow::snapshotsRoundTrip() {
    m_program = std::make_unique<ProgramUnderTest>();
    // The right panel is hidden, yet its book is still kept and loaded: ab1.bin exists and the
    // right book is active but empty.
    m_program->store[u"UseTwoPanels"_s] = "0";
    TfrmMain& w = m_program->start();
    QVERIFY(w.RightPanel->isHidden());
    put(*w.LeftFrame, u"1|Анна|79161234567|145"_s);
    put(*w.LeftFrame, u"2-|Удалённый|222|129"_s);
    put(*w.LeftFrame, u"3|||"_s);
    // A user's edit: marked changed.
    w.LeftFrame->PhoneBook.first();
    w.LeftFrame->PhoneBook.edit();
    w.LeftFrame->PhoneBook.setText(AddressBook::Name, u"Анна Б."_s);
    w.LeftFrame->PhoneBook.post();
    // Set above the highest number, 3, to show that MaxNo itself is kept, not derived from the
    // records.
    w.LeftFrame->MaxNo = 9;
    const QStringList left = shown(*w.LeftFrame);

    TfrmMain& again = m_program->restart();
    QVERIFY(QFileInfo::exists(m_program->lastFile(u"ab.bin"_s)));
    QVERIFY(QFileInfo::exists(m_program->lastFile(u"ab1.bin"_s)));
    QCOMPARE(shown(*again.LeftFrame), left);
    QCOMPARE(left.first(), u"1|Анна Б.|+79161234567|145|True"_s);
    QCOMPARE(left.last(), u"3|∅|∅|∅|False"_s);
    QCOMPARE(again.LeftFrame->MaxNo, 9);
    // The deleted record is back too, hidden, still to be erased by a write.
    QCOMPARE(again.LeftFrame->PhoneBook.storedCount(), 3);
    QCOMPARE(again.RightFrame->PhoneBook.storedCount(), 0);
    QVERIFY(again.RightFrame->PhoneBook.isActive());
}

void TestPanelsWindow::snapshotsOff() {
    m_program = std::make_unique<ProgramUnderTest>();
    TfrmMain& w = m_program->start();
    put(*w.LeftFrame, u"5|Старое|5|129"_s);
    // This stop writes the book file with record 5; its bytes are compared at the end.
    m_program->stop();
    const auto content = [&] {
        QFile f(m_program->lastFile(u"ab.bin"_s));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray kept = content();
    QVERIFY(!kept.isEmpty());

    // Turned off during the run (as the settings dialog does): this exit
    // writes nothing and the next start loads nothing; the old file stays.
    TfrmMain& second = m_program->start();
    QCOMPARE(second.LeftFrame->PhoneBook.storedCount(), 1);
    put(*second.LeftFrame, u"6|Новое|6|129"_s);
    // Only this run is affected: its exit writes nothing, so the third start finds the left book
    // empty while the file keeps record 5.
    second.SaveLastBook = false;
    TfrmMain& third = m_program->restart();
    QCOMPARE(third.LeftFrame->PhoneBook.storedCount(), 0);
    m_program->stop();
    QCOMPARE(content(), kept);
}

void TestPanelsWindow::damagedSnapshot_data() {
    QTest::addColumn<QByteArray>("content"); // null: the first half of a whole file
    QTest::newRow("cut in half") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x7f\x45LF not a table at all\r\n", 25);
    // QByteArray("") is empty but not null, so it writes a zero-length file; only the null value
    // of the first row takes the half-file branch.
    QTest::newRow("empty") << QByteArray("");
}

void TestPanelsWindow::damagedSnapshot() {
    QFETCH(QByteArray, content);
    m_program = std::make_unique<ProgramUnderTest>();
    TfrmMain& w = m_program->start();
    put(*w.LeftFrame, u"1|Анна|1|129"_s);
    put(*w.RightFrame, u"2|Борис|2|129"_s);
    m_program->stop();

    const QString path = m_program->lastFile(u"ab.bin"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Read the whole file, truncate and rewrite from the start, so nothing of the old bytes
        // stays beyond what is written.
        const QByteArray whole = f.readAll();
        f.resize(0);
        f.seek(0);
        f.write(content.isNull() ? whole.left(whole.size() / 2) : content);
    }
    TfrmMain& again = m_program->start();
    // Exactly one message box appears, and it contains "повреждён".
    QCOMPARE(m_program->dialogs.boxes.size(), 1);
    QVERIFY2(m_program->dialogs.boxes.first().contains(u"повреждён"_s),
             qPrintable(m_program->dialogs.boxes.first()));
    m_program->dialogs.boxes.clear();
    // Start-up went on: the left book is empty, the right one loaded.
    QCOMPARE(again.LeftFrame->PhoneBook.storedCount(), 0);
    QCOMPARE(shown(*again.RightFrame), QStringList{u"2|Борис|2|129|False"_s});
    // The damaged file is moved aside under the .damaged suffix, not left at its own path.
    QVERIFY(QFileInfo::exists(path + u".damaged"_s));
    QVERIFY(!QFileInfo::exists(path));
    // The next exit writes a new file beside the one set aside.
    m_program->stop();
    // With the book kept again, the exit writes a fresh file while the set-aside one stays.
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(QFileInfo::exists(path + u".damaged"_s));
}

// keepBooks sets SaveLastBook; the exit question is asked only when books are not kept and a
// change is unwritten.
void TestPanelsWindow::closingWithUnwrittenChanges_data() {
    QTest::addColumn<bool>("keepBooks");
    QTest::addColumn<bool>("rightChanged"); // else the left
    QTest::addColumn<bool>("unwritten");
    QTest::addColumn<bool>("asked");
    QTest::newRow("books not kept, a change on the left") << false << false << true << true;
    QTest::newRow("books not kept, a change on the right") << false << true << true << true;
    QTest::newRow("books not kept, nothing unwritten") << false << false << false << false;
    // With books kept the exit writes the change, so no question is asked.
    QTest::newRow("books kept: the snapshot keeps the change") << true << false << true << false;
}

void TestPanelsWindow::closingWithUnwrittenChanges() {
    QFETCH(bool, keepBooks);
    QFETCH(bool, rightChanged);
    QFETCH(bool, unwritten);
    QFETCH(bool, asked);
    const QString question =
        u"Завершение: Изменения в адресной книге не сохранены и будут потеряны. Выйти?"_s;
    m_program = std::make_unique<ProgramUnderTest>();
    m_program->store[u"SaveLastBook"_s] = keepBooks ? "1" : "0";
    TfrmMain& w = m_program->start();
    TAddrBookFrame& frame = rightChanged ? *w.RightFrame : *w.LeftFrame;
    {
        AddressBook::LoadingScope loading(frame.Book); // taken in: no change mark
        frame.PhoneBook.append();
        frame.PhoneBook.setInteger(AddressBook::No, 1);
        frame.PhoneBook.setText(AddressBook::Name, u"Запись"_s);
        frame.PhoneBook.post();
    }
    // An edit outside the loading scope is what counts as unwritten.
    if (unwritten) {
        frame.PhoneBook.edit();
        frame.PhoneBook.setText(AddressBook::Name, u"Правка"_s);
        frame.PhoneBook.post();
    }
    QSignalSpy closed(&w, &TfrmMain::closed);

    // The first answer to the question is No.
    m_program->dialogs.answers = {Dialogs::No};
    TRIGGER(w.MI_FILE_EXIT);
    // Without a question the window closes at once; the unused answer is dropped.
    if (!asked) {
        QVERIFY(m_program->dialogs.boxes.isEmpty());
        QCOMPARE(closed.count(), 1);
        m_program->dialogs.answers.clear();
        return;
    }
    // No: the program stays, with the change.
    QCOMPARE(m_program->dialogs.boxes, QStringList{question});
    QCOMPARE(closed.count(), 0);
    QVERIFY(w.isVisible());
    QVERIFY(!TfrmProgress::ApplicationOwned());
    // After No the edited record is still in the book.
    QCOMPARE(frame.PhoneBook.recordAt(0).asText(AddressBook::Name), u"Правка"_s);
    // Yes: it ends.
    m_program->dialogs.boxes.clear();
    m_program->dialogs.answers = {Dialogs::Yes};
    TRIGGER(w.MI_FILE_EXIT);
    // Yes comes after the same question is asked again; the window then closes once and is hidden.
    QCOMPARE(m_program->dialogs.boxes, QStringList{question});
    m_program->dialogs.boxes.clear();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestPanelsWindow)
#include "test_panels_window.moc"
