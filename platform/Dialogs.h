#pragma once

#include <QString>

class QWidget;

// Every message box and file dialog of the program goes through here, so that
// tests can answer them. The program's default shows real Qt dialogs.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum Button { NoButton = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };

    virtual ~Dialogs() = default;

    // Returns the button that closed the box (NoButton when it was dismissed).
    virtual Button messageBox(QWidget* parent, const QString& text, const QString& caption,
                              Icon icon, int buttons) = 0;
    // Filters are in the classic form "Description|*.ext|Description|*.*".
    // Both return an empty name when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& defaultSuffix,
                                 const QString& proposedName = QString()) = 0;

    // The dialogs in use; tests install their own for the duration of a test.
    static Dialogs& current();
    static void setCurrent(Dialogs* dialogs);
};

// Real QMessageBox and QFileDialog.
class WidgetDialogs final : public Dialogs {
public:
    Button messageBox(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                      int buttons) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& defaultSuffix, const QString& proposedName) override;
};

// Qt's own texts (the standard buttons of message boxes, the file dialogs)
// in Russian like the rest of the interface. False when Qt's Russian
// translation is not installed: those texts then stay English.
bool installRussianDialogTexts();

// Turns "Files CSV(*.csv)|*.csv|All(*.*)|*.*" into Qt's "Files CSV(*.csv) (*.csv);;All(*.*) (*.*)".
QString qtFileFilter(const QString& classicFilter);
