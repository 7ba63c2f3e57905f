#include "platform/Dialogs.h"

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
};

void TestDialogs::classicFilters_data() {
    QTest::addColumn<QString>("classic");
    QTest::addColumn<QString>("qt");
    QTest::newRow("address books") << u"Файлы CSV(*.csv)|*.csv|Все файлы(*.*)|*.*"_s
                                   << u"Файлы CSV(*.csv) (*.csv);;Все файлы(*.*) (*.*)"_s;
    QTest::newRow("several patterns") << u"Тексты|*.txt;*.msg"_s << u"Тексты (*.txt *.msg)"_s;
    QTest::newRow("a description without a pattern") << u"Все файлы"_s << QString();
}

void TestDialogs::classicFilters() {
    QFETCH(QString, classic);
    QFETCH(QString, qt);
    QCOMPARE(qtFileFilter(classic), qt);
}

void TestDialogs::standardButtonsSpeakRussian() {
    QVERIFY2(installRussianDialogTexts(),
             "Qt's Russian translation (qt6-translations-l10n) is missing");
    QMessageBox box(QMessageBox::Question, u"Удаление"_s, u"Удалить выбранные записи"_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), u"Да"_s);
    QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), u"Нет"_s);
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), u"Отмена"_s);
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
