/*
 * Builds the information page: a heading, a toolbar with the save action, and an inspector whose
 * rows buildRows creates and then groups under the handset and connection categories.
 * PhoneInfoTimerTimer polls the handset through PollPhoneInfo, which writes each answer back
 * through the Rows adapter into the inspector and the battery meter. The clock row and the two
 * forwarding rows send their own commands over Port, and the save action writes the rows to a text
 * file. Port is lent by the owner and may be null or disconnected, so each command checks it
 * first.
 */
#include "phoneinfo/PhoneInfoPage.h"

#include "addressbook/LookupPanel.h"
#include "app/U_frmProgress.h"
#include "link/TCOMPort.h"
#include "phoneinfo/CallForwarding.h"
#include "phoneinfo/PhoneClock.h"
#include "phoneinfo/PhoneInfoFile.h"
#include "phoneinfo/PhoneInfoPoll.h"
#include "platform/ActionList.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/HandlerGuard.h"
#include "platform/HeadingLabel.h"
#include "platform/Inspector.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Kind = InspectorRow::Kind;

namespace {

constexpr int DividerPosition = 222;
constexpr int TimerInterval = 10000;

const QString infoFilter = u"Тестовые файлы|*.txt|Все файлы|*.*"_s;

// The row each answer of the poll goes to.
QStringView rowName(PhoneInfoItem item) {
    // Each case returns the name buildRows gives that item's row. The two lists must keep the same
    // names, or findRow will not reach the row.
    switch (item) {
    case PhoneInfoItem::Manufacturer:
        return u"PhoneInfoManufacter";
    case PhoneInfoItem::Model:
        return u"PhoneInfoModel";
    case PhoneInfoItem::Serial:
        return u"PhoneInfoSerial";
    case PhoneInfoItem::Firmware:
        return u"PhoneInfoFirmware";
    case PhoneInfoItem::ModelFullName:
        return u"PhoneInfoModelFullName";
    case PhoneInfoItem::Date:
        return u"PhoneInfoDate";
    case PhoneInfoItem::Battery:
        return u"PhoneInfoAccuMeter";
    case PhoneInfoItem::Operator:
        return u"PhoneInfoOP";
    case PhoneInfoItem::Signal:
        return u"PhoneInfoSignalQuality";
    case PhoneInfoItem::MessageCentre:
        return u"PhoneInfoSMSCenter";
    }
    return {};
}

ForwardingReason reasonOf(const InspectorRow& row) {
    // Any row other than the busy one counts as unconditional forwarding, so both popup rows can
    // share one close-up handler.
    return row.name() == u"PhoneInfoIfBusy" ? ForwardingReason::IfBusy : ForwardingReason::Always;
}

} // namespace

// The poll's answers into the inspector's rows.
class PhoneInfoPage::Rows final : public PhoneInfoRows {
public:
    explicit Rows(PhoneInfoPage& page)
        : m_page(page) {}

    void setText(PhoneInfoItem item, const QString& text) override {
        m_page.row(rowName(item))->setText(text);
    }
    void setBatteryLevel(int level) override {
        // The level is stored first because DrawBatteryMeter reads it from the page.
        m_page.BatteryLevel = level;
        m_page.DrawBatteryMeter();
    }

private:
    PhoneInfoPage& m_page;
};

