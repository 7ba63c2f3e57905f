#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

// The About box "О программе": title, version of this build, the web-site
// link and credits. Enter, Esc and "Закрыть" close it; a click on the link
// asks the desktop's browser to open the address, then closes the box.
//
// The main window's N11Click: TfrmAbout box(this); box.exec();
// and N9Click: OpenHelp(this).
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // The address the link shows and opens.
    static QString WebAddress();

    void Label1Click();
    void cxButton1Click();

    QLabel* RxLabel1 = nullptr;
    QLabel* RxLabel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* RxLabel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* cxButton1 = nullptr;

private:
    void FormCreate();
};

// The help page, "Kelvor.html" among the program's files.
QUrl HelpUrl();
// Asks the desktop to open the help page in its browser; the result is ignored.
void OpenHelp(QWidget* owner);
