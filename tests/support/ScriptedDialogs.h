#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

// Answers the program's message boxes and file dialogs from a script and
// records them. It is the program's dialogs for its lifetime; the ones in use
// before come back after it.
//
// A box is recorded in `boxes` as "caption: text" and in `messageBoxes` with
// its icon and buttons; it takes the next queued answer, or else one real
// button as a user would press: Yes when offered, else OK, else No, else
// Cancel. A file dialog is recorded as "open: title" or "save: title" and
// takes the next queued path; with none queued the user cancels it. Every
// file dialog is also kept in `fileDialogs` with what it offered.
class ScriptedDialogs final : public Dialogs {
public:
    struct Box {
        QString caption;
        QString text;
        Icon icon = Icon::None;
        int buttons = NoButton;
    };
    struct FileDialog {
        QString kind; // "open" or "save"
        QString title;
        QString filter;
        QString defaultSuffix;
        QString proposedName;
    };

    ScriptedDialogs()
        : m_previous(&Dialogs::current()) {
        Dialogs::setCurrent(this);
    }
    ~ScriptedDialogs() override { Dialogs::setCurrent(m_previous); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    Button messageBox(QWidget*, const QString& text, const QString& caption, Icon icon,
                      int buttons) override {
        boxes << caption + QLatin1String(": ") + text;
        messageBoxes.append({caption, text, icon, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return defaultAnswer(buttons);
    }
    QString openFileName(QWidget*, const QString& title, const QString& filter) override {
        boxes << QLatin1String("open: ") + title;
        fileDialogs.append({QStringLiteral("open"), title, filter, QString(), QString()});
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
    QString saveFileName(QWidget*, const QString& title, const QString& filter,
                         const QString& defaultSuffix, const QString& proposedName) override {
        boxes << QLatin1String("save: ") + title;
        fileDialogs.append({QStringLiteral("save"), title, filter, defaultSuffix, proposedName});
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }

    // The one button a box without a queued answer is closed with.
    static Button defaultAnswer(int buttons) {
        for (Button b : {Yes, Ok, No, Cancel}) {
            if (buttons & b)
                return b;
        }
        return NoButton;
    }

    // The texts of the message boxes, in order.
    QStringList texts() const {
        QStringList list;
        for (const Box& box : messageBoxes)
            list << box.text;
        return list;
    }

    QList<Button> answers;
    QStringList paths;
    QStringList boxes;
    QList<Box> messageBoxes;
    QList<FileDialog> fileDialogs;

private:
    Dialogs* m_previous;
};