PhoneInfoPage::PhoneInfoPage(ActionList* actions, LookupPanel* lookup, QWidget* parent)
    : QWidget(parent)
    , m_lookup(lookup) {
    setObjectName(u"Settings"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    RxLabel2 = HeadingLabel(u" О телефоне"_s, this);
    RxLabel2->setObjectName(u"RxLabel2"_s);
    column->addWidget(RxLabel2);

    // If the caller gives no list, the page makes its own, parented to the page, so the save
    // action still gets its update handler.
    if (!actions)
        actions = new ActionList(this);
    acSavePhoneInfo = actions->add(
        u"acSavePhoneInfo"_s, u"acSavePhoneInfo"_s, [this] { acSavePhoneInfoExecute(); },
        [this](QAction& a) { acSavePhoneInfoUpdate(a); });
    acSavePhoneInfo->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // The action starts disabled. Its update handler enables it once Port exists and is connected,
    // on the list's next idle pass.
    acSavePhoneInfo->setEnabled(false);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolButton4 = new QToolButton(ToolBar1);
    ToolButton4->setObjectName(u"ToolButton4"_s);
    ToolButton4->setDefaultAction(acSavePhoneInfo);
    ToolButton4->setAutoRaise(true);
    ToolBar1->addWidget(ToolButton4);
    column->addWidget(ToolBar1);

    PhoneInfo = new Inspector(this);
    PhoneInfo->setObjectName(u"PhoneInfo"_s);
    PhoneInfo->setFrameShape(QFrame::NoFrame);
    PhoneInfo->setDividerPosition(DividerPosition);
    PhoneInfo->setEnterMovesToNextRow(true);
    buildRows();
    column->addWidget(PhoneInfo, 1);

    // Made but never started: the page is polled when it is shown.
    PhoneInfoTimer = new QTimer(this);
    PhoneInfoTimer->setObjectName(u"PhoneInfoTimer"_s);
    PhoneInfoTimer->setInterval(TimerInterval);
    connect(PhoneInfoTimer, &QTimer::timeout, this,
            [this] { runGuarded(window(), [this] { PhoneInfoTimerTimer(); }); });

    // An empty meter cell until a poll reads the battery.
    BatteryBitmap =
        QImage(qMax(PhoneInfo->valueWidth(), 1), PhoneInfo->rowHeight(), QImage::Format_RGB32);
    // The width was kept at least 1 above so the image is valid before the inspector has a size.
    // The base colour makes the cell look blank until DrawBatteryMeter replaces it.
    BatteryBitmap.fill(PhoneInfo->palette().color(QPalette::Base));
    row(u"PhoneInfoAccuMeter")->setPicture(BatteryBitmap);
}

PhoneInfoPage::~PhoneInfoPage() = default;

void PhoneInfoPage::buildRows() {
    // In the order they are created, which the information file keeps.
    const struct {
        const char16_t* name;
        const char16_t* caption;
        Kind kind;
    } rows[] = {
        {u"PhoneInfoManufacter", u"Производитель", Kind::Text},
        {u"PhoneInfoModel", u"Модель", Kind::Text},
        {u"PhoneInfoSerial", u"Серийный номер", Kind::Text},
        {u"PhoneInfoFirmware", u"Версия ПО", Kind::Text},
        {u"PhoneInfoModelFullName", u"Марка телефона", Kind::Text},
        {u"PhoneInfoDate", u"Дата на телефоне", Kind::Button},
        {u"PhoneInfoOP", u"Оператор сотовой сети", Kind::Text},
        {u"PhoneInfoSignalQuality", u"Уровень сигнала в сети", Kind::Text},
        {u"PhoneInfoRow12", u"Телефон", Kind::Category},
        {u"PhoneInfoRow13", u"Соединение", Kind::Category},
        {u"PhoneInfoAccuMeter", u"Заряд аккумулятора", Kind::Graphic},
        {u"PhoneInfoRow14", u"Переадресация", Kind::Category},
        {u"PhoneInfoSMSCenter", u"Центр сообщений", Kind::Text},
        {u"PhoneInfoAlways", u"Всегда", Kind::Popup},
        {u"PhoneInfoIfBusy", u"Если недоступен", Kind::Popup},
    };
    for (const auto& r : rows) {
        InspectorRow* added =
            PhoneInfo->addRow(QString::fromUtf16(r.name), QString::fromUtf16(r.caption), r.kind);
        // Typed text is only kept in the clock row, and never used.
        added->setReadOnly(r.kind != Kind::Button);
    }

    // As they are shown: the handset's rows, then the network's.
    InspectorModel* model = PhoneInfo->inspectorModel();
    for (const char16_t* name :
         {u"PhoneInfoModelFullName", u"PhoneInfoManufacter", u"PhoneInfoModel", u"PhoneInfoSerial",
          u"PhoneInfoFirmware", u"PhoneInfoDate", u"PhoneInfoAccuMeter"})
        model->placeRow(row(name), row(u"PhoneInfoRow12"));
    for (const char16_t* name : {u"PhoneInfoOP", u"PhoneInfoSignalQuality", u"PhoneInfoSMSCenter"})
        model->placeRow(row(name), row(u"PhoneInfoRow13"));

    row(u"PhoneInfoDate")->setButtonHandler([this](InspectorRow&) { PhoneInfoDateButtonClick(); });
    for (const char16_t* name : {u"PhoneInfoAlways", u"PhoneInfoIfBusy"}) {
        InspectorRow* forwarding = row(name);
        // Both forwarding rows show the same look-up panel, which the page does not own.
        // PhoneInfoAlwaysInitPopup resets the panel's state each time it opens.
        forwarding->setPopupWidget(m_lookup);
        forwarding->setInitPopupHandler([this](InspectorRow& r) { PhoneInfoAlwaysInitPopup(r); });
        forwarding->setCloseUpHandler(
            [this](InspectorRow& r, QString& text, bool) { PhoneInfoAlwaysCloseUp(r, text); });
    }
}

InspectorRow* PhoneInfoPage::row(QStringView name) const {
    return PhoneInfo->findRow(name);
}

TCOMPort& PhoneInfoPage::port() const {
    // QPointer turns Port null once the owner's channel is destroyed. Only its presence is checked
    // here, not whether it is connected.
    if (!Port)
        throw EKelvorError(u"Телефон не подключен"_s);
    return *Port;
}

// --- the poll ---

void PhoneInfoPage::PhoneInfoTimerTimer() {
    // With no port or no connection, the poll quietly does nothing instead of raising an error.
    if (!Port || !Port->Connected())
        return;
    // The busy window lets events through: a poll asked for meanwhile is
    // already being done.
    if (m_polling)
        return;
    // The rollback clears the flag on every exit, including an EConvertError thrown out of the
    // poll, so a failed poll does not block the next one.
    const QScopedValueRollback<bool> polling(m_polling, true);
    TfrmProgress busy(TfrmProgress::NoOwner);
    // These objects are destroyed in reverse order: the cursor is restored, the inspector redraws
    // once, the busy window closes, and the flag is cleared last.
    const Inspector::UpdateGuard redrawnOnceAtTheEnd(*PhoneInfo);
    const BusyCursor working(Qt::BusyCursor);
    Rows rows(*this);
    // Rows handed over before a failure stay. A row whose question failed keeps what an earlier
    // poll put there.
    PollPhoneInfo(*Port, OperatorsIni, busy, rows);
}

void PhoneInfoPage::DrawBatteryMeter() {
    // The meter fits the inspector as it is now; it is drawn again at the next poll.
    const int width = PhoneInfo->valueWidth() - 1;
    const int height = PhoneInfo->rowHeight();
    // A collapsed inspector gives zero or negative sizes, and a null image is used then instead of
    // a zero-sized one.
    if (width > 0 && height > 0) {
        BatteryBitmap = QImage(width, height, QImage::Format_RGB32);
        PaintPercentBar(BatteryBitmap, BatteryLevel, PhoneInfo->palette().color(QPalette::Base));
    } else {
        BatteryBitmap = QImage();
    }
    InspectorRow* meter = row(u"PhoneInfoAccuMeter");
    meter->setPicture(BatteryBitmap);
    meter->setPictureText(QString::number(BatteryLevel) + u'%');
}

// --- the clock ---

void PhoneInfoPage::PhoneInfoDateButtonClick() {
    if (!Port || !Port->Connected())
        return;
    if (Dialogs::current().messageBox(
            window(), u"Синхронизировать дату на телефоне с компьютером?"_s, u"Синхронизация"_s,
            Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No) != Dialogs::Yes)
        return;
    // Clock can be replaced, so the moment comes from it. A refused command throws before the row
    // changes; on success the row shows the text that was sent.
    row(u"PhoneInfoDate")->setText(SetPhoneClock(*Port, Clock()));
}

// --- call forwarding ---

void PhoneInfoPage::PhoneInfoAlwaysInitPopup(InspectorRow& forwarding) {
    // The flag is cleared on each opening so that a close without accepting does not count as
    // accepted after an earlier accepted use.
    m_lookup->LookupAccepted = false;
    m_lookup->edPhone->setText(forwarding.text());
}

void PhoneInfoPage::PhoneInfoAlwaysCloseUp(InspectorRow& forwarding, QString& text) {
    // Closing the panel without accepting sends nothing and keeps the row's text.
    if (!m_lookup->LookupAccepted)
        return;
    const QString number = m_lookup->edPhone->text();
    // port() throws when there is no channel, before the cursor and the busy window are made.
    TCOMPort& channel = port();
    const BusyCursor hourglass;
    TfrmProgress busy(TfrmProgress::NoOwner);
    // An empty number cancels forwarding. A failure throws here, so text is never assigned and the
    // row keeps its old number.
    SetCallForwarding(channel, reasonOf(forwarding), number, busy);
    text = number;
}

// --- the information file ---

void PhoneInfoPage::acSavePhoneInfoUpdate(QAction& action) {
    action.setEnabled(Port && Port->Connected());
}

void PhoneInfoPage::acSavePhoneInfoExecute() {
    // The serial number row gives the suggested name; for example, serial 12345 suggests
    // "12345.txt". Nothing is written for an empty path.
    const QString path = Dialogs::current().saveFileName(
        window(), QString(), infoFilter, u"txt"_s, row(u"PhoneInfoSerial")->text() + u".txt"_s);
    if (path.isEmpty())
        return;
    QList<PhoneInfoLine> lines;
    // Every row is written in creation order, category rows included, not in the grouped order the
    // inspector shows.
    for (const InspectorRow* r : PhoneInfo->inspectorModel()->creationOrder())
        lines.append({r->caption(), r->text()});
    SavePhoneInfo(path, lines);
}
