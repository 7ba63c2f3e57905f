#pragma once

#include <QKeySequence>
#include <QList>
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
//
// Shortcuts given through setShortcut() follow the list's order: a key goes
// to the first action of the list that carries it, and the later ones that
// carry it too get none, so no key is ever claimed twice by one list (Qt
// would then fire neither action). Where the key acts is the action's own
// business: its shortcut context and the widgets it is added to.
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

    // The keys `action` carries; it gets them unless an action before it in
    // the list carries one of them, and an action after it loses them.
    void setShortcut(QAction* action, const QKeySequence& key);
    void setShortcuts(QAction* action, const QList<QKeySequence>& keys);
    // The keys the action carries, whether it got them or not.
    QList<QKeySequence> carriedShortcuts(const QAction* action) const;

    QAction* action(const QString& name) const;
    const std::vector<QAction*>& actions() const { return m_order; }

    // Runs every update handler now. A call while they are already running
    // (from inside one of them) does nothing.
    void UpdateActions();

private:
    void idle();
    void giveShortcuts();

    QWidget* m_owner;
    std::vector<QAction*> m_order;
    std::vector<std::pair<QAction*, UpdateHandler>> m_updates;
    std::vector<std::pair<QAction*, QList<QKeySequence>>> m_carried;
    bool m_updating = false;
};
