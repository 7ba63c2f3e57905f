#pragma once

#include <QFrame>
#include <QPointer>

// The pop-up window of an inspector's pop-up row: a Qt::Popup frame with a
// raised panel border that hosts a widget lent to it (the look-up panel)
// while it is open.
//
// It closes by finish() (the inspector's closePopup, Inspector::
// closeHostingPopup from the hosted widget), by Esc, or when the window system
// closes it (a click outside). Each way emits finished() once: finish() at
// once, a close by the window system once the event that closed it is over.
// Enter that the hosted widget leaves alone presses its default push button,
// as in a dialog.
class InspectorPopup : public QFrame {
    Q_OBJECT
public:
    explicit InspectorPopup(QWidget* parent);
    ~InspectorPopup() override;

    // Takes the widget in, remembering its parent, place and visibility.
    void host(QWidget* widget);
    QWidget* hosted() const { return m_hosted; }
    // Gives the hosted widget back to its own parent, as it was. A widget
    // whose parent is gone meanwhile is deleted with nobody left to own it.
    // A window destroyed while open gives it back once the current event is
    // over (the parent may be going with the window).
    void giveBack();

    // Hides the window and emits finished(accepted); nothing once finished.
    void finish(bool accepted);
    bool isFinished() const { return m_finished; }

    // A click outside the window on this screen rectangle closes the window
    // but does not reach the widget below (the row's own drop-down button,
    // which would open the window again).
    void setNoReplayRect(const QRect& globalRect) { m_noReplay = globalRect; }

    // The pop-up window that hosts `widget` (or one of its parents), or null.
    static InspectorPopup* hostOf(const QWidget* widget);

Q_SIGNALS:
    void finished(bool accepted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Where the hosted widget came from, and how it stood there.
    struct Home {
        QPointer<QWidget> parent;
        bool hadParent = false;
        QRect geometry;
        bool visible = false;
        // Puts the widget back, or deletes it when its parent is gone.
        void takeBack(QWidget* widget) const;
    };

    QPointer<QWidget> m_hosted;
    Home m_home;
    bool m_finished = false;
    QRect m_noReplay;
};
