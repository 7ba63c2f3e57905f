#pragma once

// Pressing a command as a user can: only after its update handler said it is
// enabled. An action triggered straight away keeps whatever state it had when
// the handlers last ran (perhaps never), so a test could use a command that
// the user would find disabled.

#include "platform/ActionList.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QWidget>

// Runs the update handlers of every action list of the application's windows,
// as the idle interface does; also for windows not shown (yet), which a test
// may drive before they appear.
inline void runUpdateHandlers() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (ActionList* list : window->findChildren<ActionList*>())
            list->UpdateActions();
    }
}

// Runs the update handlers, then triggers `action` when it is enabled.
// Returns whether it was.
[[nodiscard]] inline bool triggerEnabled(QAction* action) {
    runUpdateHandlers();
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

// Runs the update handlers, then clicks `button` when it is enabled, and
// when it shows an action (a tool button), that action is enabled too.
// Returns whether they were.
[[nodiscard]] inline bool clickEnabled(QAbstractButton* button) {
    runUpdateHandlers();
    const auto* tool = qobject_cast<QToolButton*>(button);
    QAction* action = tool ? tool->defaultAction() : nullptr;
    if (!button->isEnabled() || (action && !action->isEnabled()))
        return false;
    button->click();
    return true;
}

// Triggers an action, or clicks a button, as a user does; fails the running
// test function when it is disabled.
#define TRIGGER(action)                                                                            \
    do {                                                                                           \
        QAction* const triggered = (action);                                                       \
        QVERIFY2(triggered, #action " is no action");                                              \
        QVERIFY2(triggerEnabled(triggered), #action " is disabled");                               \
    } while (false)

#define CLICK(button)                                                                              \
    do {                                                                                           \
        QAbstractButton* const clicked = (button);                                                 \
        QVERIFY2(clicked, #button " is no button");                                                \
        QVERIFY2(clickEnabled(clicked), #button " is disabled");                                   \
    } while (false)
