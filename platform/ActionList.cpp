/*
 * Keeps a window's actions in one ordered list. add connects each action's trigger to a guarded
 * execute handler and registers its update handler. idle runs every update handler through
 * UpdateActions whenever the thread's event dispatcher is about to block. giveShortcuts works out
 * again which action holds each carried key after any change. An action added here is dropped from
 * all three lists when it is destroyed.
 */
#include "platform/ActionList.h"

#include "platform/HandlerGuard.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>

ActionList::ActionList(QWidget* owner)
    : QObject(owner)
    , m_owner(owner) {
    // If the thread has no dispatcher at construction, updates run only on explicit UpdateActions
    // calls.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &ActionList::idle);
}

ActionList::~ActionList() = default;

QAction* ActionList::add(const QString& name, const QString& text, Handler execute,
                         UpdateHandler update) {
    // The action is parented to the owner window, so the window, not the list, deletes it.
    auto* created = new QAction(text, m_owner);
    created->setObjectName(name);
    add(created, std::move(execute), std::move(update));
    return created;
}

void ActionList::add(QAction* action, Handler execute, UpdateHandler update) {
    m_order.push_back(action);
    connect(action, &QObject::destroyed, this, [this, action] {
        std::erase(m_order, action);
        std::erase_if(m_updates, [action](const auto& entry) { return entry.first == action; });
        // Keys freed by a destroyed carrier are handed out again, so a later action that lost them
        // gets them back.
        const auto carried =
            std::erase_if(m_carried, [action](const auto& entry) { return entry.first == action; });
        if (carried)
            giveShortcuts();
    });
    if (execute) {
        connect(action, &QAction::triggered, this,
                [this, execute = std::move(execute)] { runGuarded(m_owner, execute); });
    }
    if (update)
        setUpdate(action, std::move(update));
}

void ActionList::setUpdate(QAction* action, UpdateHandler update) {
    for (auto& entry : m_updates) {
        if (entry.first == action) {
            entry.second = std::move(update);
            return;
        }
    }
    m_updates.emplace_back(action, std::move(update));
}

void ActionList::setShortcut(QAction* action, const QKeySequence& key) {
    // An empty key becomes an empty list. That still marks the action as carrying keys, so it
    // loses whatever shortcuts it had.
    setShortcuts(action, key.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{key});
}

void ActionList::setShortcuts(QAction* action, const QList<QKeySequence>& keys) {
    const auto entry = std::find_if(m_carried.begin(), m_carried.end(),
                                    [action](const auto& e) { return e.first == action; });
    if (entry != m_carried.end())
        entry->second = keys;
    else
        m_carried.emplace_back(action, keys);
    giveShortcuts();
}

QList<QKeySequence> ActionList::carriedShortcuts(const QAction* action) const {
    for (const auto& [carrier, keys] : m_carried) {
        if (carrier == action)
            return keys;
    }
    return {};
}

void ActionList::giveShortcuts() {
    QList<QKeySequence> given;
    // Only listed actions receive keys. For example, if A comes before B and both carry Ctrl+S,
    // with B also carrying Ctrl+P, A gets Ctrl+S and B only Ctrl+P.
    for (QAction* action : m_order) {
        const auto entry = std::find_if(m_carried.cbegin(), m_carried.cend(),
                                        [action](const auto& e) { return e.first == action; });
        // Keys set on the action itself are left alone.
        if (entry == m_carried.cend())
            continue;
        QList<QKeySequence> keys;
        for (const QKeySequence& key : entry->second) {
            if (!given.contains(key))
                keys << key;
        }
        given << keys;
        // Shortcuts are set only on a change, so actions whose keys stay the same are not touched.
        if (action->shortcuts() != keys)
            action->setShortcuts(keys);
    }
}

QAction* ActionList::action(const QString& name) const {
    for (QAction* candidate : m_order) {
        if (candidate->objectName() == name)
            return candidate;
    }
    return nullptr;
}

void ActionList::idle() {
    if (m_owner->isVisible())
        UpdateActions();
}

void ActionList::UpdateActions() {
    // An update handler that shows a box runs a nested event loop, which is
    // idle at once: that must not start the handlers again.
    if (m_updating)
        return;
    m_updating = true;
    // A handler may close the window and delete this list. The pointer then stops the loop, and
    // the flag of the deleted object is left alone.
    const QPointer<ActionList> alive(this);
    // The loop indexes instead of using iterators because a handler's setUpdate may grow the
    // vector while it is walked.
    for (size_t i = 0; i < m_updates.size() && alive; ++i) {
        // Copies: a handler may change the list while it runs.
        QAction* target = m_updates[i].first;
        const UpdateHandler update = m_updates[i].second;
        runGuarded(m_owner, [&] { update(*target); });
    }
    if (alive)
        m_updating = false;
}
