// Where the program looks for its bundled files: beside it in a build tree,
// otherwise the install prefix's share folder, found from the program's folder.
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestShareFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findShareFolder_data();
    void findShareFolder();
    void programLinkedFromElsewhere();
};

void TestShareFolder::findShareFolder_data() {
    // Folders (ending in "/") and files made below a temporary root; the
    // program's folder; the share folder expected ("" for none).
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("build tree") << QStringList{u"build/share/kelvor/"_s} << u"build"_s
                                << u"build/share/kelvor"_s;
    QTest::newRow("installed under a prefix")
        << QStringList{u"prefix/bin/"_s, u"prefix/share/kelvor/"_s} << u"prefix/bin"_s
        << u"prefix/share/kelvor"_s;
    QTest::newRow("the build tree's beside the program wins")
        << QStringList{u"prefix/bin/share/kelvor/"_s, u"prefix/share/kelvor/"_s} << u"prefix/bin"_s
        << u"prefix/bin/share/kelvor"_s;
    QTest::newRow("nothing installed")
        << QStringList{u"prefix/bin/"_s} << u"prefix/bin"_s << QString();
    QTest::newRow("share folder of another program")
        << QStringList{u"prefix/bin/"_s, u"prefix/share/other/"_s} << u"prefix/bin"_s << QString();
    QTest::newRow("a file where the folder belongs")
        << QStringList{u"prefix/bin/"_s, u"prefix/share/kelvor"_s} << u"prefix/bin"_s << QString();
}

void TestShareFolder::findShareFolder() {
    QFETCH(QStringList, made);
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString& path : made) {
        if (path.endsWith(u'/')) {
            QVERIFY(QDir(root.path()).mkpath(path));
        } else {
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(path).path()));
            QFile file(root.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    const QString found = TGlobalSettings::FindShareFolder(root.filePath(programFolder) + u'/');
    if (expected.isEmpty())
        QCOMPARE(found, QString());
    else
        QCOMPARE(found, QFileInfo(root.filePath(expected)).canonicalFilePath() + u'/');
}

void TestShareFolder::programLinkedFromElsewhere() {
    // A program folder reached through a link finds the share folder of the
    // tree the link points into.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(u"opt/kelvor/bin"_s));
    QVERIFY(QDir(root.path()).mkpath(u"opt/kelvor/share/kelvor"_s));
    QVERIFY(QFile::link(root.filePath(u"opt/kelvor/bin"_s), root.filePath(u"bin"_s)));
    QCOMPARE(TGlobalSettings::FindShareFolder(root.filePath(u"bin"_s) + u'/'),
             QFileInfo(root.filePath(u"opt/kelvor/share/kelvor"_s)).canonicalFilePath() + u'/');
}

QTEST_GUILESS_MAIN(TestShareFolder)
#include "test_share_folder.moc"
