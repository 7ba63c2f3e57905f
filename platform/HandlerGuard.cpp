/*
 * Runs user actions inside a try block and turns any escaping std::exception into the program's
 * error box, shown through Dialogs::current(). errorBoxText decides whether a full stop is added
 * by comparing the message's last character as a Windows-1251 byte.
 */
#include "platform/HandlerGuard.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

QString errorBoxText(const QString& message) {
    if (message.isEmpty())
        return message;
    // Compare as the code page does: the last character's Windows-1251 byte.
    QStringEncoder encoder("windows-1251");
    const QByteArray last = encoder.encode(message.right(1));
    // Bytes are compared unsigned. A message ending in a Cyrillic letter or "?" gets a full stop,
    // while one ending in ".", "!" or a space stays as is, because their bytes are not above ".".
    if (!last.isEmpty() && quint8(last.back()) > quint8('.'))
        return message + u'.';
    return message;
}

void showErrorBox(QWidget* parent, const QString& message) {
    Dialogs::current().messageBox(parent, errorBoxText(message), ApplicationTitle.toString(),
                                  Dialogs::Icon::Error, Dialogs::Ok);
}

bool runGuarded(QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const EKelvorError& error) {
        // EKelvorError is caught first so its QString message is shown directly; other standard
        // exceptions show their what() text decoded as UTF-8, and anything else propagates.
        showErrorBox(parent, error.message());
    } catch (const std::exception& error) {
        showErrorBox(parent, QString::fromUtf8(error.what()));
    }
    return false;
}
