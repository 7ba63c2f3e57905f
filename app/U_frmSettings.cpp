/*
 * Builds the settings dialog, fills its port list from candidate device paths and applies the
 * chosen port and speed to a channel it is handed but never owns. ListPorts closes the channel,
 * rebuilds the radio items of PortButtons from the candidates that open, and chooses the channel's
 * port and speed; ACTION_SAVEUpdate keeps Save enabled only while ChosenPort is not empty. Saving
 * sets port and speed on the channel, while cancelling reopens it. The handset search probes each
 * listed port under a busy window, with m_searching and a disabled dialog holding off a second
 * search or a close. Candidates come from a process-wide override or from the system's devices
 * plus the simulator's links, each real device once.
 */
#include "app/U_frmSettings.h"

#include "app/U_frmProgress.h"
#include "link/TCOMPort.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/HandlerGuard.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A function-local static shared by the whole process. Disengaged means the system's candidates;
// an engaged but empty list means no candidates at all.
std::optional<QStringList>& candidatesOverride() {
    static std::optional<QStringList> list;
    return list;
}

// The device a path leads to; the path itself when it leads nowhere.
QString realDevice(const QString& path) {
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a by-id
    // link and the /dev/ttyUSB0 it points to both give /dev/ttyUSB0.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

// An empty name never matches, so a channel without a port chooses nothing; otherwise equal text
// or equal resolved devices count as one port.
bool samePort(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && (a == b || realDevice(a) == realDevice(b));
}

// Whether the device can be opened for reading and writing right now. The
// device behind a link is opened, so its lock is the one the channel takes.
bool canOpen(const QString& path) {
    // Only a probe: the port is closed again at once so the device stays free for the channel.
    QSerialPort port;
    port.setPortName(realDevice(path));
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

QStringList devices(const QString& folder, const QStringList& patterns) {
    QStringList paths;
    const QDir dir(folder);
    // QDir::System is needed because device nodes are not regular files; sorting by name keeps the
    // list order stable, and an empty pattern list takes every entry.
    const QStringList names =
        dir.entryList(patterns, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

#ifndef Q_OS_WIN
// A ttyS device is a real port only when the kernel found a UART behind it.
bool hasUart(const QString& ttyS) {
    // The sysfs file is named after the device, e.g. /dev/ttyS0 gives /sys/class/tty/ttyS0/type;
    // an unreadable file, an empty value or "0" all count as no UART.
    QFile type(u"/sys/class/tty/"_s + QFileInfo(ttyS).fileName() + u"/type"_s);
    if (!type.open(QIODevice::ReadOnly))
        return false;
    const QByteArray value = type.readAll().trimmed();
    return !value.isEmpty() && value != "0";
}
#endif

} // namespace

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent) {
    FormCreate();
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::FormCreate() {
    // The texts are the program's Russian ones; a language file changes none.
    setObjectName(u"frmSettings"_s);
    setWindowTitle(u"Насторйки"_s);
    setFixedSize(517, 288);
    QFont face(u"MS Sans Serif"_s);
    face.setPixelSize(11);
    setFont(face);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(u"cxPageControl1"_s);
    cxPageControl1->setGeometry(0, 0, 517, 256);

    TAB_CONNECTION = new QWidget;
    TAB_CONNECTION->setObjectName(u"TAB_CONNECTION"_s);
    cxPageControl1->addTab(TAB_CONNECTION, u"Соединение"_s);

    GROUP_PORTS = new QGroupBox(u"Телефон подключен к порту"_s, TAB_CONNECTION);
    GROUP_PORTS->setObjectName(u"GROUP_PORTS"_s);
    GROUP_PORTS->setGeometry(8, 8, 497, 145);
    auto* portsLayout = new QVBoxLayout(GROUP_PORTS);
    portsLayout->setContentsMargins(6, 2, 6, 4);
    auto* scroll = new QScrollArea(GROUP_PORTS);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_portList = new QWidget;
    auto* listLayout = new QVBoxLayout(m_portList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    // The stretch stays the last layout item; addPortItem inserts before it, so the items stack at
    // the top of the scroll area.
    listLayout->addStretch();
    scroll->setWidget(m_portList);
    portsLayout->addWidget(scroll);

    // One group holds the listed items and rbTypedPort, so choosing one unchooses the rest;
    // rbTypedPort is added here and survives every rebuild in ListPorts.
    PortButtons = new QButtonGroup(this);
    PortButtons->setObjectName(u"PortButtons"_s);
    auto* typedRow = new QHBoxLayout;
    rbTypedPort = new QRadioButton(u"Другое устройство:"_s, GROUP_PORTS);
    rbTypedPort->setObjectName(u"rbTypedPort"_s);
    edPortPath = new QLineEdit(GROUP_PORTS);
    edPortPath->setObjectName(u"edPortPath"_s);
    edPortPath->setPlaceholderText(u"/dev/ttyUSB0"_s);
    typedRow->addWidget(rbTypedPort);
    typedRow->addWidget(edPortPath, 1);
    portsLayout->addLayout(typedRow);
    PortButtons->addButton(rbTypedPort);

    LABEL_SPEED = new QLabel(u"Скорость соединения"_s, TAB_CONNECTION);
    LABEL_SPEED->setObjectName(u"LABEL_SPEED"_s);
    LABEL_SPEED->move(8, 165);
    LABEL_SPEED->adjustSize();

    cbPortSpeed = new QComboBox(TAB_CONNECTION);
    cbPortSpeed->setObjectName(u"cbPortSpeed"_s);
    cbPortSpeed->addItems({u"2400"_s, u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s, u"115200"_s});
    // No speed is chosen until ListPorts selects the channel's; with none chosen, Save keeps the
    // channel's own speed.
    cbPortSpeed->setCurrentIndex(-1);
    // With a wider substitute for the dialog font the label must not run into the box.
    const int speedLeft = std::max(128, LABEL_SPEED->geometry().right() + 6);
    cbPortSpeed->setGeometry(speedLeft, 162, 137, 21);

    cxButton2 = new QPushButton(u"Найти телефон"_s, TAB_CONNECTION);
    cxButton2->setObjectName(u"cxButton2"_s);
    // Placed after the combo box: its left edge plus its 137 width and a 7 pixel gap, and wide
    // enough for its text.
    cxButton2->setGeometry(speedLeft + 144, 161, std::max(97, cxButton2->sizeHint().width()), 23);
    cxButton2->setAutoDefault(false);

    TAB_COMMON = new QWidget;
    TAB_COMMON->setObjectName(u"TAB_COMMON"_s);
    cxPageControl1->addTab(TAB_COMMON, u"Общие"_s);

    GroupBox1 = new QGroupBox(u"Адресная книга"_s, TAB_COMMON);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    GroupBox1->setGeometry(8, 8, 497, 65);
    auto* bookLayout = new QVBoxLayout(GroupBox1);
    cbSaveLastBook = new QCheckBox(u"Сохранять последнюю адресную книгу"_s, GroupBox1);
    cbSaveLastBook->setObjectName(u"cbSaveLastBook"_s);
    cbTwoPanels = new QCheckBox(u"Двупанельный режим"_s, GroupBox1);
    cbTwoPanels->setObjectName(u"cbTwoPanels"_s);
    cbTwoPanels->setChecked(true);
    bookLayout->addWidget(cbSaveLastBook);
    bookLayout->addWidget(cbTwoPanels);

    GroupBox2 = new QGroupBox(u"Менеджер SMS"_s, TAB_COMMON);
    GroupBox2->setObjectName(u"GroupBox2"_s);
    GroupBox2->setGeometry(8, 80, 497, 140);
    auto* smsLayout = new QVBoxLayout(GroupBox2);
    cbSaveMessages = new QCheckBox(u"Сохранять список сообщений"_s, GroupBox2);
    cbSaveMessages->setObjectName(u"cbSaveMessages"_s);
    RadioGroup1 = new QGroupBox(u"Режим отправки по умолчанию"_s, GroupBox2);
    RadioGroup1->setObjectName(u"RadioGroup1"_s);
    auto* modeLayout = new QVBoxLayout(RadioGroup1);
    auto* sendOnly = new QRadioButton(u"Только отправить"_s, RadioGroup1);
    auto* sendAndSave = new QRadioButton(u"Отправить и сохранить"_s, RadioGroup1);
    sendOnly->setChecked(true);
    modeLayout->addWidget(sendOnly);
    modeLayout->addWidget(sendAndSave);
    smsLayout->addWidget(cbSaveMessages);
    smsLayout->addWidget(RadioGroup1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setGeometry(0, 256, 517, 32);
    auto* bevel = new QFrame(Panel1);
    bevel->setObjectName(u"Bevel1"_s);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 0, 517, 2);

    ACTION_SAVE = new QAction(u"Сохранить"_s, this);
    ACTION_SAVE->setObjectName(u"ACTION_SAVE"_s);
    cxButton1 = new QPushButton(ACTION_SAVE->text(), Panel1);
    cxButton1->setObjectName(u"cxButton1"_s);
    cxButton1->setGeometry(362, 5, 75, 25);
    cxButton1->setDefault(true);
    BTN_CANCEL = new QPushButton(u"Отмена"_s, Panel1);
    BTN_CANCEL->setObjectName(u"BTN_CANCEL"_s);
    BTN_CANCEL->setGeometry(440, 5, 75, 25);
    BTN_CANCEL->setAutoDefault(false);

    // The button is not bound to the action, so its enabled state follows the action's by hand.
    connect(ACTION_SAVE, &QAction::changed, this,
            [this] { cxButton1->setEnabled(ACTION_SAVE->isEnabled()); });
    connect(cxButton1, &QPushButton::clicked, ACTION_SAVE, &QAction::trigger);
    connect(ACTION_SAVE, &QAction::triggered, this,
            [this] { runGuarded(this, [this] { ACTION_SAVEExecute(); }); });
    connect(BTN_CANCEL, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { BTN_CANCELClick(); }); });
    connect(cxButton2, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { cxButton2Click(); }); });
    // buttonToggled fires for the unchecked button as well as the checked one, so Save is
    // re-evaluated on every change of choice.
    connect(PortButtons, &QButtonGroup::buttonToggled, this, [this] { ACTION_SAVEUpdate(); });
    // Typing a path chooses it.
    connect(edPortPath, &QLineEdit::textEdited, rbTypedPort,
            [this] { rbTypedPort->setChecked(true); });
    // textChanged also follows setText from ListPorts, while the textEdited connection above
    // reacts only to typing, so filling the field in code does not choose it.
    connect(edPortPath, &QLineEdit::textChanged, this, [this] { ACTION_SAVEUpdate(); });

    cxPageControl1->setCurrentWidget(TAB_CONNECTION);
    // At start nothing is chosen, so Save starts disabled.
    ACTION_SAVEUpdate();
}

