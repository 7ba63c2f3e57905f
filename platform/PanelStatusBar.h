#pragma once

#include <QStatusBar>
#include <functional>
#include <vector>

class QPainter;

// A status bar made of fixed-width panels, left to right. A panel either
// shows its text or is owner-drawn: then the draw handler paints it each time
// the bar repaints, with the painter clipped to the panel's rectangle.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT

public:
    using DrawHandler = std::function<void(QPainter& canvas, int panel, const QRect& rect)>;

    explicit PanelStatusBar(QWidget* parent = nullptr);

    // Adds a panel; returns its index.
    int addPanel(int width, bool ownerDrawn = false);
    int panelCount() const { return int(m_panels.size()); }
    QRect panelRect(int panel) const;
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    void setDrawHandler(DrawHandler handler) { m_draw = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        int width;
        bool ownerDrawn;
        QString text;
    };
    std::vector<Panel> m_panels;
    DrawHandler m_draw;
};
