/*
 * Builds a pop-up body with two parts: a read-only grid over the book's table showing name and
 * number, ordered by Russian collation, and a strip with a number box and two buttons.
 * Double-click, OK and Esc set `LookupAccepted` and close the hosting pop-up through `Inspector`.
 * Each of them runs inside `runGuarded`. An event filter on the grid and its viewport handles Esc
 * and the incremental search kept in `m_search`. `forgetBook` removes the grid and model either
 * when the book's table is destroyed or with the panel, whichever comes first.
 */
#include "addressbook/LookupPanel.h"

#include "addressbook/AddressBook.h"
#include "platform/HandlerGuard.h"
#include "platform/Inspector.h"
#include "platform/MemTableModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int PanelWidth = 409;
constexpr int PanelHeight = 337;
constexpr int StripHeight = 27;

// Names are ordered as a Russian user expects, whatever the machine's locale.
QLocale namesLocale() {
    // A fixed locale keeps the name order the same on every machine.
    return QLocale(QLocale::Russian, QLocale::Russia);
}

} // namespace

LookupPanel::LookupPanel(AddressBook& book, bool& lookupAccepted, QWidget* parent)
    : QWidget(parent)
    , LookupAccepted(lookupAccepted) {
    setObjectName(u"LookupPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // `buildGrid` creates `LookupGrid` and `buildBottomStrip` creates `Panel5`, so both must run
    // before the layout adds them. The grid takes all spare height.
    buildGrid(book);
    buildBottomStrip();
    column->addWidget(LookupGrid, 1);
    column->addWidget(Panel5);
    resize(PanelWidth, PanelHeight);
    hide();

    // The book's panel may go first when the main window is destroyed: the
    // grid and its model go with the book, never after it.
    connect(&book.PhoneBook, &QObject::destroyed, this, [this] { forgetBook(); });
}

LookupPanel::~LookupPanel() {
    // `forgetBook` nulls what it deletes, so calling it after the table's destroyed signal only
    // deletes null pointers.
    forgetBook();
}

void LookupPanel::forgetBook() {
    // The filters come off before the view is deleted, and `m_gridArea` is cleared so
    // `eventFilter` no longer matches a deleted viewport. A null `ViewLookup` makes the
    // double-click handler and the key filter do nothing.
    if (ViewLookup) {
        ViewLookup->removeEventFilter(this);
        ViewLookup->viewport()->removeEventFilter(this);
        m_gridArea = nullptr;
    }
    delete ViewLookup;
    ViewLookup = nullptr;
    delete LookupDS;
    LookupDS = nullptr;
}

void LookupPanel::buildGrid(AddressBook& book) {
    LookupGrid = new QFrame(this);
    LookupGrid->setObjectName(u"LookupGrid"_s);
    auto* layout = new QVBoxLayout(LookupGrid);
    layout->setContentsMargins(0, 0, 0, 0);

    // The model is parented to the panel but deleted in `forgetBook`, so it never outlives the
    // table it reads.
    LookupDS = new MemTableModel(&book.PhoneBook, this);
    LookupDS->setObjectName(u"LookupDS"_s);
    LookupDS->setColumns({
        {.name = u"ViewLookupName"_s, .field = u"Name"_s, .editable = false},
        {.name = u"ViewLookupPhone"_s, .field = u"Phone"_s, .editable = false},
        {.name = u"ViewLookupFlags"_s, .field = u"Flags"_s, .editable = false, .hidden = true},
    });
    LookupDS->setSortCompare(MemTableModel::collation(namesLocale()));
    LookupDS->sort(LookupDS->columnOf(u"ViewLookupName"), Qt::AscendingOrder);

    ViewLookup = new QTableView(LookupGrid);
    ViewLookup->setObjectName(u"ViewLookup"_s);
    ViewLookup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ViewLookup->setSelectionBehavior(QAbstractItemView::SelectRows);
    ViewLookup->setSelectionMode(QAbstractItemView::SingleSelection);
    // Header clicks and view sorting are off, so rows stay in name order, which the incremental
    // search relies on.
    ViewLookup->setSortingEnabled(false);
    ViewLookup->verticalHeader()->hide();
    ViewLookup->verticalHeader()->setDefaultSectionSize(ViewLookup->fontMetrics().height() + 6);
    ViewLookup->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ViewLookup->horizontalHeader()->setSectionsClickable(false);
    LookupDS->attachView(ViewLookup);
    // After attachView: this filter sees the keys before the model's own.
    ViewLookup->installEventFilter(this);
    // Mouse presses arrive at the viewport rather than the view, so the viewport gets its own
    // filter to end the search on a click.
    m_gridArea = ViewLookup->viewport();
    m_gridArea->installEventFilter(this);
    connect(ViewLookup, &QAbstractItemView::doubleClicked, this,
            [this] { runGuarded(window(), [this] { ViewLookupDblClick(); }); });
    layout->addWidget(ViewLookup);
}

void LookupPanel::buildBottomStrip() {
    Panel5 = new QWidget(this);
    Panel5->setObjectName(u"Panel5"_s);
    Panel5->setFixedHeight(StripHeight);
    auto* row = new QHBoxLayout(Panel5);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);

    Label1 = new QLabel(u"Номер"_s, Panel5);
    Label1->setObjectName(u"Label1"_s);
    edPhone = new QLineEdit(Panel5);
    edPhone->setObjectName(u"edPhone"_s);
    edPhone->setFixedWidth(185);
    Label1->setBuddy(edPhone);

    cxButton1 = new QPushButton(u"Очистить"_s, Panel5);
    cxButton1->setObjectName(u"cxButton1"_s);
    cxButton1->setFixedSize(75, 22);
    // OK is the default button and Clear never becomes one, so Enter in the number box presses OK.
    cxButton1->setAutoDefault(false);
    cxButton2 = new QPushButton(u"OK"_s, Panel5);
    cxButton2->setObjectName(u"cxButton2"_s);
    cxButton2->setFixedSize(77, 22);
    cxButton2->setDefault(true);
    connect(cxButton1, &QPushButton::clicked, this,
            [this] { runGuarded(window(), [this] { cxButton1Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this,
            [this] { runGuarded(window(), [this] { cxButton2Click(); }); });

    row->addWidget(Label1);
    row->addWidget(edPhone);
    row->addStretch(1);
    row->addWidget(cxButton1);
    row->addWidget(cxButton2);
}

void LookupPanel::ViewLookupDblClick() {
    if (!ViewLookup)
        return;
    const QModelIndex focused = ViewLookup->currentIndex();
    edPhone->setText(
        focused.isValid()
            ? focused.siblingAtColumn(LookupDS->columnOf(u"ViewLookupPhone")).data().toString()
            : QString());
    LookupAccepted = true;
    Inspector::closeHostingPopup(this, true);
}

void LookupPanel::ViewLookupKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return;
    // The key is consumed so the view does nothing more with it.
    event->accept();
    LookupAccepted = false;
    Inspector::closeHostingPopup(this, false);
}

void LookupPanel::cxButton1Click() {
    edPhone->clear();
}

void LookupPanel::cxButton2Click() {
    LookupAccepted = true;
    Inspector::closeHostingPopup(this, true);
}

void LookupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every showing starts with an empty search.
    m_search.clear();
}

bool LookupPanel::searchFor(const QString& text) {
    const int name = LookupDS->columnOf(u"ViewLookupName");
    // Rows are scanned in grid order, and the first prefix match wins. With "Анна" above "Антон",
    // "Ан" focuses "Анна" and "Ант" focuses "Антон".
    for (int row = 0; row < LookupDS->rowCount(); ++row) {
        const QModelIndex cell = LookupDS->index(row, name);
        if (cell.data().toString().startsWith(text, Qt::CaseInsensitive)) {
            ViewLookup->setCurrentIndex(cell);
            ViewLookup->scrollTo(cell);
            return true;
        }
    }
    return false;
}

bool LookupPanel::searchKey(QKeyEvent* event) {
    // The keypad flag is ignored, so keypad digits count as plain typing.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier);
    // Backspace is always consumed, even with nothing typed. After a letter is removed the
    // shortened text is searched again, unless it is now empty.
    if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
        if (!m_search.isEmpty()) {
            m_search.chop(1);
            if (!m_search.isEmpty())
                searchFor(m_search);
        }
        return true;
    }
    const QString typed = event->text();
    const bool printable =
        !typed.isEmpty() && typed.at(0).isPrint() && (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    // Keys with Ctrl, Alt or Meta, or with no printable text, end the search and pass on to the
    // view.
    if (!printable) {
        m_search.clear();
        return false;
    }
    // A letter no name goes on with is not taken.
    if (searchFor(m_search + typed))
        m_search += typed;
    return true;
}

bool LookupPanel::eventFilter(QObject* watched, QEvent* event) {
    if (ViewLookup && watched == ViewLookup && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            runGuarded(window(), [&] { ViewLookupKeyPress(key); });
            return true;
        }
        // The returned value decides the key: consumed as search input, or left to the view and
        // its model.
        return searchKey(key);
    }
    if (m_gridArea && watched == m_gridArea && event->type() == QEvent::MouseButtonPress)
        m_search.clear();
    return QWidget::eventFilter(watched, event);
}
