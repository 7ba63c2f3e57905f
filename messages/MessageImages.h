#pragma once

#include <QIcon>
#include <QList>

class QAction;
class QString;
class QStyle;
class QToolBar;
class QToolButton;

// The pictures of the message tool bars (24 x 24), by index: 0 send,
// 1 read from the handset, 2 reply, 3 delete, 4 new, 5 store on the handset,
// 6 save to a file, 7 cancel editing.
QList<QIcon> MessageImages(const QStyle* style);

// A flat 31 x 30 button of a message tool bar for `action` (its picture and
// hint), added to `bar`, named `name` when the button has a name of its own.
QToolButton* MessageToolButton(QToolBar* bar, QAction* action, const QString& name);
