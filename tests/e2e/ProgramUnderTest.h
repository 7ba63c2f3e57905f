#pragma once

// The whole program offscreen in a throw-away profile: its settings store
// written beforehand, the main window started and restarted as a user would,
// every box answered by a script.

#include "addressbook/U_AddrBookFrame.h"
#include "app/Settings.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"
#include "platform/ActionList.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/e2e/ScriptedDialogs.h"
#include "tests/support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <memory>

class ProgramUnderTest {
public:
    // The store every start reads unless a test changes it: a port that is
    // no device (so no dialog opens), both panels, the books kept.
    QMap<QString, QByteArray> store;

    explicit ProgramUnderTest(const QString& port = QString()) {
        store = {{QStringLiteral("PORT"),
                  QFile::encodeName(port.isEmpty() ? profile.root() + QStringLiteral("/no-port")
                                                   : port)},
                 {QStringLiteral("Baud"), "115200"},
                 {QStringLiteral("LeftAddressBook"), "0"},
                 {QStringLiteral("RightAddressBook"), "1"},
                 {QStringLiteral("SaveLastBook"), "1"},
                 {QStringLiteral("UseTwoPanels"), "1"}};
    }
    ~ProgramUnderTest() { stop(); }

    // Writes the store (the first time only: later starts read what the
    // program wrote at its exit) and starts the program.
    TfrmMain& start() {
        if (!m_started) {
            QDir().mkpath(QFileInfo(profile.settingsFile()).absolutePath());
            QFile file(profile.settingsFile());
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QByteArray text = "[1.0]\n";
                for (auto it = store.cbegin(); it != store.cend(); ++it)
                    text += it.key().toLatin1() + '=' + it.value() + '\n';
                file.write(text);
            }
            m_started = true;
        }
        settings = std::make_unique<TGlobalSettings>();
        ModalWatch unexpectedDialogs; // a dialog at start fails the test instead of hanging it
        window = std::make_unique<TfrmMain>();
        [&] {
            QVERIFY2(unexpectedDialogs.unexpected().isEmpty(),
                     qPrintable(unexpectedDialogs.unexpected().join(u", ")));
        }();
        window->show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(window.get())); }();
        return *window;
    }
    // Exits as the program does: the window closes, the global settings go,
    // then the window is destroyed.
    void stop() {
        if (!window)
            return;
        window->close();
        settings.reset();
        TfrmProgress::FreeApplicationOwned();
        window.reset();
    }
    TfrmMain& restart() {
        stop();
        return start();
    }

    QString lastFile(const QString& name) const {
        return profile.programDataFolder() + QStringLiteral("/Last/") + name;
    }
    void updateActions() {
        window->Actions->UpdateActions();
        window->LeftFrame->FrameAction->UpdateActions();
        window->RightFrame->FrameAction->UpdateActions();
    }

    TestProfile profile;
    ScriptedDialogs dialogs;
    std::unique_ptr<TGlobalSettings> settings;
    std::unique_ptr<TfrmMain> window;

private:
    bool m_started = false;
};
