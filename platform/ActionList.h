#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QWidget;

// The user commands of a window: each action has an execute handler and may
// have an update handler that enables, disables or checks it. The update
// handlers run whenever the interface is idle, that is each time the event
// loop of the interface thread is about to wait for new events, while the
// owner is visible (not while it is being built or after it was closed), and
// on every call of UpdateActions(). Every handler runs through the handler
// guard, so an error ends it and shows the error box over the owner window.
//
// QTest::qWait never waits for events, so the interface is not idle there: a
// test calls UpdateActions() or runs a QEventLoop.
class ActionList : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(QAction& action)>;

    explicit ActionList(QWidget* owner);
    ~ActionList() override;

    // A new action owned by the owner window, named `name` (its objectName).
    QAction* add(const QString& name, const QString& text, Handler execute,
                 UpdateHandler update = {});
    // Takes an existing action into the list.
    void add(QAction* action, Handler execute, UpdateHandler update = {});
    void setUpdate(QAction* action, UpdateHandler update);

    QAction* action(const QString& name) const;
    const std::vector<QAction*>& actions() const { return m_order; }

    // Runs every update handler now. A call while they are already running
    // (from inside one of them) does nothing.
    void UpdateActions();

private:
    void idle();

    QWidget* m_owner;
    std::vector<QAction*> m_order;
    std::vector<std::pair<QAction*, UpdateHandler>> m_updates;
    bool m_updating = false;
};
