#pragma once

#include <QString>
#include <QStringView>
#include <functional>

class QWidget;

// The caption of every error box, and the application's title.
inline constexpr QStringView ApplicationTitle = u"Kelvor: Адресная книга";

// Runs one user action. An error that escapes it ends the action and is shown
// in the program's error box: the message with a full stop appended when its
// last character sorts after "." in the code page, the application title as
// caption, an error icon and OK. Returns false when the action failed.
bool runGuarded(QWidget* parent, const std::function<void()>& action);

// The text the error box shows for a message.
QString errorBoxText(const QString& message);

// Shows the error box for a message.
void showErrorBox(QWidget* parent, const QString& message);
