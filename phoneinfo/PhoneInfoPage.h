#pragma once

#include "link/TCOMPort.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class ActionList;
class IniFileReader;
class Inspector;
class InspectorRow;
class LookupPanel;
class QAction;
class QLabel;
class QTimer;
class QToolBar;
class QToolButton;

// The page "Settings" of the main window: what the handset tells about itself
// (maker, model, serial number, firmware, clock, battery, operator, signal,
// message centre) in the inspector PhoneInfo, the button that sets the
// handset clock from the computer's, the two call-forwarding rows that take a
// number from the look-up panel, and the tool button that saves the rows to
// a text file.
//
// The main window lends it the channel (Port) and the operator table
// (OperatorsIni) once it has made them, and polls it each time the page
// becomes the active one.
class PhoneInfoPage : public QWidget {
    Q_OBJECT

public:
    // `actions` receives the page's action; `lookup` is the shared look-up
    // panel the forwarding rows show (not owned).
    PhoneInfoPage(ActionList* actions, LookupPanel* lookup, QWidget* parent = nullptr);
    ~PhoneInfoPage() override;

    // The main window's channel and operator table; not owned.
    QPointer<TCOMPort> Port;
    const IniFileReader* OperatorsIni = nullptr;
    // The last battery level read, in per cent; -1 while none was.
    int BatteryLevel = -1;
    // The meter the battery row shows.
    QImage BatteryBitmap;
    // The computer's clock, which the clock button copies to the handset.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // The inspector's row with this name.
    InspectorRow* row(QStringView name) const;

    // Events and commands.
    void PhoneInfoTimerTimer();
    void DrawBatteryMeter();
    void PhoneInfoDateButtonClick();
    void PhoneInfoAlwaysInitPopup(InspectorRow& row);
    void PhoneInfoAlwaysCloseUp(InspectorRow& row, QString& text);
    void acSavePhoneInfoUpdate(QAction& action);
    void acSavePhoneInfoExecute();

    // Components, named as their objectName.
    QLabel* RxLabel2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    Inspector* PhoneInfo = nullptr;
    QTimer* PhoneInfoTimer = nullptr;
    QAction* acSavePhoneInfo = nullptr;

private:
    class Rows;
    void buildRows();
    TCOMPort& port() const;

    LookupPanel* m_lookup;
    bool m_polling = false;
};
