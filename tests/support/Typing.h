#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QTest>

// Types into an open line editor the way the user does, then Enter: one key
// event per character (QTest::keyClicks takes ASCII only), and the editor's
// text committed and the closed editor gone when it returns.
inline void typeInto(QLineEdit* editor, const QString& text) {
    editor->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits a closed editor's text queued
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
