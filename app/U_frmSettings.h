#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TCOMPort;

// The settings dialog "Насторйки": the handset's port and line speed, the
// search for the handset, and three options of the main window.
//
// The main window's MI_OPTIONS_SETTINGSExecute uses it like this:
//     TfrmSettings dialog(this);
//     dialog.cbSaveLastBook->setChecked(SaveLastBook);
//     dialog.cbSaveMessages->setChecked(SaveLastMessages);
//     dialog.cbTwoPanels->setChecked(UseTwoPanels);
//     dialog.ListPorts(Port);          // closes the channel
//     StatusBar->repaint();
//     if (dialog.exec() == QDialog::Accepted) {
//         SaveLastBook = dialog.cbSaveLastBook->isChecked(); ... and the others
//     }
//     StatusBar->repaint(); WorkPagesPageChanged();
// The dialog never owns the channel. "Сохранить" applies the chosen port and
// speed to it; "Отмена", Esc and the close box reopen it on its old port.
// The dialog writes no settings.
class TfrmSettings : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSettings(QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // Closes the channel, lists the ports that can be opened and chooses the
    // channel's port and speed.
    void ListPorts(TCOMPort* channel);

    // The port chosen in GROUP_PORTS (a listed device or the typed path), or
    // an empty string when none is chosen.
    QString ChosenPort() const;
    // The device paths listed in GROUP_PORTS, in list order.
    QStringList ListedPorts() const;

    void ACTION_SAVEUpdate();
    void ACTION_SAVEExecute();
    void BTN_CANCELClick();
    // Searches the listed ports for the handset ("Найти телефон").
    void cxButton2Click();

    // Esc and the close box act as "Отмена".
    void reject() override;

    // The device paths to be tried by ListPorts. By default the serial devices
    // of the system and the simulator's links; tests set their own list, and
    // std::nullopt returns to the default.
    static void SetPortCandidates(std::optional<QStringList> candidates);
    static QStringList PortCandidates();
    // The system's serial devices and the simulator's links
    // (<runtime dir>/kelvor-*).
    static QStringList SystemPortCandidates();
    // The system's serial devices: COM1 to COM32 on Windows; elsewhere
    // /dev/serial/by-id/*, ttyACM*, ttyUSB*, rfcomm* and the ttyS* that have a
    // UART, each device once.
    static QStringList SerialDevices();
    // The port a first start opens before the user chooses one: COM1 on
    // Windows, the first serial device elsewhere (none: empty). Never the
    // simulator's link. With a test's candidates, the first of them.
    static QString FirstPort();

    QFrame* Panel1 = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* BTN_CANCEL = nullptr;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* TAB_CONNECTION = nullptr;
    QGroupBox* GROUP_PORTS = nullptr;
    QButtonGroup* PortButtons = nullptr;
    // The last item of GROUP_PORTS: a device path typed by the user.
    QRadioButton* rbTypedPort = nullptr;
    QLineEdit* edPortPath = nullptr;
    QLabel* LABEL_SPEED = nullptr;
    QComboBox* cbPortSpeed = nullptr;
    QPushButton* cxButton2 = nullptr;
    QWidget* TAB_COMMON = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* cbSaveLastBook = nullptr;
    QCheckBox* cbTwoPanels = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* cbSaveMessages = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QAction* ACTION_SAVE = nullptr;

private:
    void FormCreate();
    QRadioButton* addPortItem(const QString& path);
    void choosePort(QAbstractButton* item);

    TCOMPort* m_channel = nullptr;
    QWidget* m_portList = nullptr;
    bool m_searching = false;
};
