#pragma once

// The whole program offscreen in a throw-away profile: its settings store
// written beforehand (or none at all: a first run), the main window started,
// restarted and ended as the program does, every box answered by a script.

#include "addressbook/U_AddrBookFrame.h"
#include "app/Settings.h"
#include "app/U_frmMain.h"
#include "app/U_frmProgress.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <memory>

class ProgramUnderTest {
public:
    // The store the first start reads unless a test changes it: a port that
    // is no device (so no dialog opens), both panels, the books kept.
    QMap<QString, QByteArray> store;
    // Answers the one modal dialog expected while the window is built (the
    // settings dialog of a first run); it must close it. Without a handler
    // any dialog there fails the test; with one, the dialog must come.
    ModalWatch::Handler startDialog;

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
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    // The first start finds a settings file of exactly these bytes (a
    // damaged one, say) instead of `store`.
    void setStoreFile(const QByteArray& bytes) {
        m_storeFile = bytes;
        m_storeKind = StoreKind::Bytes;
    }
    // The first start finds no settings file at all: a first run.
    void removeStore() { m_storeKind = StoreKind::None; }

    // Builds the main window as the program does before showing it: the
    // global settings first, then the window, which reads the store. The
    // store is written at the first build only: later ones read what the
    // program wrote at its exit.
    TfrmMain& build() {
        if (!m_started) {
            writeStore();
            m_started = true;
        }
        settings = std::make_unique<TGlobalSettings>();
        ModalWatch dialogAtStart(startDialog);
        window = std::make_unique<TfrmMain>();
        [&] {
            QVERIFY2(dialogAtStart.unexpected().isEmpty(),
                     qPrintable(dialogAtStart.unexpected().join(u", ")));
            if (startDialog)
                QCOMPARE(dialogAtStart.handled(), 1);
        }();
        return *window;
    }
    // Builds the main window and shows it.
    TfrmMain& start() {
        build();
        window->show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(window.get())); }();
        return *window;
    }
    // Exits as the program does: a shown window closes, the global settings
    // go, the windows the application owns (the closing busy window) are
    // freed, then the main window is destroyed and writes the store.
    void stop() {
        if (window && window->isVisible())
            window->close();
        settings.reset();
        TfrmProgress::FreeApplicationOwned();
        window.reset();
    }
    // Exits, then fails the test when a box came up that the test did not
    // look at (and clear).
    void stopWithNoBoxLeft() {
        stop();
        QVERIFY2(dialogs.boxes.isEmpty(), qPrintable(dialogs.boxes.join(u" | ")));
    }
    TfrmMain& restart() {
        stop();
        return start();
    }

    QString lastFile(const QString& name) const {
        return profile.programDataFolder() + QStringLiteral("/Last/") + name;
    }

    TestProfile profile;
    ScriptedDialogs dialogs;
    std::unique_ptr<TGlobalSettings> settings;
    std::unique_ptr<TfrmMain> window;

private:
    enum class StoreKind { Values, Bytes, None };

    void writeStore() {
        if (m_storeKind == StoreKind::None)
            return;
        QByteArray bytes = m_storeFile;
        if (m_storeKind == StoreKind::Values) {
            bytes = "[1.0]\n";
            for (auto it = store.cbegin(); it != store.cend(); ++it)
                bytes += it.key().toLatin1() + '=' + it.value() + '\n';
        }
        QDir().mkpath(QFileInfo(profile.settingsFile()).absolutePath());
        QFile file(profile.settingsFile());
        [&] {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }();
    }

    StoreKind m_storeKind = StoreKind::Values;
    QByteArray m_storeFile;
    bool m_started = false;
};
