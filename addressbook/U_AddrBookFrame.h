#pragma once

#include "addressbook/AddressBook.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QWidget>

class ActionList;
class MemTableCardDelegate;
class MemTableModel;
class QAbstractItemView;
class QAction;
class QComboBox;
class QListView;
class QMenu;
class QMimeData;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TCOMPort;
struct MemRowStyle;

// An address-book panel: one phone book, the source it is read from and
// written to (the handset's memory, the SIM card or a file), and its grid
// with a table view and a card view on the same records. The main window
// places two of them, "LeftFrame" and "RightFrame", and lends both the same
// channel.
//
// The panel asks the user's questions, shows the busy window and the
// hourglass; the work itself is done by the address book's core functions.
// Its shortcuts act while the focus is inside it.
class TAddrBookFrame : public QWidget {
    Q_OBJECT

public:
    // The items of pbSelect.
    enum Source { NoSource = -1, HandsetMemory = 0, SimCard = 1, CsvFile = 2 };

    explicit TAddrBookFrame(QWidget* parent = nullptr);
    ~TAddrBookFrame() override;

    // The phone book and its counters, under the names the rest of the
    // program knows them by.
    AddressBook Book;
    MemTable& PhoneBook = Book.PhoneBook;
    bool& Loading = Book.Loading;
    int& MaxNo = Book.MaxNo;
    int& Capacity = Book.Capacity;
    // The main window's channel; not owned.
    TCOMPort* Port = nullptr;

    int source() const;
    bool showsCards() const;
    // The view the grid shows now: TableView or CardView.
    QAbstractItemView* currentView() const;
    // The records selected in the table view, in selection order.
    QList<MemBookmark> selectedTableRows() const;
    void setColumnWidths(int no, int name, int phone);

    // Actions and events.
    void AC_READ_BOOKUpdate(QAction& action);
    void AC_READ_BOOKExecute(QAction* action);
    void ReadPhoneBook(int memoryIndex);
    void AC_WRITE_BOOKUpdate(QAction& action);
    void AC_WRITE_BOOKExecute();
    void AC_SYNCROUpdate(QAction& action);
    void AC_SYNCROExecute();
    void WritePhoneBook(int memoryIndex, bool wholeRange);
    void LoadFromCsv();
    void SaveToCsv();
    void MI_ADD_RECORDExecute();
    void MI_DEL_RECORDUpdate(QAction& action);
    void MI_DEL_RECORDExecute();
    void MI_SELECT_ALLUpdate(QAction& action);
    void MI_SELECT_ALLExecute();
    void BTN_VIEWMODEClick();
    MemRowStyle TableViewNoStylesGetContentStyle(const MemRecord& record) const;
    // Whether rows dragged with this data may be dropped on this panel.
    bool PBGridDragOver(const QMimeData* data) const;
    void TableViewDragDrop(const QMimeData* data);

    // Components, named as their objectName.
    QToolBar* ToolBar1 = nullptr;
    QComboBox* pbSelect = nullptr;
    QToolButton* ReadButton = nullptr;
    QMenu* ReadPopup = nullptr;
    QToolButton* BTN_VIEWMODE = nullptr;
    QStackedWidget* PBGrid = nullptr;
    QTableView* TableView = nullptr;
    QListView* CardView = nullptr;
    MemTableModel* PhoneTableDS = nullptr;
    MemTableCardDelegate* CardDelegate = nullptr;
    QMenu* GridPopupMenu = nullptr;

    ActionList* FrameAction = nullptr;
    QAction* AC_READ_BOOK = nullptr;
    QAction* AC_READ_ADD = nullptr;
    QAction* AC_WRITE_BOOK = nullptr;
    QAction* AC_SYNCRO = nullptr;
    QAction* MI_ADD_RECORD = nullptr;
    QAction* MI_DEL_RECORD = nullptr;
    QAction* MI_SELECT_ALL = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildToolBar();
    void buildGrid();
    TCOMPort& port() const;
    bool handsetSource() const;
    bool ask(const QString& text, const QString& caption, Dialogs::Icon icon);
    void moveToNextCell();

    QWidget* m_dropArea = nullptr; // the table view's data area, which takes drops
};
