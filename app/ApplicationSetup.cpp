#include "app/ApplicationSetup.h"

#include "platform/Dialogs.h"

#include <QApplication>

void SetUpApplication() {
    installRussianDialogTexts();
    // Lets the desktop match the windows to the menu entry kelvor.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvor"));
    // The main window ends the program when it closes, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
}