QRadioButton* TfrmSettings::addPortItem(const QString& path) {
    auto* item = new QRadioButton(path, m_portList);
    item->setObjectName(u"PortItem"_s);
    // The static_cast depends on the layout made for m_portList in FormCreate being a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_portList->layout());
    layout->insertWidget(layout->count() - 1, item);
    PortButtons->addButton(item);
    return item;
}

void TfrmSettings::choosePort(QAbstractButton* item) {
    // Checking an already checked button emits no toggle, so Save is updated explicitly.
    item->setChecked(true);
    ACTION_SAVEUpdate();
}

QStringList TfrmSettings::ListedPorts() const {
    QStringList paths;
    const QList<QAbstractButton*> buttons = PortButtons->buttons();
    for (QAbstractButton* b : buttons) {
        if (b != rbTypedPort)
            paths << b->text();
    }
    return paths;
}

QString TfrmSettings::ChosenPort() const {
    QAbstractButton* chosen = PortButtons->checkedButton();
    if (!chosen)
        return QString();
    // The typed path is trimmed, so a field of spaces counts as no port and keeps Save disabled.
    return chosen == rbTypedPort ? edPortPath->text().trimmed() : chosen->text();
}

void TfrmSettings::ListPorts(TCOMPort* channel) {
    m_channel = channel;
    BusyCursor wait;
    // Closed before probing so that canOpen can open the channel's own port and list it.
    if (m_channel)
        m_channel->ClosePort();
    const QString current = m_channel ? m_channel->PortName() : QString();

    // Every listed item is removed and deleted; rbTypedPort and the text typed next to it stay.
    const QList<QAbstractButton*> old = PortButtons->buttons();
    for (QAbstractButton* b : old) {
        if (b != rbTypedPort) {
            PortButtons->removeButton(b);
            delete b;
        }
    }

    QAbstractButton* chosen = nullptr;
    const QStringList candidates = PortCandidates();
    for (const QString& path : candidates) {
        if (!canOpen(path))
            continue;
        QRadioButton* item = addPortItem(path);
        // The first candidate that matches the channel's port wins; a later alias of the same
        // device does not replace it.
        if (!chosen && samePort(path, current))
            chosen = item;
    }
    // A port of the user's own typing that is not among the usual devices.
    if (!chosen && !current.isEmpty()) {
        // The channel's port is put in the typed field even when it does not open; it is only
        // chosen when it does.
        edPortPath->setText(current);
        if (canOpen(current))
            chosen = rbTypedPort;
    }
    if (chosen)
        choosePort(chosen);

    // findText gives -1 for a baud that is not one of the six items, e.g. 57600, which leaves no
    // speed chosen.
    cbPortSpeed->setCurrentIndex(
        m_channel ? cbPortSpeed->findText(QString::number(m_channel->Baud())) : -1);
}

