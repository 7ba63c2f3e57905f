/*
 * Tests the busy window TfrmProgress and the free functions around it. One group checks the bar
 * picture and the window's fixed layout. Another checks how the maximum and position become a
 * percent text, exposed as the bar's accessible name, and a bar width painted by PaintPercentBar.
 * The rest check that each setter processes pending events, and the single application-owned
 * window that StepBusyWindow steps and FreeApplicationOwned deletes. Painted results are checked
 * on grabbed images with barWidth and textBounds.
 */
#include "app/U_frmProgress.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// How many pixels of the bottom row, from the left, differ from the background.
int barWidth(const QImage& image, const QColor& background) {
    // The bottom row is used because the text sits above it, so only bar and background meet
    // there. Counting stops at the first background pixel: a bar ending at x gives x, and a full
    // bar gives the image width.
    const int y = image.height() - 1;
    int x = 0;
    while (x < image.width() && image.pixelColor(x, y) != background)
        ++x;
    return x;
}

// The horizontal and vertical extent of the black text pixels.
QRect textBounds(const QImage& image) {
    // The union of the 1x1 rectangles of pure black pixels; it stays empty when there are none.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(0, 0, 0))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class TestProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void barPicture();
    void windowLayout();
    void shownBar_data();
    void shownBar();
    void paintPercentBar_data();
    void paintPercentBar();
    void setMaxKeepsPosition();
    void settersLetEventsThrough_data();
    void settersLetEventsThrough();
    void stepBusyWindow();
    void freeApplicationOwned();
};

void TestProgress::barPicture() {
    const QImage& picture = ProgressBitmap();
    // The picture is 256 by 24 pixels.
    QCOMPARE(picture.size(), QSize(256, 24));
    // A blue bar: blue dominates every row.
    for (int y = 0; y < picture.height(); ++y) {
        const QColor c = picture.pixelColor(128, y);
        QVERIFY2(c.blue() > c.red() && c.blue() > c.green(), qPrintable(c.name()));
    }
}

void TestProgress::windowLayout() {
    TfrmProgress busy;
    // The constructor alone shows the window; show() is never called.
    QVERIFY(busy.isVisible());
    QCOMPARE(busy.objectName(), u"frmProgress"_s);
    QVERIFY(busy.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(busy.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(busy.size(), QSize(330, 75));
    QCOMPARE(busy.LABEL_DO_OPERATION->text(), u"Выполнется операция"_s);
    QCOMPARE(busy.LABEL_DO_OPERATION->pos(), QPoint(103, 8));
    QVERIFY(busy.lbMessage->text().isEmpty());
    QVERIFY(busy.lbMessage->font().bold());
    QVERIFY(busy.lbMessage->alignment() & Qt::AlignHCenter);
    QCOMPARE(busy.lbMessage->geometry(), QRect(8, 32, 313, 13));
    QCOMPARE(busy.ProgressBox->size(), QSize(328, 18));
    QCOMPARE(busy.Max(), 0);
    QCOMPARE(busy.Position(), 0);

    busy.SetMessage(u"Чтение адресной книги"_s);
    QCOMPARE(busy.lbMessage->text(), u"Чтение адресной книги"_s);
}

void TestProgress::shownBar_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");

    // Width is the 328-pixel box times position over maximum, cut down: 1 of 3 gives 109.33, so
    // 109, and 10 of 16 gives 205 with "62%" from 62.5. A maximum of 0 shows 0% whatever the
    // steps. 400 of 300 reads 133% but the bar stops at 328.
    QTest::newRow("never set") << 0 << 0 << u"0%"_s << 0;
    QTest::newRow("steps without a maximum") << 0 << 5 << u"0%"_s << 0;
    QTest::newRow("one of three") << 3 << 1 << u"33%"_s << 109;
    QTest::newRow("two of three, truncated") << 3 << 2 << u"66%"_s << 218;
    QTest::newRow("all done") << 16 << 16 << u"100%"_s << 328;
    QTest::newRow("ten of sixteen") << 16 << 10 << u"62%"_s << 205;
    QTest::newRow("past the maximum") << 300 << 400 << u"133%"_s << 328;
}

void TestProgress::shownBar() {
    QFETCH(int, max);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(int, width);

    TfrmProgress busy;
    busy.SetMax(max);
    for (int i = 0; i < position; ++i)
        busy.StepIt();
    QCOMPARE(busy.Position(), position);
    QCOMPARE(busy.ProgressBox->accessibleName(), text);

    // RGB32 lets pixelColor compare exactly with the palette colour.
    const QImage shown = busy.ProgressBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(328, 18));
    const QColor face = busy.ProgressBox->palette().color(QPalette::Window);
    QCOMPARE(barWidth(shown, face), width);
    const QRect label = textBounds(shown);
    QVERIFY(!label.isEmpty());
    // left + right + 1 is twice the centre, so this allows the text's centre to sit within 2
    // pixels of the box's centre.
    QVERIFY2(qAbs(label.left() + label.right() + 1 - 328) <= 4, "the text is centred");
    QVERIFY(label.top() <= 4);
}

