#include "platform/InspectorPopup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

InspectorPopup::InspectorPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this); // inside the border already
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

InspectorPopup::~InspectorPopup() {
    // The hosted widget is only lent: it never goes with the window. Its own
    // parent may be going right now (the window that holds the inspector
    // too), so it goes back there once the current event is over, or is
    // deleted when its parent is gone by then.
    QWidget* widget = m_hosted;
    m_hosted = nullptr;
    if (!widget)
        return;
    layout()->removeWidget(widget);
    widget->hide();
    widget->setParent(nullptr);
    QTimer::singleShot(0, widget, [widget, home = m_home] { home.takeBack(widget); });
}

void InspectorPopup::host(QWidget* widget) {
    Q_ASSERT(!m_hosted && widget);
    m_hosted = widget;
    m_home = {widget->parentWidget(), widget->parentWidget() != nullptr, widget->geometry(),
              !widget->isHidden()};
    // A widget never sized keeps no useful size: its size hint serves then.
    const QSize size = widget->testAttribute(Qt::WA_Resized) ? widget->size() : widget->sizeHint();
    widget->setParent(this);
    layout()->addWidget(widget);
    widget->show();
    const int border = 2 * frameWidth();
    resize(size + QSize(border, border));
}

void InspectorPopup::giveBack() {
    QWidget* widget = m_hosted;
    m_hosted = nullptr;
    if (!widget)
        return;
    layout()->removeWidget(widget);
    widget->hide();
    m_home.takeBack(widget);
}

void InspectorPopup::Home::takeBack(QWidget* widget) const {
    if (hadParent && !parent) {
        widget->setParent(nullptr);
        widget->deleteLater();
        return;
    }
    widget->setParent(parent);
    widget->setGeometry(geometry);
    if (visible)
        widget->show();
}

void InspectorPopup::finish(bool accepted) {
    if (m_finished)
        return;
    m_finished = true;
    hide();
    Q_EMIT finished(accepted);
}

InspectorPopup* InspectorPopup::hostOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* popup = qobject_cast<InspectorPopup*>(const_cast<QWidget*>(w)))
            return popup;
    }
    return nullptr;
}

void InspectorPopup::keyPressEvent(QKeyEvent* event) {
    // Keys that no hosted widget took for itself.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        finish(false);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        // A default button works here as it would in a dialog.
        const QList<QPushButton*> buttons = findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QFrame::keyPressEvent(event);
}

void InspectorPopup::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()) &&
        m_noReplay.contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event); // outside the window: closes it
}

void InspectorPopup::closeEvent(QCloseEvent* event) {
    QFrame::closeEvent(event);
    if (m_finished || !event->isAccepted())
        return;
    m_finished = true;
    // The window system is still busy with the click that closed the window:
    // the close-up (which may show a message box) waits until it is done.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(false); }, Qt::QueuedConnection);
}
