#pragma once

#include "addressbook/U_AddrBookFrame.h"
#include "tests/support/ScriptedDialogs.h"

#include <QHBoxLayout>
#include <QWidget>

// Two address-book panels side by side in one window (not shown yet), as the
// main window places them, every box answered by a script.
struct TwoPanels {
    TwoPanels() {
        auto* row = new QHBoxLayout(&window);
        left = new TAddrBookFrame(&window);
        right = new TAddrBookFrame(&window);
        row->addWidget(left);
        row->addWidget(right);
        window.resize(900, 400);
        window.move(0, 0);
    }

    ScriptedDialogs dialogs;
    QWidget window;
    TAddrBookFrame* left = nullptr;
    TAddrBookFrame* right = nullptr;
};
