#pragma once

#include "calls/CallList.h"

#include <QWidget>
#include <functional>

class ActionList;
class MemTableModel;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TAddrBookFrame;
class TCOMPort;

// The page "CallBook" of the main window: one of the handset's call lists,
// chosen in cbCallType and read into a read-only grid, from which a call
// becomes a new record of the left address book.
//
// The main window creates it with its action list (the page's actions go
// there), the left address-book panel and a way to select a page by name,
// and sets Port once the channel exists. The page asks the user's questions
// and shows the busy window; reading and clearing are the call list's core
// functions.
class CallBookPage : public QWidget {
    Q_OBJECT

public:
    using SelectPage = std::function<void(const QString& name)>;

    CallBookPage(ActionList* actions, TAddrBookFrame* leftFrame, SelectPage selectPage,
                 QWidget* parent = nullptr);
    ~CallBookPage() override;

    // The list and its table, under the names the rest of the program knows.
    CallList Calls;
    MemTable& CallBook = Calls.CallBook;
    // The main window's channel; not owned.
    TCOMPort* Port = nullptr;

    // Actions.
    void CALL_READUpdate(QAction& action);
    void CALL_READExecute();
    void CALL_CLEARUpdate(QAction& action);
    void CALL_CLEARExecute();
    void MI_ADD_TO_BOOKUpdate(QAction& action);
    void MI_ADD_TO_BOOKExecute();

    // Components, named as their objectName.
    QLabel* LABEL_CALLLIST = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QComboBox* cbCallType = nullptr;
    QToolButton* ToolButton7 = nullptr;
    QToolButton* BTN_CALL_CLEAR = nullptr;
    QStackedWidget* CallGrid = nullptr;
    QTableView* CallGridTableView = nullptr;
    MemTableModel* PhoneTableDS = nullptr;
    QMenu* Callpopup = nullptr;
    QAction* N16 = nullptr;

    QAction* CALL_READ = nullptr;
    QAction* CALL_CLEAR = nullptr;
    QAction* MI_ADD_TO_BOOK = nullptr;

private:
    void buildActions(ActionList* actions);
    void buildToolBar();
    void buildGrid();
    TCOMPort& port() const;

    TAddrBookFrame* m_leftFrame;
    SelectPage m_selectPage;
};
