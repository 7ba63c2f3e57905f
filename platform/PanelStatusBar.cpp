/*
 * Lays out fixed-width panels from left to right and paints them. addPanel appends a width and an
 * owner-drawn flag, and panelRect works out each rectangle from the widths before it. paintEvent
 * frames every panel, then fills it with its text or with the draw handler's output. A text change
 * repaints only that panel's rectangle.
 */
#include "platform/PanelStatusBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

PanelStatusBar::PanelStatusBar(QWidget* parent)
    : QStatusBar(parent) {
    setSizeGripEnabled(false);
}

// The new panel is last, so its index is the old count minus nothing, i.e. size minus one. The
// whole bar repaints because a new frame appears.
int PanelStatusBar::addPanel(int width, bool ownerDrawn) {
    m_panels.push_back({width, ownerDrawn, QString()});
    update();
    return int(m_panels.size()) - 1;
}

QRect PanelStatusBar::panelRect(int panel) const {
    int left = 0;
    // Each earlier panel adds its width plus a 2-pixel gap: with widths 100 and 50, panel 1 starts
    // at x=102. Every panel starts 2 pixels from the top.
    for (int i = 0; i < panel; ++i)
        left += m_panels[size_t(i)].width + 2;
    return QRect(left, 2, m_panels[size_t(panel)].width, height() - 2);
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    m_panels[size_t(panel)].text = text;
    update(panelRect(panel));
}

QString PanelStatusBar::panelText(int panel) const {
    return m_panels[size_t(panel)].text;
}

void PanelStatusBar::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    QPainter painter(this);
    for (int i = 0; i < panelCount(); ++i) {
        const QRect rect = panelRect(i);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect;
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, this);

        // save/restore keeps one panel's clip, font and pen from reaching the next. An owner-drawn
        // panel with no handler set shows only its frame.
        painter.save();
        painter.setClipRect(rect);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const Panel& panel = m_panels[size_t(i)];
        if (panel.ownerDrawn) {
            if (m_draw)
                m_draw(painter, i, rect);
        } else if (!panel.text.isEmpty()) {
            painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             panel.text);
        }
        painter.restore();
    }
}
