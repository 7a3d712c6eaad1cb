/*
 * Lists every add-in the manager knows, one table row per prog id, with its friendly name, a
 * "Loaded" check and a "Load on Startup" check, and shows the chosen row's description below. Each
 * row's prog id is stored on its name item, so later reads map a row back to the manager without
 * relying on row order. Ticking boxes changes nothing by itself: only accept applies the table to
 * the manager, and Cancel leaves every add-in as it was.
 */
#include "platform/ide/host/AddInManagerDialog.h"

#include "platform/ide/AddIn.h"
#include "platform/ide/host/AddInManager.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

// Column indices used both to fill the table and to read it back in accept; their order must match
// the header labels set in the constructor.
enum Column { NameColumn, LoadedColumn, StartupColumn };
constexpr int ProgIdRole = Qt::UserRole;

// Builds a check cell that is enabled and user-checkable but, unlike the name cell, not
// selectable; the caller sets it into the table, which takes ownership.
QTableWidgetItem* checkItem(bool checked)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

AddInManagerDialog::AddInManagerDialog(Vbe& vbe, AddInManager& addins, QWidget* parent)
    : QDialog(parent), vbe_(vbe), addins_(addins), table_(new QTableWidget(this)), description_(new QPlainTextEdit(this))
{
    setWindowTitle(u"Add-In Manager"_s);
    const QStringList ids = addins_.progIds();
    table_->setColumnCount(3);
    // Rows are sized before the loop so that each setItem call lands in an existing row.
    table_->setRowCount(int(ids.size()));
    table_->setHorizontalHeaderLabels({u"Available Add-Ins"_s, u"Loaded"_s, u"Load on Startup"_s});
    table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int row = 0; row < ids.size(); ++row) {
        auto* name = new QTableWidgetItem(addins_.friendlyName(ids[row]));
        name->setData(ProgIdRole, ids[row]);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The manager's error text for the add-in becomes the name's tooltip, so a failed load can
        // be read by hovering.
        name->setToolTip(addins_.error(ids[row]));
        table_->setItem(row, NameColumn, name);
        // Any state other than Connected shows as unchecked.
        table_->setItem(row, LoadedColumn, checkItem(addins_.state(ids[row]) == AddInManager::State::Connected));
        table_->setItem(row, StartupColumn, checkItem(addins_.loadAtStartup(ids[row])));
    }
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    description_->setObjectName(u"description"_s);
    description_->setReadOnly(true);
    description_->setMaximumHeight(fontMetrics().lineSpacing() * 4);
    // Only the new row is taken from the signal; when it has no name item, for example row -1, the
    // description is emptied.
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
        const QTableWidgetItem* name = table_->item(row, NameColumn);
        description_->setPlainText(name ? addins_.description(name->data(ProgIdRole).toString()) : QString());
    });
    // Making the first row current fires the connection above, so the description is filled when
    // the dialog opens; this only works because the connection is made first.
    if (!ids.isEmpty())
        table_->setCurrentCell(0, NameColumn);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddInManagerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddInManagerDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(new QLabel(u"Description"_s, this));
    layout->addWidget(description_);
    layout->addWidget(buttons);
    resize(520, 300);
}

// Applies every row in table order, then closes the dialog.
void AddInManagerDialog::accept()
{
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QString progId = table_->item(row, NameColumn)->data(ProgIdRole).toString();
        // The startup choice is written for every row, whether or not it changed.
        addins_.setLoadAtStartup(progId, table_->item(row, StartupColumn)->checkState() == Qt::Checked);
        const bool load = table_->item(row, LoadedColumn)->checkState() == Qt::Checked;
        const bool loaded = addins_.state(progId) == AddInManager::State::Connected;
        // Connect or disconnect is called only when the checkbox differs from the manager's
        // present state, so untouched rows cause no calls.
        if (load && !loaded)
            addins_.connect(progId, ConnectAfterStartup);
        else if (!load && loaded)
            addins_.disconnect(progId, DisconnectUserClosed);
    }
    QDialog::accept();
}

} // namespace tracelet::ide
