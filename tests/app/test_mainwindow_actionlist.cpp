#include "platform/ActionList.h"
#include "platform/Errors.h"
#include "tests/support/ActionTrigger.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QEventLoop>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Lets the event loop run until it waits for events (QTest::qWait never
// waits, so the interface is never idle there).
void runIdle() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The action list the windows build their commands on: update handlers run
// whenever the event loop is idle, and every handler runs through the guard.
class TestActionList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updateHandlersRunWhenIdle();
    void noIdleUpdatesWhileTheOwnerIsHidden();
    void executeErrorShowsTheErrorBox_data();
    void executeErrorShowsTheErrorBox();
    void failingUpdateShowsOneBoxAndIsNotReentered();
    void removedActionsAreForgotten();
    void pressedOnlyWhenTheUpdateHandlerSaysEnabled();
    void aKeyGoesToTheFirstActionThatCarriesIt();
    void aSharedKeyFiresOneAction();
};

void TestActionList::updateHandlersRunWhenIdle() {
    QWidget owner;
    owner.show();
    ActionList actions(&owner);
    bool wanted = false;
    QAction* action =
        actions.add(u"AC_TEST"_s, u"Test"_s, {}, [&](QAction& self) { self.setEnabled(wanted); });
    QCOMPARE(actions.action(u"AC_TEST"_s), action);
    runIdle();
    QVERIFY(!action->isEnabled());
    wanted = true;
    runIdle();
    QVERIFY(action->isEnabled());
    wanted = false;
    actions.UpdateActions();
    QVERIFY(!action->isEnabled());
}

void TestActionList::noIdleUpdatesWhileTheOwnerIsHidden() {
    QWidget owner;
    ActionList actions(&owner);
    int calls = 0;
    actions.add(u"AC_TEST"_s, u"Test"_s, {}, [&](QAction&) { ++calls; });
    runIdle();
    QCOMPARE(calls, 0);
    owner.show();
    runIdle();
    QVERIFY(calls > 0);
    owner.hide();
    const int shownCalls = calls;
    runIdle();
    QCOMPARE(calls, shownCalls);
    actions.UpdateActions();
    QCOMPARE(calls, shownCalls + 1);
}

void TestActionList::executeErrorShowsTheErrorBox_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter last") << u"Телефон не отвечает"_s << u"Телефон не отвечает."_s;
    QTest::newRow("full stop last") << u"Ошибка."_s << u"Ошибка."_s;
    QTest::newRow("bracket last") << u"Ошибка (5)"_s << u"Ошибка (5)"_s;
}

void TestActionList::executeErrorShowsTheErrorBox() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ScriptedDialogs dialogs;
    QWidget owner;
    ActionList actions(&owner);
    QStringList done;
    QAction* failing = actions.add(u"AC_FAIL"_s, u"Fail"_s, [&] {
        done << u"before the error"_s;
        throw EKelvorError(message);
    });
    QAction* next = actions.add(u"AC_NEXT"_s, u"Next"_s, [&] { done << u"next"_s; });
    TRIGGER(failing);
    // The error ended the handler and was shown, nothing more.
    QCOMPARE(done, QStringList{u"before the error"_s});
    QCOMPARE(dialogs.boxes, QStringList{u"Kelvor: Адресная книга: "_s + shown});
    QCOMPARE(dialogs.messageBoxes.first().icon, Dialogs::Icon::Error);
    QCOMPARE(dialogs.messageBoxes.first().buttons, int(Dialogs::Ok));
    // The list goes on working: the next command runs, the failed one again.
    TRIGGER(next);
    TRIGGER(failing);
    QCOMPARE(done, (QStringList{u"before the error"_s, u"next"_s, u"before the error"_s}));
    QCOMPARE(dialogs.boxes.size(), 2);
}

