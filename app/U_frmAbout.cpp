/*
 * Builds the About dialog by hand, at fixed coordinates on a white background: a picture on the
 * right, labels on the left, and a Close button that accepts the dialog. The address label opens
 * the site in the desktop's browser and then closes the dialog. HelpUrl and OpenHelp find and open
 * the help page. They use the global settings when these exist and otherwise search for the share
 * folder from the executable's folder.
 */
#include "app/U_frmAbout.h"

#include "app/Settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A label that reacts to a click of the left mouse button.
class LinkLabel final : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent)
        , m_onClick(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The click counts only when the left button is released over the label, so pressing and
        // then dragging off it does nothing. Any other release goes to QLabel as usual.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
        else
            QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// The font is made bold before adjustSize, so the computed size fits the wider letters.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint at, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1StringView(name));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

QString TfrmAbout::WebAddress() {
    return u"https://kelvor.example.org/"_s;
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent) {
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"О программе"_s);
    // Every child is placed at absolute coordinates, so the window is kept at exactly the size
    // those coordinates assume.
    setFixedSize(517, 387);
    QFont face(u"MS Sans Serif"_s, 8);
    setFont(face);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The picture goes first so that the texts lie on top of it.
    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(216, 0, 300, 331);
    Image1->setScaledContents(true);
    // The picture is stretched to the label's 300 by 331 whatever its own size.
    Image1->setPixmap(QPixmap(u":/ABOUT"_s));

    RxLabel1 = new QLabel(u"Менеджер телефона Tavi Kelvor"_s, this);
    RxLabel1->setObjectName(u"RxLabel1"_s);
    QFont title(u"Comic Sans MS"_s);
    title.setPixelSize(19);
    RxLabel1->setFont(title);
    RxLabel1->setGeometry(25, -1, 281, 26);
    // Fonts differ between systems: a wider substitute must not cut the title.
    RxLabel1->resize(std::max(281, RxLabel1->sizeHint().width()), 26);

    RxLabel3 = makeLabel(this, "RxLabel3", u"Разработка специально для "_s, {25, 23}, true);

    Label1 = new LinkLabel(WebAddress(), this, [this] { Label1Click(); });
    Label1->setObjectName(u"Label1"_s);
    QFont link = Label1->font();
    link.setBold(true);
    link.setUnderline(true);
    Label1->setFont(link);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(blue);
    Label1->setCursor(Qt::PointingHandCursor);
    // The address starts just past the right edge of the bold heading, but never left of x 203. A
    // wider font therefore pushes it right instead of making it overlap.
    Label1->move(std::max(203, RxLabel3->geometry().right() + 1), 23);
    Label1->adjustSize();

    lbVersion = makeLabel(this, "lbVersion", u"Версия  RC"_s, {25, 41}, true);
    // Appends the build's version to the text, then resizes, because the text has grown.
    lbVersion->setText(lbVersion->text() + u' ' + QStringLiteral(KELVOR_VERSION));
    lbVersion->adjustSize();

    RxLabel2 = makeLabel(this, "RxLabel2",
                         u"Разработка: Fernhollow\n"
                         u"Проверка: пользователи программы\n"
                         u"Почта: kelvor@fernhollow.example\n"
                         u"Сайт: kelvor.example.org"_s,
                         {25, 60}, true);
    RxLabel2->setWordWrap(true);
    // The height is at least 69 and grows to what word wrapping at width 257 needs, so none of the
    // four lines is cut off.
    RxLabel2->setGeometry(25, 60, 257, std::max(69, RxLabel2->heightForWidth(257)));

    Label2 = makeLabel(this, "Label2",
                       u"Программа бесплатна. Если она вам пригодилась, поддержите её "
                       u"развитие: расскажите о ней друзьям, сообщите об ошибках или "
                       u"пришлите ответы вашего телефона на команды, которые она "
                       u"посылает. Как это сделать, написано на сайте программы."_s,
                       {24, 144}, false);
    Label2->setWordWrap(true);
    // The long text gets a fixed 217 by 129 box, read from its top left corner.
    Label2->setGeometry(24, 144, 217, 129);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cxButton1 = new QPushButton(u"Закрыть"_s, this);
    cxButton1->setObjectName(u"cxButton1"_s);
    cxButton1->setGeometry(200, 351, 75, 25);
    // Being the default button, it is triggered by the Enter key.
    cxButton1->setDefault(true);
    connect(cxButton1, &QPushButton::clicked, this, &TfrmAbout::cxButton1Click);
}

void TfrmAbout::Label1Click() {
    // The label's text is the address itself, so the link always follows WebAddress.
    QDesktopServices::openUrl(QUrl(Label1->text()));
    close();
}

void TfrmAbout::cxButton1Click() {
    // accept ends the dialog with the Accepted result.
    accept();
}

QUrl HelpUrl() {
    const QString name = u"Kelvor.html"_s;
    // Without global settings, the page is sought in the share folder found from the executable's
    // folder. When no share folder is found, share is empty and the URL names a bare Kelvor.html.
    if (GlobalSettings)
        return QUrl::fromLocalFile(GlobalSettings->ProgramFile(name));
    const QString share = TGlobalSettings::FindShareFolder(
        WithTrailingBackslash(QCoreApplication::applicationDirPath()));
    return QUrl::fromLocalFile(share + name);
}

void OpenHelp(QWidget*) {
    // The widget argument is not used; the page opens in the desktop's default handler for the
    // URL.
    QDesktopServices::openUrl(HelpUrl());
}
