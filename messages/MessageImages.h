#pragma once

#include <QIcon>
#include <QList>

class QStyle;

// The pictures of the message tool bars (24 x 24), by index: 0 send,
// 1 read from the handset, 2 reply, 3 delete, 4 new, 5 store on the handset,
// 6 save to a file, 7 cancel editing.
QList<QIcon> MessageImages(const QStyle* style);