void TfrmSettings::ACTION_SAVEUpdate() {
    ACTION_SAVE->setEnabled(!ChosenPort().isEmpty());
}

void TfrmSettings::ACTION_SAVEExecute() {
    const QString port = ChosenPort();
    // Without a port or a channel nothing happens and the dialog stays open.
    if (port.isEmpty() || !m_channel)
        return;
    // Without a chosen speed the channel keeps the one it has.
    const int speed = cbPortSpeed->currentIndex() >= 0 ? toInteger(cbPortSpeed->currentText())
                                                       : m_channel->Baud();
    // The channel is closed before its port and speed change, and left closed when the dialog is
    // accepted.
    if (m_channel->Opened())
        m_channel->ClosePort();
    m_channel->SetPort(port);
    m_channel->SetBaud(speed);
    accept();
}

void TfrmSettings::BTN_CANCELClick() {
    // ListPorts closed the channel, so cancelling reopens it on the port it still holds;
    // QDialog::reject is called directly so the override below is not re-entered.
    if (m_channel)
        m_channel->OpenPort();
    QDialog::reject();
}

void TfrmSettings::reject() {
    // During a search Esc and the close box do nothing.
    if (m_searching)
        return;
    runGuarded(this, [this] { BTN_CANCELClick(); });
}

