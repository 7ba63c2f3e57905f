/*
 * Tests the about box and the help page. In init, each test installs UrlCatcher as the desktop
 * handler for http, https and file URLs, and cleanup removes it, so any address the program opens
 * is recorded in m_catcher.opened instead of being launched. The box is checked for its fixed
 * layout and texts, for a version line carrying the build version, for closing on Esc or Enter
 * through execWithKey, and for the link label opening the web address and hiding the box. The help
 * tests build a TestProfile and a TGlobalSettings first. They then expect OpenHelp to open the
 * shared help page, or the copy in the data folder when one exists.
 */
#include "app/Settings.h"
#include "app/U_frmAbout.h"
#include "tests/support/TestProfile.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Receives what the program asks the desktop to open, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Every URL handed to open, in the order it arrived; init empties it before each test.
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this slot by its name, "open", so it must stay a slot that takes a
    // const QUrl&.
    void open(const QUrl& url) { opened.append(url); }
};

class TestAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void layout();
    void versionOncePerBox();
    void keysClose_data();
    void keysClose();
    void linkOpensTheAddressAndCloses();
    void helpPage();
    void helpPageFromTheDataFolder();

private:
    // Runs the box modally and sends `key` once it is up; fails instead of hanging.
    int execWithKey(TfrmAbout& box, Qt::Key key);

    // All tests share this catcher; only its list is reset between tests.
    UrlCatcher m_catcher;
};

void TestAbout::init() {
    m_catcher.opened.clear();
    // QDesktopServices now calls m_catcher's slot for these three schemes, so nothing reaches a
    // real browser or file viewer during a test.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QLatin1StringView(scheme), &m_catcher, "open");
}

void TestAbout::cleanup() {
    // Each scheme is unregistered after every test, so the handler does not outlive the test.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1StringView(scheme));
}

int TestAbout::execWithKey(TfrmAbout& box, Qt::Key key) {
    bool leftOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The box is the context object, so this connection goes away with the box; done(-1) ends the
    // nested event loop that exec is running.
    connect(&guard, &QTimer::timeout, &box, [&] {
        leftOpen = true;
        box.done(-1);
    });
    guard.start(20000);
    // The call is queued, so the key click runs only after exec has started its event loop and the
    // box is up; a direct call would reach the box before it runs modally.
    QMetaObject::invokeMethod(
        &box, [&] { QTest::keyClick(&box, key); }, Qt::QueuedConnection);
    const int result = box.exec();
    if (leftOpen)
        return -1;
    return result;
}

void TestAbout::layout() {
    TfrmAbout box;
    QCOMPARE(box.windowTitle(), u"О программе"_s);
    // The pixel size here and the image geometry below are fixed expectations, so any change to
    // the layout must update them.
    QCOMPARE(box.size(), QSize(517, 387));
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(box.RxLabel1->text(), u"Менеджер телефона Tavi Kelvor"_s);
    QCOMPARE(box.RxLabel3->text(), u"Разработка специально для "_s);
    QVERIFY(box.RxLabel3->font().bold());
    // The link label shows the same address that a click opens, and that address must parse as a
    // URL.
    QCOMPARE(box.Label1->text(), TfrmAbout::WebAddress());
    QVERIFY(QUrl(box.Label1->text()).isValid());
    QVERIFY(box.Label1->font().underline());
    QCOMPARE(box.Label1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(box.cxButton1->text(), u"Закрыть"_s);
    QVERIFY(box.cxButton1->isDefault());
    QVERIFY(!box.RxLabel2->text().isEmpty());
    QVERIFY(!box.Label2->text().isEmpty());
    QVERIFY(!box.Image1->pixmap().isNull());
    QCOMPARE(box.Image1->geometry(), QRect(216, 0, 300, 331));
}

void TestAbout::versionOncePerBox() {
    // The two blanks between the word and RC are part of the expected text; the dotted number is
    // captured and compared with KELVOR_VERSION.
    const QRegularExpression version(u"^Версия  RC (\\d+\\.\\d+\\.\\d+)$"_s);
    // A second box, built after the first, must show the same single version text.
    for (int i = 0; i < 2; ++i) {
        TfrmAbout box;
        const QRegularExpressionMatch match = version.match(box.lbVersion->text());
        QVERIFY2(match.hasMatch(), qPrintable(box.lbVersion->text()));
        QCOMPARE(match.captured(1), QStringLiteral(KELVOR_VERSION));
    }
}

void TestAbout::keysClose_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    // Escape rejects the box; Return and keypad Enter both accept it.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
}

void TestAbout::keysClose() {
    QFETCH(int, key);
    QFETCH(int, result);
    TfrmAbout box;
    QCOMPARE(execWithKey(box, Qt::Key(key)), result);
    QVERIFY(m_catcher.opened.isEmpty());
}

void TestAbout::linkOpensTheAddressAndCloses() {
    TfrmAbout box;
    // The box is shown without exec, so the click can be delivered directly and its visibility
    // checked afterwards.
    box.show();
    QVERIFY(box.isVisible());
    QTest::mouseClick(box.Label1, Qt::LeftButton);
    QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl(TfrmAbout::WebAddress())});
    QVERIFY(!box.isVisible());
}

void TestAbout::helpPage() {
    TestProfile profile;
    TGlobalSettings settings;
    // A null parent is accepted; the page must reach the desktop as a local file URL inside the
    // share folder.
    OpenHelp(nullptr);
    QCOMPARE(m_catcher.opened.size(), 1);
    const QUrl url = m_catcher.opened.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), settings.ShareFolder() + u"Kelvor.html"_s);
    QFile page(url.toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // The shipped page must be marked as Russian and name all five topics; QVERIFY2 prints the
    // topic that is missing.
    QVERIFY(html.contains(u"<html lang=\"ru\">"_s));
    for (const QString& topic : {u"Подключение телефона"_s, u"Найти телефон"_s, u"Адресная книга"_s,
                                 u"Список вызовов"_s, u"Сообщения"_s})
        QVERIFY2(html.contains(topic), qPrintable(topic));
}

void TestAbout::helpPageFromTheDataFolder() {
    TestProfile profile;
    TGlobalSettings settings;
    // A help page placed in the data folder is preferred to the shared one.
    const QString own = TGlobalSettings::DataFolder() + u"Kelvor.html"_s;
    // The data folder may not exist yet in a fresh profile, so it is created before the file is
    // written.
    ForceFolders(TGlobalSettings::DataFolder());
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    OpenHelp(nullptr);
    QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl::fromLocalFile(own)});
}

QTEST_MAIN(TestAbout)
#include "test_about.moc"