void TestProgress::paintPercentBar_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("width");

    // Width is the image width times percent over 100, cut down: 256 at 99.9 gives 255.74, so 255,
    // not a full bar. 133.3 is cut off at the edge.
    QTest::newRow("empty") << QSize(200, 24) << 0.0 << 0;
    QTest::newRow("half of 100") << QSize(100, 16) << 50.0 << 50;
    QTest::newRow("a third of the box") << QSize(328, 18) << 100.0 / 3 << 109;
    QTest::newRow("just under full") << QSize(256, 24) << 99.9 << 255;
    QTest::newRow("full") << QSize(150, 20) << 100.0 << 150;
    QTest::newRow("cut off at the edge") << QSize(328, 18) << 133.3 << 328;
}

void TestProgress::paintPercentBar() {
    QFETCH(QSize, size);
    QFETCH(double, percent);
    QFETCH(int, width);

    QImage target(size, QImage::Format_RGB32);
    // Green differs from both the bar and the background, so a pixel the painter never touched
    // would show.
    target.fill(Qt::green);
    const QColor background(212, 208, 200);
    PaintPercentBar(target, percent, background);
    QCOMPARE(barWidth(target, background), width);
    // Right of the bar, below the text, only the background shows.
    for (int x = width; x < size.width(); ++x)
        QCOMPARE(target.pixelColor(x, size.height() - 1), background);
    const QRect label = textBounds(target);
    QVERIFY(!label.isEmpty());
    QVERIFY2(qAbs(label.left() + label.right() + 1 - size.width()) <= 4, "the text is centred");
}

void TestProgress::setMaxKeepsPosition() {
    TfrmProgress busy;
    busy.SetMax(10);
    busy.StepIt();
    busy.StepIt();
    // Lowering the maximum keeps position 2, which now reads 2 of 4, 50%; SetPosition(1) then
    // gives 25%.
    busy.SetMax(4);
    QCOMPARE(busy.Position(), 2);
    QCOMPARE(busy.ProgressBox->accessibleName(), u"50%"_s);
    busy.SetPosition(1);
    QCOMPARE(busy.ProgressBox->accessibleName(), u"25%"_s);
}

void TestProgress::settersLetEventsThrough_data() {
    QTest::addColumn<int>("setter");
    QTest::newRow("SetMax") << 0;
    QTest::newRow("SetMessage") << 1;
    QTest::newRow("SetPosition") << 2;
    QTest::newRow("StepIt") << 3;
}

void TestProgress::settersLetEventsThrough() {
    QFETCH(int, setter);
    TfrmProgress busy;
    bool delivered = false;
    // The queued call runs only when events are processed, so the check after the setter shows the
    // setter itself let pending events through.
    QMetaObject::invokeMethod(
        this, [&] { delivered = true; }, Qt::QueuedConnection);
    QVERIFY(!delivered);
    switch (setter) {
    case 0:
        busy.SetMax(5);
        break;
    case 1:
        busy.SetMessage(u"Поиск телефона"_s);
        break;
    case 2:
        busy.SetPosition(3);
        break;
    default:
        busy.StepIt();
    }
    QVERIFY(delivered);
}

void TestProgress::stepBusyWindow() {
    // With no application-owned window there is nothing to step, and nothing fails.
    StepBusyWindow(); // nothing to step: no error
    QVERIFY(!TfrmProgress::ApplicationOwned());

    TfrmProgress ownerless;
    // A window created without OwnedByApplication is never stepped.
    StepBusyWindow();
    QCOMPARE(ownerless.Position(), 0);

    {
        // This window registers itself as the application-owned one; leaving the block destroys
        // it, and the registration goes with it.
        TfrmProgress owned(TfrmProgress::OwnedByApplication);
        QCOMPARE(TfrmProgress::ApplicationOwned(), &owned);
        StepBusyWindow();
        StepBusyWindow();
        QCOMPARE(owned.Position(), 2);
        QCOMPARE(ownerless.Position(), 0);
    }
    QVERIFY(!TfrmProgress::ApplicationOwned());
    StepBusyWindow();
    QCOMPARE(ownerless.Position(), 0);
}

void TestProgress::freeApplicationOwned() {
    // QPointer becomes null when its window is deleted, which shows that both application-owned
    // windows were freed while the ownerless one stays.
    QPointer<TfrmProgress> first = new TfrmProgress(TfrmProgress::OwnedByApplication);
    QPointer<TfrmProgress> closing = new TfrmProgress(TfrmProgress::OwnedByApplication);
    closing->SetMessage(u"Завершение приложения"_s);
    TfrmProgress ownerless;
    TfrmProgress::FreeApplicationOwned();
    QVERIFY(first.isNull());
    QVERIFY(closing.isNull());
    QVERIFY(!TfrmProgress::ApplicationOwned());
    QVERIFY(ownerless.isVisible());
}

QTEST_MAIN(TestProgress)
#include "test_progress.moc"
