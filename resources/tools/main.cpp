// kelvor-operator-table HAND-KEPT.ini SERVICEPROVIDERS.xml OUTPUT.ini
//
// Run by the build: writes the program's "operators.ini" from the hand-kept
// table and mobile-broadband-provider-info's serviceproviders.xml. Exits with 1
// and leaves OUTPUT as it was when either source cannot be used.

#include "resources/tools/OperatorTable.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        err << "usage: kelvor-operator-table HAND-KEPT.ini SERVICEPROVIDERS.xml OUTPUT.ini\n";
        return 2;
    }
    OperatorTable table;
    QString error;
    const bool ok = table.addHandKept(args[1], &error) && table.addProviders(args[2], &error) &&
                    table.write(args[3], &error);
    for (const QString& warning : table.warnings())
        err << "warning: " << warning << '\n';
    if (!ok) {
        err << "error: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << args[3] << ": " << table.handKeptCount() << " names kept by hand, "
                        << table.networkCount() << " network codes in the database\n";
    return 0;
}
