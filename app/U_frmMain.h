#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <memory>

class ActionList;
class CallBookPage;
class EdgeSplitter;
class IniFileReader;
class LookupPanel;
class MessageBookPage;
class PanelStatusBar;
class PhoneInfoPage;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPainter;
class QRect;
class QStackedWidget;
class QToolBar;
class QToolBox;
class QToolButton;
class TAddrBookFrame;
class TCOMPort;

// The program's one window: the side bar, the work pages (address books,
// call list, messages, handset information), the main menu and the status
// bar that tells whether the handset answers. It owns the channel to the
// handset and lends it to both address-book panels.
//
// Building the window runs FormCreate, which reads the settings store and,
// when no port is stored yet, shows the settings dialog before the window
// appears. Destroying it runs FormDestroy, which writes the settings back.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The page of WorkPages named `name`; nothing happens for an unknown name.
    void selectPage(const QString& name);
    // What the connection panel of the status bar showed when it was last painted.
    QString shownConnectionText() const { return m_shownConnection; }

    // Events and commands.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void StatusBarDrawPanel(QPainter& canvas, int panel, const QRect& rect);
    void SideBarItemClick(QListWidgetItem* item);
    void WorkPagesPageChanged();
    void MI_REFRESH_CONNECTClick();
    void MI_FILE_EXITExecute();
    void MI_OPTIONS_SETTINGSExecute();
    void LanguageItemClick(QAction* item);
    void N13Click();
    void N10Click();
    void N15Click();
    void N14Click();
    void N9Click();
    void N11Click();
    void acLeftToRightUpdate(QAction& action);
    void acLeftToRightExecute();
    void acRighToLeftUpdate(QAction& action);
    void acRighToLeftExecute();

    // The channel to the handset, and the operator table of the information page.
    std::unique_ptr<TCOMPort> Port;
    std::unique_ptr<IniFileReader> OperatorsIni;

    bool SaveLastBook = false;
    bool SaveLastMessages = false;
    bool UseTwoPanels = true;
    bool LeftCardMode = false;
    bool RightCardMode = false;
    // Whether the look-up panel's pop-up was closed by choosing a number.
    bool LookupAccepted = false;

    // Components, named as their objectName.
    QMenuBar* MainMenu1 = nullptr;
    QToolBox* SideBar = nullptr;
    QListWidget* SideBarGroup = nullptr;
    EdgeSplitter* Splitter1 = nullptr;
    QStackedWidget* WorkPages = nullptr;
    PanelStatusBar* StatusBar = nullptr;

    QLabel* LABEL_ADDRESSBOOK = nullptr;
    TAddrBookFrame* LeftFrame = nullptr;
    EdgeSplitter* PanelSplitter = nullptr;
    QWidget* RightPanel = nullptr;
    QToolButton* BTN_LEFT_TO_RIGHT = nullptr;
    QToolButton* BTN_RIGHT_TO_LEFT = nullptr;
    TAddrBookFrame* RightFrame = nullptr;
    // Shows the left address book in the pop-ups that ask for a number.
    ::LookupPanel* LookupPanel = nullptr;

    // The call-list page, and its list selector whose choice the settings keep.
    CallBookPage* CallPage = nullptr;
    QComboBox* cbCallType = nullptr;

    // The messages: their folders, list and editor.
    MessageBookPage* MessageBook = nullptr;

    // The page "Settings": what the handset tells about itself.
    PhoneInfoPage* InfoPage = nullptr;

    ActionList* Actions = nullptr;
    QAction* MI_FILE_EXIT = nullptr;
    QAction* MI_OPTIONS_SETTINGS = nullptr;
    QAction* MI_REFRESH_CONNECT = nullptr;
    QMenu* MI_LANGUAGE = nullptr;
    QAction* N13 = nullptr;
    QAction* N10 = nullptr;
    QAction* N15 = nullptr;
    QAction* N14 = nullptr;
    QAction* N9 = nullptr;
    QAction* N11 = nullptr;
    QAction* acLeftToRight = nullptr;
    QAction* acRighToLeft = nullptr;

    // Pictures of the side bar (51 x 37) and the language flags, by index.
    QList<QIcon> SideBarImages;
    QList<QIcon> LanguageIcons;

Q_SIGNALS:
    // The window has closed: the program ends its message loop.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks before unwritten changes of the address books would be lost.
    bool mayClose();
    void buildMenu();
    void buildSideBar();
    QWidget* addPage(const QString& name, const QString& heading, QLabel*& label,
                     const QString& labelName);
    void buildAddressBookPage();
    void buildCallBookPage();
    void buildMessageBookPage();
    void buildSettingsPage();
    struct StoredLine {
        QString port;
        int baud;
    };
    StoredLine readSettings();
    void writeSettings();
    void fillLanguageMenu();
    void showTwoPanels();
    void loadBookSnapshots();
    void saveBookSnapshots();
    void loadMessageSnapshot();
    void saveMessageSnapshot();
    void restoreGridLayouts();
    void storeGridLayouts();

    QString m_shownConnection;
    bool m_shown = false;
};
