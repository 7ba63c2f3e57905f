/*
 * Routes every message box and file dialog through one replaceable Dialogs object. current()
 * returns the instance passed to setCurrent when there is one, and otherwise a function-local
 * WidgetDialogs that builds real Qt dialogs. WidgetDialogs turns the Button bit mask into Qt
 * standard buttons and maps the pressed one back. Its file dialogs convert the pipe-separated
 * filter with qtFileFilter. installRussianDialogTexts loads Qt's own Russian translation so the
 * standard buttons and file dialogs match the interface.
 */
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {
// Not owned here: whoever calls setCurrent keeps the object alive while it is installed, and
// setCurrent(nullptr) brings back the real dialogs.
Dialogs* installed = nullptr;
}

Dialogs& Dialogs::current() {
    // Built on the first call to current() and kept until the program ends.
    static WidgetDialogs real;
    return installed ? *installed : real;
}

void Dialogs::setCurrent(Dialogs* dialogs) {
    installed = dialogs;
}

Dialogs::Button WidgetDialogs::messageBox(QWidget* parent, const QString& text,
                                          const QString& caption, Icon icon, int buttons) {
    // Indexed by the Icon enum's value, so this order must follow the enum: None, Information,
    // Warning, Error, Question.
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                              QMessageBox::Warning, QMessageBox::Critical,
                                              QMessageBox::Question};
    QMessageBox box(icons[int(icon)], caption, text, QMessageBox::NoButton, parent);
    const std::pair<Button, QMessageBox::StandardButton> map[] = {{Ok, QMessageBox::Ok},
                                                                  {Cancel, QMessageBox::Cancel},
                                                                  {Yes, QMessageBox::Yes},
                                                                  {No, QMessageBox::No}};
    // Only buttons whose flag is set are added; for example, buttons = Yes | No = 12 adds just Yes
    // and No, in this table's order.
    for (const auto& [ours, qt] : map) {
        if (buttons & ours)
            box.addButton(qt);
    }
    // exec returns the pressed standard button's value; any value that matches no entry in the
    // table gives NoButton.
    const int pressed = box.exec();
    for (const auto& [ours, qt] : map) {
        if (pressed == qt)
            return ours;
    }
    return NoButton;
}

QString WidgetDialogs::openFileName(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title, QString(), qtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog, or one that was accepted with no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString WidgetDialogs::saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& defaultSuffix, const QString& proposedName) {
    QFileDialog dialog(parent, title, QString(), qtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt wants the suffix without its dot, so ".csv" and "csv" both become "csv".
    dialog.setDefaultSuffix(defaultSuffix.startsWith(u'.') ? defaultSuffix.mid(1) : defaultSuffix);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool installRussianDialogTexts() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Looks for qtbase translations named with the Russian locale in Qt's translations directory.
    // On success the translator is parented to the application and lives as long as it does; on
    // failure it is deleted here.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

QString qtFileFilter(const QString& classicFilter) {
    const QStringList parts = classicFilter.split(u'|');
    QStringList filters;
    // Parts are taken in pairs of description and pattern, and a trailing unpaired part is
    // dropped; "CSV|*.csv;*.txt" gives "CSV (*.csv *.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + u" ("_s + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return filters.join(u";;"_s);
}
