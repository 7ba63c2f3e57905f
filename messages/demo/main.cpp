// kelvor-demo-messages DEMO.json MSG.BIN
//
// Writes the demo's kept message list: the messages of DEMO.json in the
// program's own kept-table format, so the demo starts with a list.

#include "messages/MessageList.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Prints the message with the program's prefix to standard error and gives exit status 1 for main
// to return.
int fail(const QString& message) {
    std::fprintf(stderr, "kelvor-demo-messages: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // app.arguments includes the program name, so exactly two file arguments make three entries.
    if (args.size() != 3)
        return fail(u"usage: kelvor-demo-messages DEMO.json MSG.BIN"_s);
    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly))
        return fail(u"cannot read %1"_s.arg(args[1]));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
    // A top-level array is rejected too, even though it is valid JSON.
    if (!document.isObject())
        return fail(u"%1: %2"_s.arg(args[1], error.errorString()));

    MessageList list;
    // The table is opened before any append; each message is then appended, filled and posted in
    // turn.
    list.open();
    // A missing "messages" key or a non-array value gives an empty array, so the written file
    // holds no messages.
    for (const QJsonValue& value : document.object().value(u"messages"_s).toArray()) {
        const QJsonObject m = value.toObject();
        if (!m.value(u"mbox"_s).isDouble())
            return fail(u"%1: a message without its folder code \"mbox\""_s.arg(args[1]));
        list.append();
        list.setInteger(MessageList::Mbox, m.value(u"mbox"_s).toInt());
        list.setText(MessageList::Sender, m.value(u"sender"_s).toString());
        list.setText(MessageList::Date, m.value(u"date"_s).toString());
        list.setText(MessageList::Message, m.value(u"text"_s).toString());
        // IsNew is set only from a JSON boolean; otherwise it stays null, which the page's styling
        // reads as not new.
        if (m.value(u"isNew"_s).isBool())
            list.setBoolean(MessageList::IsNew, m.value(u"isNew"_s).toBool());
        list.post();
    }
    try {
        list.save(args[2]);
    } catch (const EKelvorError& e) {
        return fail(e.message());
    }
    return 0;
}
