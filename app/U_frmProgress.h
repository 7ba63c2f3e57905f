#pragma once

#include "platform/ProgressSink.h"

#include <QWidget>

class QColor;
class QFrame;
class QImage;
class QLabel;

// The picture of the percentage bar (a shaded blue bar, 256 x 24), shared by
// the busy window and the battery meter.
const QImage& ProgressBitmap();

// Draws a percentage bar into `target`, already sized by the caller: the
// background `background`, the bar picture stretched over `percent` per cent
// of the width (not clamped: past 100 it is cut off at the edge) and the
// percentage, truncated, followed by "%", centred at the top.
void PaintPercentBar(QImage& target, double percent, const QColor& background);

// The busy window shown while a long operation runs on the interface thread.
// It is visible as soon as it is created, stays on top, has no buttons and is
// freed by the operation that created it (also when the operation fails).
// Every setter repaints and lets pending events through, so the window stays
// painted while the thread is busy with the handset; the user's input waits
// until the operation is over, so no second operation starts inside it.
//
// Typical use:
//     TfrmProgress busy(TfrmProgress::OwnedByApplication);
//     busy.SetMax(300);
//     busy.SetMessage(u"Чтение адресной книги"_s);
//     ... StepIt() or StepBusyWindow() once per unit of work ...
// The closing window of the main window is created with `new` and
// OwnedByApplication and left alone; FreeApplicationOwned() frees it at exit.
class TfrmProgress : public QWidget, public ProgressSink {
    Q_OBJECT

public:
    enum Owner { NoOwner, OwnedByApplication };

    explicit TfrmProgress(Owner owner = NoOwner);
    ~TfrmProgress() override;

    void SetMax(int count) override;
    void SetMessage(const QString& text) override;
    void SetPosition(int value);
    void StepIt() override;

    int Max() const { return m_max; }
    int Position() const { return m_position; }
    // The percentage the bar shows: Position / (Max / 100), 0 while Max is 0.
    double Percentage() const;

    // Frees the busy windows owned by the application, the latest first.
    static void FreeApplicationOwned();
    // The busy window owned by the application (the oldest, when there are
    // several), or null.
    static TfrmProgress* ApplicationOwned();

    QLabel* LABEL_DO_OPERATION = nullptr;
    QLabel* lbMessage = nullptr;
    QFrame* Panel1 = nullptr;
    // The bar; its accessible name is the percentage text it shows.
    QWidget* ProgressBox = nullptr;

private:
    friend class ProgressBoxWidget;
    void ProgressBoxPaint();

    Owner m_owner;
    int m_max = 0;
    int m_position = 0;
};

// Steps the busy window owned by the application, if there is one.
void StepBusyWindow();
