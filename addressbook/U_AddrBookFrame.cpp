#include "addressbook/U_AddrBookFrame.h"

#include <QComboBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TAddrBookFrame::TAddrBookFrame(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    layout->addWidget(ToolBar1);

    pbSelect = new QComboBox(ToolBar1);
    pbSelect->setObjectName(u"pbSelect"_s);
    pbSelect->setFixedWidth(179);
    pbSelect->addItems(
        {u"Адресная книга в телефоне"_s, u"Адресная книга на SIM-карте"_s, u"Файл CSV"_s});
    pbSelect->setCurrentIndex(-1);
    ToolBar1->addWidget(pbSelect);
    ToolBar1->addSeparator();

    BTN_VIEWMODE = new QToolButton(ToolBar1);
    BTN_VIEWMODE->setObjectName(u"BTN_VIEWMODE"_s);
    BTN_VIEWMODE->setToolTip(u"Режим просмотра сетка/карточки"_s);
    BTN_VIEWMODE->setCheckable(true);
    ToolBar1->addWidget(BTN_VIEWMODE);

    // The records and their views come with the panel's own work.
    layout->addStretch(1);
}

TAddrBookFrame::~TAddrBookFrame() = default;