void TestActionList::failingUpdateShowsOneBoxAndIsNotReentered() {
    // The real message box, whose own event loop is idle at once.
    QWidget owner;
    owner.show();
    ActionList actions(&owner);
    int calls = 0;
    int callsWhileOpen = -1;
    QString boxText;
    QAction* action = actions.add(u"AC_BROKEN"_s, u"Broken"_s, {}, [&](QAction&) {
        if (++calls == 1)
            throw EKelvorError(u"Сбой обновления"_s);
    });
    Q_UNUSED(action);
    ModalWatch watch([&](QWidget* modal) {
        callsWhileOpen = calls;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxText = box->windowTitle() + u": "_s + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    runIdle();
    QCOMPARE(watch.handled(), 1);
    runIdle();
    QVERIFY(calls >= 2);
    QCOMPARE(watch.handled(), 1);
    QVERIFY2(watch.unexpected().isEmpty(), qPrintable(watch.unexpected().join(u", ")));
    QCOMPARE(callsWhileOpen, 1);
    QCOMPARE(boxText, u"Kelvor: Адресная книга: Сбой обновления."_s);
}

void TestActionList::removedActionsAreForgotten() {
    QWidget owner;
    ActionList actions(&owner);
    int calls = 0;
    QAction* action = actions.add(u"AC_GONE"_s, u"Gone"_s, {}, [&](QAction&) { ++calls; });
    actions.UpdateActions();
    QCOMPARE(calls, 1);
    delete action;
    actions.UpdateActions();
    QCOMPARE(calls, 1);
    QCOMPARE(actions.action(u"AC_GONE"_s), nullptr);
    QVERIFY(actions.actions().empty());
}

void TestActionList::pressedOnlyWhenTheUpdateHandlerSaysEnabled() {
    // The tests' way of pressing a command: an action still enabled from its
    // creation, whose update handler has not run yet, is not pressed.
    QWidget owner;
    ActionList actions(&owner);
    bool allowed = false;
    int runs = 0;
    QAction* action = actions.add(
        u"AC_GATED"_s, u"Gated"_s, [&] { ++runs; },
        [&](QAction& self) { self.setEnabled(allowed); });
    QToolButton button(&owner);
    button.setDefaultAction(action);
    QVERIFY(action->isEnabled());
    QVERIFY(!triggerEnabled(action));
    QVERIFY(!clickEnabled(&button));
    QCOMPARE(runs, 0);
    allowed = true;
    QVERIFY(triggerEnabled(action));
    QVERIFY(clickEnabled(&button));
    QCOMPARE(runs, 2);
}

void TestActionList::aKeyGoesToTheFirstActionThatCarriesIt() {
    QWidget owner;
    ActionList actions(&owner);
    const QKeySequence ctrlS(u"Ctrl+S"_s);
    const QKeySequence ctrlE(u"Ctrl+E"_s);
    QAction* first = actions.add(u"AC_FIRST"_s, u"First"_s, {});
    QAction* second = actions.add(u"AC_SECOND"_s, u"Second"_s, {});
    QAction* own = actions.add(u"AC_OWN"_s, u"Own"_s, {});
    own->setShortcut(ctrlE); // set on the action itself: left alone

    // Declared in any order, the list's order decides.
    actions.setShortcuts(second, {ctrlS, ctrlE});
    QCOMPARE(second->shortcuts(), (QList<QKeySequence>{ctrlS, ctrlE}));
    actions.setShortcut(first, ctrlS);
    QCOMPARE(first->shortcuts(), QList<QKeySequence>{ctrlS});
    QCOMPARE(second->shortcuts(), QList<QKeySequence>{ctrlE});
    QCOMPARE(actions.carriedShortcuts(second), (QList<QKeySequence>{ctrlS, ctrlE}));
    QCOMPARE(own->shortcut(), ctrlE);

    // The first one gone, the next that carries the key gets it.
    delete first;
    QCOMPARE(second->shortcuts(), (QList<QKeySequence>{ctrlS, ctrlE}));
    // A key given up is free again.
    actions.setShortcuts(second, {});
    QVERIFY(second->shortcuts().isEmpty());
}

void TestActionList::aSharedKeyFiresOneAction() {
    // Pressed as the user does, on the focused widget of the active window.
    QWidget owner;
    auto* field = new QToolButton(&owner);
    field->setFocusPolicy(Qt::StrongFocus);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    field->setFocus();
    ActionList actions(&owner);
    QStringList fired;
    QAction* exportMessage = actions.add(u"acExport"_s, u"Export"_s, [&] { fired << u"export"_s; });
    QAction* storeMessage = actions.add(u"acStore"_s, u"Store"_s, [&] { fired << u"store"_s; });
    for (QAction* a : {exportMessage, storeMessage}) {
        owner.addAction(a);
        actions.setShortcut(a, QKeySequence(u"Ctrl+S"_s));
    }
    QTest::failOnWarning(QRegularExpression(u"[Aa]mbiguous"_s));
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fired, QStringList{u"export"_s});
    // Disabled, it takes the key with it: the other one does not fire either.
    exportMessage->setEnabled(false);
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fired, QStringList{u"export"_s});
}

QTEST_MAIN(TestActionList)
#include "test_mainwindow_actionlist.moc"
