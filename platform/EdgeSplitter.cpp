/*
 * Draws a 3-pixel bar with a split cursor that resizes one neighbouring widget by dragging. A left
 * press records the global x and the sized widget's width, each move sets a fixed width from the
 * distance dragged, and a release ends the drag.
 */
#include "platform/EdgeSplitter.h"

#include <QMouseEvent>

EdgeSplitter::EdgeSplitter(QWidget* sized, Side side, QWidget* parent)
    : QWidget(parent)
    , m_sized(sized)
    , m_side(side) {
    setFixedWidth(3);
    setCursor(Qt::SplitHCursor);
}

void EdgeSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_sized)
        return;
    // m_sized is a QPointer, so once the sized widget is destroyed it reads null and every handler
    // does nothing.
    m_dragging = true;
    m_pressX = event->globalPosition().toPoint().x();
    m_pressWidth = m_sized->width();
}

void EdgeSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !m_sized)
        return;
    const int delta = event->globalPosition().toPoint().x() - m_pressX;
    // The same move widens a Left neighbour and narrows a Right one; from width 200 and a press at
    // x 500, a move to 530 gives 230 (Left) or 170 (Right), never under MinSize.
    const int wanted = m_pressWidth + (m_side == Left ? delta : -delta);
    m_sized->setFixedWidth(qMax(MinSize, wanted));
}

void EdgeSplitter::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}
