#pragma once

#include <Qt>

// The hourglass for the life of the object: set when it is made, the
// previous cursor back when it goes, also when an error leaves the scope.
class BusyCursor {
public:
    explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