void TfrmSettings::cxButton2Click() {
    bool found = false;
    const auto notFound = [this] {
        Dialogs::current().messageBox(this, u"Телефон не найден"_s, u"Неудачный поиск"_s,
                                      Dialogs::Icon::Warning, Dialogs::Ok);
    };
    // The busy window lets events through: keep the dialog from a second
    // search or from closing under the running one.
    m_searching = true;
    // Disabling the dialog disables all its controls; the scope guard restores them and clears
    // m_searching on every exit, exceptions included.
    setEnabled(false);
    const auto restore = qScopeGuard([this] {
        m_searching = false;
        setEnabled(true);
    });
    try {
        BusyCursor wait;
        TfrmProgress busy;
        const QList<QAbstractButton*> items = PortButtons->buttons();
        QList<QAbstractButton*> listed;
        for (QAbstractButton* b : items) {
            if (b != rbTypedPort)
                listed << b;
        }
        // The items are collected before the loop, so the bar's maximum is their count: with 4
        // ports each step adds 25 per cent.
        busy.SetMax(int(listed.size()));
        busy.SetMessage(u"Поиск телефона"_s);
        for (QAbstractButton* item : listed) {
            QString reply;
            {
                // The probe lives only in this block, so its port is released before the next one
                // is tried or the item is chosen; the guard steps the bar when the block is left,
                // normally or by an exception.
                TCOMPort probe(item->text(), 9600);
                const auto step = qScopeGuard([&busy] { busy.StepIt(); });
                probe.SendCommand(u"at+cgmi"_s, nullptr, reply, TCOMPort::KeepAliveTimeout);
            }
            // The first reply containing the marker chooses that item and ends the search; the
            // remaining ports are not probed.
            if (reply.contains(u"MTK1"_s)) {
                choosePort(item);
                found = true;
                break;
            }
        }
    } catch (...) {
        // The user is told of the failed search before the exception goes on to the caller.
        if (!found)
            notFound();
        throw;
    }
    if (!found)
        notFound();
}

