#include "app/ApplicationSetup.h"

#include "platform/Dialogs.h"

#include <QApplication>

void SetUpApplication() {
    installRussianDialogTexts();
    // The main window ends the program when it closes, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
}
