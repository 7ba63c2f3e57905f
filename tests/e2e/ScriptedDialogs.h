#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

// Answers the program's boxes and file dialogs from a script and records
// them: each box takes the next queued answer (Yes when none is queued, or
// the box's only button), each file dialog the next queued path (none: the
// user cancels).
class ScriptedDialogs final : public Dialogs {
public:
    ScriptedDialogs() { Dialogs::setCurrent(this); }
    ~ScriptedDialogs() override { Dialogs::setCurrent(nullptr); }

    Button messageBox(QWidget*, const QString& text, const QString& caption, Icon,
                      int buttons) override {
        boxes << caption + QLatin1String(": ") + text;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return (buttons & Yes) ? Yes : Button(buttons & (Ok | Cancel | No));
    }
    QString openFileName(QWidget*, const QString& title, const QString&) override {
        boxes << QLatin1String("open: ") + title;
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&,
                         const QString&) override {
        boxes << QLatin1String("save: ") + title;
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }

    QList<Button> answers;
    QStringList paths;
    QStringList boxes;
};