void TfrmSettings::SetPortCandidates(std::optional<QStringList> candidates) {
    // Process-wide: every dialog created afterwards uses the new list.
    candidatesOverride() = std::move(candidates);
}

QStringList TfrmSettings::PortCandidates() {
    return candidatesOverride() ? *candidatesOverride() : SystemPortCandidates();
}

QString TfrmSettings::FirstPort() {
    // value(0) gives an empty string when the test's list is empty.
    if (candidatesOverride())
        return candidatesOverride()->value(0);
#ifdef Q_OS_WIN
    return u"COM1"_s;
#else
    // SerialDevices holds no simulator links, so a first start never opens one outside tests.
    return SerialDevices().value(0);
#endif
}

QStringList TfrmSettings::SerialDevices() {
    QStringList paths;
#ifdef Q_OS_WIN
    // All 32 names are listed whether they exist or not; ListPorts keeps only those that open.
    for (int n = 1; n <= 32; ++n)
        paths << u"COM"_s + QString::number(n);
#else
    // by-id links come first, so a USB adapter shows under its by-id name and the /dev/ttyUSBn it
    // resolves to is skipped as already seen.
    QStringList seen; // real devices already listed under another name
    const auto add = [&](const QString& path) {
        const QString real = realDevice(path);
        if (seen.contains(real))
            return;
        seen << real;
        paths << path;
    };
    for (const QString& path : devices(u"/dev/serial/by-id"_s, {}))
        add(path);
    for (const QString& path : devices(u"/dev"_s, {u"ttyACM*"_s, u"ttyUSB*"_s, u"rfcomm*"_s}))
        add(path);
    for (const QString& path : devices(u"/dev"_s, {u"ttyS*"_s})) {
        if (hasUart(path))
            add(path);
    }
#endif
    return paths;
}

QStringList TfrmSettings::SystemPortCandidates() {
    QStringList paths = SerialDevices();
    // Without a runtime folder no links are added.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        QStringList links;
        const QString standard = runtime + u"/kelvor-handset"_s;
        // The standard link goes first; when the pattern lists it again, the samePort check below
        // finds it already in paths and drops the copy.
        if (QFileInfo::exists(standard))
            links << standard;
        links << devices(runtime, {u"kelvor-*"_s});
        for (const QString& link : std::as_const(links)) {
            // A link that resolves to a device already listed is not added a second time.
            if (!std::any_of(paths.cbegin(), paths.cend(),
                             [&](const QString& p) { return samePort(p, link); }))
                paths << link;
        }
    }
    return paths;
}
