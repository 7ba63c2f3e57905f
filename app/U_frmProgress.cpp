#include "app/U_frmProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Paints, timers (the keep-alive among them) and other posted work go on
// while an operation holds the thread. The user's own input waits until the
// operation is over: a click that started a second operation now would
// interleave its commands with this one's on the one line, or move the
// cursor of a table that is being walked.
void letPendingEventsThrough() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The busy windows owned by the application, oldest first.
QList<TfrmProgress*>& applicationOwned() {
    static QList<TfrmProgress*> windows;
    return windows;
}

QString percentText(double percent) {
    return QString::number(std::trunc(percent), 'f', 0) + u'%';
}

QWidget* mainWindow() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

} // namespace

// The paint box of the bar: the whole picture is composed off-screen and
// copied in one go.
class ProgressBoxWidget final : public QWidget {
public:
    ProgressBoxWidget(TfrmProgress* owner, QWidget* parent)
        : QWidget(parent)
        , m_owner(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override { m_owner->ProgressBoxPaint(); }

private:
    TfrmProgress* m_owner;
};

const QImage& ProgressBitmap() {
    static const QImage picture = QImage(u":/PROGRESS"_s).convertToFormat(QImage::Format_RGB32);
    return picture;
}

void PaintPercentBar(QImage& target, double percent, const QColor& background) {
    const int width = target.width();
    const int height = target.height();
    const double unit = width / 100.0;
    // Past the right edge nothing more shows, so a huge value stops there.
    const double bar = std::trunc(percent * unit);
    const int barWidth = int(std::clamp(bar, 0.0, double(width) + 1));

    target.fill(background);
    QPainter painter(&target);
    if (barWidth > 0)
        painter.drawImage(QRect(0, 0, barWidth, height), ProgressBitmap());

    // The text is written black on a white overlay; white is transparent.
    QImage overlay(target.size(), QImage::Format_RGB32);
    overlay.fill(Qt::white);
    const QString text = percentText(percent);
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    {
        QPainter pen(&overlay);
        pen.setFont(font);
        pen.setPen(Qt::black);
        const QFontMetrics metrics(font);
        const int x = (width - metrics.horizontalAdvance(text)) / 2;
        pen.drawText(QRect(x, 0, width, height), Qt::AlignLeft | Qt::AlignTop, text);
    }
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(overlay.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (from[x] != white)
                target.setPixel(x, y, from[x]);
        }
    }
}

TfrmProgress::TfrmProgress(Owner owner)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_owner(owner) {
    setObjectName(u"frmProgress"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(330, 75);
    setFont(QFont(u"MS Sans Serif"_s, 8));
    setAutoFillBackground(true);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(u"Bevel1"_s);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 0, 330, 55);

    LABEL_DO_OPERATION = new QLabel(u"Выполнется операция"_s, this);
    LABEL_DO_OPERATION->setObjectName(u"LABEL_DO_OPERATION"_s);
    LABEL_DO_OPERATION->move(103, 8);
    LABEL_DO_OPERATION->adjustSize();

    lbMessage = new QLabel(this);
    lbMessage->setObjectName(u"lbMessage"_s);
    lbMessage->setGeometry(8, 32, 313, 13);
    lbMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont bold = font();
    bold.setBold(true);
    lbMessage->setFont(bold);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(0, 55, 330, 20);

    ProgressBox = new ProgressBoxWidget(this, Panel1);
    ProgressBox->setObjectName(u"ProgressBox"_s);
    ProgressBox->setGeometry(1, 1, 328, 18);
    ProgressBox->setAccessibleName(percentText(0));

    if (m_owner == OwnedByApplication)
        applicationOwned().append(this);

    const QRect area = mainWindow() ? mainWindow()->frameGeometry()
                                    : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
    show();
}

TfrmProgress::~TfrmProgress() {
    applicationOwned().removeAll(this);
}

double TfrmProgress::Percentage() const {
    return m_max != 0 ? m_position / (m_max / 100.0) : 0.0;
}

void TfrmProgress::SetMax(int count) {
    m_max = count;
    ProgressBox->setAccessibleName(percentText(Percentage()));
    ProgressBox->repaint();
    letPendingEventsThrough();
}

void TfrmProgress::SetMessage(const QString& text) {
    lbMessage->setText(text);
    letPendingEventsThrough();
}

void TfrmProgress::SetPosition(int value) {
    m_position = value;
    ProgressBox->setAccessibleName(percentText(Percentage()));
    ProgressBox->repaint();
    letPendingEventsThrough();
}

void TfrmProgress::StepIt() {
    SetPosition(m_position + 1);
}

void TfrmProgress::ProgressBoxPaint() {
    QImage bar(ProgressBox->size(), QImage::Format_RGB32);
    PaintPercentBar(bar, Percentage(), ProgressBox->palette().color(QPalette::Window));
    QPainter(ProgressBox).drawImage(0, 0, bar);
}

void TfrmProgress::FreeApplicationOwned() {
    while (!applicationOwned().isEmpty())
        delete applicationOwned().takeLast();
}

TfrmProgress* TfrmProgress::ApplicationOwned() {
    // Found by name, like any component of the application: the first one.
    return applicationOwned().isEmpty() ? nullptr : applicationOwned().constFirst();
}

void StepBusyWindow() {
    if (TfrmProgress* busy = TfrmProgress::ApplicationOwned())
        busy->StepIt();
}
