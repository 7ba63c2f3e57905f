/*
 * Checks StoreGridLayout and RestoreGridLayout on a four-column QTableView whose layout is saved
 * under a settings subkey. Column widths, hidden columns and visual order must survive a round
 * trip. A damaged value may spoil only the setting it belongs to, and storing first empties the
 * subkey. Grid starts every column at 50 pixels, so any fallback shows as 50.
 */
#include "app/GridLayout.h"
#include "app/SettingsStore.h"
#include "tests/support/TestProfile.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

// Grid layouts kept under a subkey of the settings store.
class TestGridLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void damagedValuesFallBackAlone_data();
    void damagedValuesFallBackAlone();
    void storingRecreatesTheKey();
};

namespace {

// Stretching of the last section is turned off so that the last section keeps the size it was
// given and does not fill the view.
struct Grid {
    QStandardItemModel model{2, 4};
    QTableView view;
    Grid() {
        view.setModel(&model);
        view.horizontalHeader()->setStretchLastSection(false);
        for (int column = 0; column < 4; ++column)
            view.horizontalHeader()->resizeSection(column, 50);
    }
    QHeaderView* header() const { return view.horizontalHeader(); }
};

// Widths 80, 168, 129, 40; column 3 hidden; column 0 moved to the end.
void arrange(Grid& grid) {
    const int widths[] = {80, 168, 129, 40};
    for (int column = 0; column < 4; ++column)
        grid.header()->resizeSection(column, widths[column]);
    grid.header()->setSectionHidden(3, true);
    // Moving section 0 to visual place 3 shifts the other columns left. Logical column 1 ends at
    // place 0 and column 2 at place 1, which is what roundTrip checks.
    grid.header()->moveSection(0, 3);
}

} // namespace

void TestGridLayout::roundTrip() {
    TestProfile profile;
    {
        Grid grid;
        arrange(grid);
        SettingsStore key(u"PhoneGrid"_s);
        StoreGridLayout(key, grid.view);
        key.flush();
    }
    Grid restored;
    RestoreGridLayout(SettingsStore(u"PhoneGrid"_s), restored.view);
    QCOMPARE(restored.header()->sectionSize(0), 80);
    QCOMPARE(restored.header()->sectionSize(1), 168);
    QCOMPARE(restored.header()->sectionSize(2), 129);
    QVERIFY(restored.header()->isSectionHidden(3));
    QVERIFY(!restored.header()->isSectionHidden(0));
    QCOMPARE(restored.header()->visualIndex(0), 3);
    QCOMPARE(restored.header()->visualIndex(1), 0);
    QCOMPARE(restored.header()->visualIndex(2), 1);
}

// A bad Column1Width leaves only column 1 at 50, and a missing Column3Visible leaves column 3
// shown. A bad Column1Index moves column 1 to place 2. A ColumnCount of 5, which does not match
// the four columns, restores nothing: widths stay 50, nothing is hidden and column 1 stays at
// place 1.
void TestGridLayout::damagedValuesFallBackAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("thirdHidden");
    QTest::addColumn<int>("placeOfSecond");

    QTest::newRow("a width is a word")
        << u"Column1Width"_s << u"wide"_s << QList<int>{80, 50, 129} << true << 0;
    QTest::newRow("a visibility is missing")
        << u"Column3Visible"_s << QString() << QList<int>{80, 168, 129} << false << 0;
    QTest::newRow("a place is a word")
        << u"Column1Index"_s << u"last"_s << QList<int>{80, 168, 129} << true << 2;
    QTest::newRow("other columns")
        << u"ColumnCount"_s << u"5"_s << QList<int>{50, 50, 50} << false << 1;
}

// The whole arranged layout is stored first, and then one value is overwritten to damage it.
void TestGridLayout::damagedValuesFallBackAlone() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QList<int>, widths);
    QFETCH(bool, thirdHidden);
    QFETCH(int, placeOfSecond);

    TestProfile profile;
    {
        Grid grid;
        arrange(grid);
        SettingsStore key(u"CallGrid"_s);
        StoreGridLayout(key, grid.view);
        if (value.isNull())
            key.writeString(name, QString()); // read as "not an integer"
        else
            key.writeString(name, value);
        key.flush();
    }
    Grid restored;
    RestoreGridLayout(SettingsStore(u"CallGrid"_s), restored.view);
    for (int column = 0; column < widths.size(); ++column)
        QCOMPARE(restored.header()->sectionSize(column), widths[column]);
    QCOMPARE(restored.header()->isSectionHidden(3), thirdHidden);
    QCOMPARE(restored.header()->visualIndex(1), placeOfSecond);
}

// Storing first removes Stale, so values left by an earlier layout do not linger, and then it
// writes a ColumnCount of 4.
void TestGridLayout::storingRecreatesTheKey() {
    TestProfile profile;
    SettingsStore key(u"PhoneGrid"_s);
    key.writeInteger(u"Stale"_s, 1);
    Grid grid;
    StoreGridLayout(key, grid.view);
    QVERIFY(!key.valueExists(u"Stale"_s));
    QCOMPARE(key.readInteger(u"ColumnCount"_s), 4);
}

QTEST_MAIN(TestGridLayout)
#include "test_settingsstore_gridlayout.moc"
