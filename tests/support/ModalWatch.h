#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Looks for a modal window every few milliseconds while the event loop runs
// (also inside the modal loop of a dialog). The first one it meets goes to
// `handler`, which must close it; any later one, or one the handler left
// open, is rejected and recorded as unexpected.
class ModalWatch : public QObject {
public:
    using Handler = std::function<void(QWidget* modal)>;

    explicit ModalWatch(Handler handler = {})
        : m_handler(std::move(handler)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }

    int handled() const { return m_handled; }
    const QStringList& unexpected() const { return m_unexpected; }

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal == m_current) {
            // Still open after its handler ran: close it and fail.
            m_unexpected << QStringLiteral("left open: ") + modal->windowTitle();
            closeIt(modal);
            return;
        }
        m_current = modal;
        if (m_handler && m_handled == 0) {
            ++m_handled;
            m_handler(modal);
        } else {
            m_unexpected << modal->windowTitle();
            closeIt(modal);
        }
    }
    static void closeIt(QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }

    QTimer m_timer;
    Handler m_handler;
    QPointer<QWidget> m_current;
    int m_handled = 0;
    QStringList m_unexpected;
};
