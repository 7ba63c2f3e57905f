/*
 * Tests platform/Dialogs: turning pipe-separated file filters into Qt's filter form, the Russian
 * texts of standard message-box buttons, and ScriptedDialogs. ScriptedDialogs replaces
 * Dialogs::current() while it lives, answers boxes and file dialogs from queued values without
 * showing them, and records each one asked for.
 */
#include "platform/Dialogs.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classicFilters_data();
    void classicFilters();
    void standardButtonsSpeakRussian();
    void scriptedDefaultAnswer_data();
    void scriptedDefaultAnswer();
    void scriptedAnswersAndRecords();
};

void TestDialogs::classicFilters_data() {
    QTest::addColumn<QString>("classic");
    QTest::addColumn<QString>("qt");
    // A classic filter is pairs of description|patterns; each pair becomes "description
    // (patterns)", pairs are joined by ";;", and semicolons between patterns become spaces.
    QTest::newRow("address books") << u"Файлы CSV(*.csv)|*.csv|Все файлы(*.*)|*.*"_s
                                   << u"Файлы CSV(*.csv) (*.csv);;Все файлы(*.*) (*.*)"_s;
    QTest::newRow("several patterns") << u"Тексты|*.txt;*.msg"_s << u"Тексты (*.txt *.msg)"_s;
    // A description with no pattern after it yields an empty filter.
    QTest::newRow("a description without a pattern") << u"Все файлы"_s << QString();
}

void TestDialogs::classicFilters() {
    QFETCH(QString, classic);
    QFETCH(QString, qt);
    QCOMPARE(qtFileFilter(classic), qt);
}

void TestDialogs::standardButtonsSpeakRussian() {
    // Returns false when Qt's Russian translation cannot be loaded; the message names the package
    // to install.
    QVERIFY2(installRussianDialogTexts(),
             "Qt's Russian translation (qt6-translations-l10n) is missing");
    QMessageBox box(QMessageBox::Question, u"Удаление"_s, u"Удалить выбранные записи"_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Ampersands mark the buttons' keyboard mnemonics and are removed before comparing.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), u"Да"_s);
    QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), u"Нет"_s);
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), u"Отмена"_s);
}

void TestDialogs::scriptedDefaultAnswer_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<Dialogs::Button>("answer");
    // With no queued answer the box returns one of its own buttons: Yes before No and Cancel, Ok
    // before Cancel, No before Cancel, and NoButton when there are none.
    QTest::newRow("Yes No Cancel")
        << int(Dialogs::Yes | Dialogs::No | Dialogs::Cancel) << Dialogs::Yes;
    QTest::newRow("Yes No") << int(Dialogs::Yes | Dialogs::No) << Dialogs::Yes;
    QTest::newRow("OK Cancel") << int(Dialogs::Ok | Dialogs::Cancel) << Dialogs::Ok;
    QTest::newRow("OK") << int(Dialogs::Ok) << Dialogs::Ok;
    QTest::newRow("No Cancel") << int(Dialogs::No | Dialogs::Cancel) << Dialogs::No;
    QTest::newRow("Cancel") << int(Dialogs::Cancel) << Dialogs::Cancel;
    QTest::newRow("none") << int(Dialogs::NoButton) << Dialogs::NoButton;
}

void TestDialogs::scriptedDefaultAnswer() {
    // The tests' scripted boxes close with one button a user could press.
    QFETCH(int, buttons);
    QFETCH(Dialogs::Button, answer);
    ScriptedDialogs dialogs;
    QCOMPARE(Dialogs::current().messageBox(nullptr, u"Текст"_s, u"Заголовок"_s,
                                           Dialogs::Icon::Question, buttons),
             answer);
    // Each message box is recorded as "title: text".
    QCOMPARE(dialogs.boxes, QStringList{u"Заголовок: Текст"_s});
}

void TestDialogs::scriptedAnswersAndRecords() {
    // Kept to check that the scripted dialogs give the previous instance back when they go.
    Dialogs* before = &Dialogs::current();
    {
        ScriptedDialogs dialogs;
        QCOMPARE(&Dialogs::current(), &dialogs);
        // Queued answers and paths are used in order; the save dialog, with no path left, returns
        // an empty string.
        dialogs.answers = {Dialogs::No};
        dialogs.paths = {u"/tmp/a.csv"_s};
        const int yesNo = Dialogs::Yes | Dialogs::No;
        QCOMPARE(dialogs.messageBox(nullptr, u"Продолжить?"_s, u"Чтение"_s, Dialogs::Icon::Question,
                                    yesNo),
                 Dialogs::No);
        QCOMPARE(dialogs.openFileName(nullptr, u"Открыть"_s, u"Все|*.*"_s), u"/tmp/a.csv"_s);
        QCOMPARE(dialogs.saveFileName(nullptr, u"Сохранить"_s, u"Все|*.*"_s, u"csv"_s, QString()),
                 QString());
        // boxes holds every dialog, file dialogs as "open: title" and "save: title"; messageBoxes
        // holds only the message boxes, with their icon and buttons.
        QCOMPARE(dialogs.boxes,
                 (QStringList{u"Чтение: Продолжить?"_s, u"open: Открыть"_s, u"save: Сохранить"_s}));
        QCOMPARE(dialogs.messageBoxes.size(), 1);
        QCOMPARE(dialogs.messageBoxes.first().icon, Dialogs::Icon::Question);
        QCOMPARE(dialogs.messageBoxes.first().buttons, yesNo);
    }
    QCOMPARE(&Dialogs::current(), before);
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
