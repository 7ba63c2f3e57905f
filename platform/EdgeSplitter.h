#pragma once

#include <QPointer>
#include <QWidget>

// A thin bar between two neighbours in a row: dragging it changes the width
// of the neighbour it sizes, the other one takes what is left.
class EdgeSplitter : public QWidget {
    Q_OBJECT

public:
    // `sized` lies to the left of the bar (Left) or to its right (Right).
    enum Side { Left, Right };

    EdgeSplitter(QWidget* sized, Side side, QWidget* parent = nullptr);

    static constexpr int MinSize = 30;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_sized;
    Side m_side;
    int m_pressX = 0;
    int m_pressWidth = 0;
    bool m_dragging = false;
};
