#pragma once

#include <QString>
#include <QWidget>

class AddressBook;
class MemTableModel;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The look-up panel: the left address book's records sorted by name, and a
// box for the number that the pop-up hands back. Pop-up rows of inspectors
// (the call-forwarding rows, the message recipient) lend it to their pop-up
// window; it lives hidden on the main window otherwise.
//
// A number is chosen by a double-click on a record, or by "OK" with the number
// box as it is (typed, emptied with "Очистить", or filled by an earlier
// choice). Either sets the shared flag LookupAccepted and closes the hosting
// pop-up accepting it; Esc in the grid clears the flag and closes the pop-up
// without accepting. The flag is the main window's; each pop-up's init
// handler clears it.
//
// Typing in the grid searches the names incrementally: the typed text grows
// while some name starts with it (letter case ignored), and the first such
// record in the grid's order becomes the focused one. Backspace takes the
// last letter back; any other key or a click ends the search.
class LookupPanel : public QWidget {
    Q_OBJECT

public:
    LookupPanel(AddressBook& book, bool& lookupAccepted, QWidget* parent = nullptr);
    ~LookupPanel() override;

    // The main window's flag: true once a number was chosen, false when the
    // pop-up was opened or abandoned.
    bool& LookupAccepted;

    // What the incremental search has typed so far.
    const QString& searchText() const { return m_search; }

    // Events.
    void ViewLookupDblClick();
    void ViewLookupKeyPress(QKeyEvent* event);
    void cxButton1Click();
    void cxButton2Click();

    // Components, named as their objectName.
    QFrame* LookupGrid = nullptr;
    QTableView* ViewLookup = nullptr; // null once the book is gone
    MemTableModel* LookupDS = nullptr;
    QWidget* Panel5 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edPhone = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* cxButton2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildGrid(AddressBook& book);
    void buildBottomStrip();
    // Focuses the first record whose name starts with `text`; false when none does.
    bool searchFor(const QString& text);
    bool searchKey(QKeyEvent* event);
    void forgetBook();

    QWidget* m_gridArea = nullptr; // the grid's viewport, which takes the clicks
    QString m_search;
};
