#pragma once

#include "sim/HandsetOptions.h"

#include <QString>
#include <QStringList>

// The command line of kelvor-handset: every HandsetOptions field is an option.
struct HandsetCommandLine {
    HandsetOptions options; // linkPath is always set (the default when --link is not given)
    QString statePath;      // --state: load at start, save after every change
    bool help = false;
    QString error; // not empty when the arguments were not understood

    // `arguments` starts with the program name, as QCoreApplication::arguments() does.
    static HandsetCommandLine parse(const QStringList& arguments);
    static QString helpText();
    // $XDG_RUNTIME_DIR/kelvor-handset, or /tmp/kelvor-handset-$UID without XDG_RUNTIME_DIR.
    static QString defaultLinkPath();
};
