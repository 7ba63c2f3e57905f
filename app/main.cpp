#include "app/ApplicationSetup.h"
#include "app/Settings.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetUpApplication();

    auto* settings = new TGlobalSettings;
    auto* window = new TfrmMain;
    QObject::connect(window, &TfrmMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window->show();
    const int result = app.exec();

    // The settings go first (their temporary folder with them), then the
    // windows, the latest first: the closing busy window before the main one.
    delete settings;
    TfrmProgress::FreeApplicationOwned();
    delete window;
    return result;
}
