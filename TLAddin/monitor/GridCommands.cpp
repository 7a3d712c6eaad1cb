// The grid's context menu, its commands and the grid's mouse, column-move
// and tip handlers.

#include "BWDB/client/LogsProxy.h"
#include "BWDataLog/client/LogDataProxy.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/monitor/docAddIn.h"
#include "TLAddin/monitor/objLogs.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/GridCsvExport.h"
#include "platform/grid/GridView.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"

#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace tracelet::monitor {

namespace {

// Failure number that printOrPreview catches and reports as no printer; any other failure is
// rethrown.
constexpr qint32 kNoPrinter = 6269;

// Switches the poll back on however the command holding it ends.
class PollBackOn {
public:
    // Stops the poll timer while the guard lives and starts it again in the destructor, also when
    // the command returns early or throws.
    explicit PollBackOn(QTimer& timer) : timer_(timer) { timer_.stop(); }
    ~PollBackOn() { timer_.start(); }

private:
    QTimer& timer_;
};

} // namespace

// ---- Grid events ---------------------------------------------------------

void docAddIn::TDBGrid1_MouseDown(Qt::MouseButton Button, int column, QPoint position)
{
    // Any button other than the right one only records in bOutlineClick whether the press was on
    // the Expand column.
    handle(QStringLiteral("TDBGrid1_MouseDown"), [&](guard::Procedure& p) {
        if (Button != Qt::RightButton) {
            p(3, [&] { bOutlineClick = column == TDBGrid1->columnIndex(QStringLiteral("Expand")); });
            return;
        }
        // Menu entries are enabled against the current selection before the menu shows. Printing
        // and previewing the selection also need approxCount above zero.
        p(2, [&] {
            const bool selection = TDBGrid1->selectedCount() > 0;
            const bool hasRows = approxCount > 0;
            mnuPrintSelected->setEnabled(hasRows && selection);
            mnuExportSelected->setEnabled(selection);
            mnuPreviewSelected->setEnabled(hasRows && selection);
            for (QAction* entry : {mnuResumeSelected, mnuPauseSelected, mnuDeleteSelected, mnuDeleteAppEvents,
                                   mnuCopySelected})
                entry->setEnabled(selection);
            // The press position is in viewport coordinates, so it is mapped to the screen for the
            // popup.
            mnuClick->popup(TDBGrid1->viewport()->mapToGlobal(position));
        });
    });
}

void docAddIn::TDBGrid1_ColMove(int from, int to, bool* Cancel)
{
    handle(QStringLiteral("TDBGrid1_ColMove"), [&](guard::Procedure& p) {
        // Columns at or left of Expand stay fixed: a move starting from or landing on such a
        // position is cancelled.
        const int expandAt = TDBGrid1->column(QStringLiteral("Expand")).displayPosition();
        p(1, [&] {
            if (from <= expandAt)
                *Cancel = true;
        });
        p(2, [&] {
            if (to <= expandAt)
                *Cancel = true;
        });
    });
}

void docAddIn::TDBGrid1_FetchCellTips(grid::CellTip* tip)
{
    handle(QStringLiteral("TDBGrid1_FetchCellTips"), [&](guard::Procedure& p) {
        p(1, [&] {
            // No tip is shown for Expand and the columns left of it, nor for a cell already shown
            // in full; other tips get their text trimmed.
            if (tip->column <= TDBGrid1->columnIndex(QStringLiteral("Expand")) || tip->fullyShown)
                tip->text.clear();
            else
                tip->text = tip->text.trimmed();
        });
    });
}

// ---- Copy ------------------------------------------------------------------

void docAddIn::mnuCopySelected_Click()
{
    run(QStringLiteral("mnuCopySelected_Click"), [this](guard::Procedure& p) {
        // An empty array or an empty selection ends the command without a message.
        if (EventArray.rowCount() == 0 || TDBGrid1->selectedCount() == 0)
            return;
        p(2, [this] { QGuiApplication::clipboard()->setText(TDBGrid1->rowText(TDBGrid1->selectedRows())); });
        p(5, [this] {
            WriteSysMessage(QString::number(TDBGrid1->selectedCount()) + QStringLiteral(" events copied to clipboard"));
        });
    });
}

void docAddIn::mnuCopyAll_Click() {}

// ---- Pause and resume ----------------------------------------------------

bwdatalog::LogDataProxy& docAddIn::marshal()
{
    // The proxy is made on first use and then reused.
    if (!MarshalEvents) {
        // The counter is shared by every window, so each window gets its own session-bus
        // connection name, chosen once and kept.
        static int made = 0;
        if (marshalConnection_.isEmpty())
            marshalConnection_ = QStringLiteral("tracelet-monitor-marshal-%1").arg(++made);
        const QDBusConnection bus = connectToSessionBus(marshalConnection_);
        MarshalEvents = std::make_unique<bwdatalog::LogDataProxy>(bus);
        connect(MarshalEvents.get(), &bwdatalog::LogDataProxy::EventLogged, this, &docAddIn::MarshalEvents_EventLogged);
    }
    return *MarshalEvents;
}

void docAddIn::MarshalEvents_EventLogged(const QString&) {}

void docAddIn::pauseAll(bool pause, const QString& name)
{
    run(name, [&](guard::Procedure& p) {
        // The project name "All" pauses or resumes every project at once.
        p(1, [&] { marshal().TLPause(pause, QStringLiteral("All")); });
        p(3, [&] { WriteSysMessage(pause ? QStringLiteral("All projects paused") : QStringLiteral("All projects resumed")); });
    });
}

void docAddIn::pauseSelected(bool pause, bool fullStop)
{
    // fullStop tells the menu commands apart from the toolbar ones. It picks the name under which
    // failures are reported and adds a full stop to the message.
    const QString name = fullStop ? (pause ? QStringLiteral("mnuPauseSelected_Click") : QStringLiteral("mnuResumeSelected_Click"))
                                  : (pause ? QStringLiteral("tlbPause_Click") : QStringLiteral("tlbPlay_Click"));
    run(name, [&](guard::Procedure& p) {
        if (TDBGrid1->selectedCount() == 0) {
            p(1, [this] { WriteSysMessage(QStringLiteral("No projects selected")); });
            return;
        }
        // Only event rows (Expand at most Minus) send their project, and selected variable rows
        // are passed over. Each event row sends its own call, so two selected events of one
        // project send it twice.
        for (const int row : TDBGrid1->selectedRows()) {
            p(2, [&] {
                if (EventArray.value(row, Expand).number() <= Minus)
                    marshal().TLPause(pause, EventArray.value(row, Project).toText());
            });
        }
        QString text = pause ? QStringLiteral("Selected projects paused") : QStringLiteral("Selected projects resumed");
        if (fullStop)
            text += u'.';
        p(3, [&] { WriteSysMessage(text); });
    });
}

void docAddIn::mnuPauseAll_Click() { pauseAll(true, QStringLiteral("mnuPauseAll_Click")); }
void docAddIn::mnuResumeAll_Click() { pauseAll(false, QStringLiteral("mnuResumeAll_Click")); }
void docAddIn::mnuPauseSelected_Click() { pauseSelected(true, true); }
void docAddIn::mnuResumeSelected_Click() { pauseSelected(false, true); }

// ---- Print and preview -------------------------------------------------------

void docAddIn::printOrPreview(bool preview, bool selected)
{
    // Built from the two flags; for example, preview with selected gives mnuPreviewSelected_Click.
    const QString name = QStringLiteral("mnu%1%2_Click")
                             .arg(preview ? QStringLiteral("Preview") : QStringLiteral("Print"),
                                  selected ? QStringLiteral("Selected") : QStringLiteral("All"));
    run(name, [&](guard::Procedure& p) {
        // Read before printing, for the count in the selected case's message.
        const int n = TDBGrid1->selectedCount();
        if (selected && n == 0)
            return;
        bool noPrinter = false;
        p(2, [&] {
            const grid::Rows rows = selected ? grid::Rows::Selected : grid::Rows::All;
            try {
                if (preview)
                    TDBGrid1->previewRows(rows, this);
                else
                    TDBGrid1->printRows(rows);
            } catch (const guard::RuntimeFailure& failure) {
                // Only the no-printer failure is swallowed, and it replaces the count message; any
                // other failure goes on to the procedure's handler.
                if (failure.number() != kNoPrinter)
                    throw;
                noPrinter = true;
            }
        });
        if (noPrinter) {
            p(3, [this] { WriteSysMessage(QStringLiteral("No Printer Available")); });
            return;
        }
        const QString done = preview ? QStringLiteral("previewed") : QStringLiteral("printed");
        p(5, [&] {
            WriteSysMessage(selected ? QStringLiteral("%1 events %2").arg(n).arg(done)
                                     : QStringLiteral("All events %1").arg(done));
        });
    });
}

void docAddIn::mnuPreviewAll_Click() { printOrPreview(true, false); }
void docAddIn::mnuPreviewSelected_Click() { printOrPreview(true, true); }
void docAddIn::mnuPrintAll_Click() { printOrPreview(false, false); }
void docAddIn::mnuPrintSelected_Click() { printOrPreview(false, true); }

// ---- Export ------------------------------------------------------------------

QString docAddIn::proposedExportName() const
{
    // The active project's file with "CSV" after the last "." of its name,
    // or "CSV" in its folder when the name has none; no project, or one
    // never saved, proposes "CSV".
    if (!addin::vbeIDE || !addin::vbeIDE->hasActiveVBProject())
        return QStringLiteral("CSV");
    // An empty file name means the project was never saved.
    const QString file = addin::vbeIDE->ActiveVBProject().FileName();
    if (file.isEmpty())
        return QStringLiteral("CSV");
    const QFileInfo info(file);
    // lastIndexOf gives -1 when there is no dot, so left(dot + 1) is empty. Example: Book.xls
    // proposes Book.CSV in the same folder, and Book proposes CSV in that folder.
    const qsizetype dot = info.fileName().lastIndexOf(u'.');
    return info.dir().filePath(info.fileName().left(dot + 1) + QStringLiteral("CSV"));
}

int docAddIn::exportRows(bool selected, const QString& proposed)
{
    dialogs::FileRequest request;
    request.mode = dialogs::FileRequest::Save;
    request.title = QStringLiteral("Export to");
    request.fileName = proposed;
    request.filter = QStringLiteral("Comma Separated Values (*.CSV)"); // the pattern matches any case
    request.owner = this;
    request.confirmOverwrite = true;
    request.defaultSuffix = QStringLiteral("CSV");
    request.mustExist = false;
    const std::optional<QString> path = dialogs::service().file(request);
    if (!path || path->isEmpty())
        return -1; // cancelled: nothing is written
    // The rows are taken after the dialog closes, so they match the grid at the time of writing.
    const QList<int> rows = TDBGrid1->rowsOf(selected ? grid::Rows::Selected : grid::Rows::All);
    grid::GridCsvExport(*TDBGrid1).write(*path, rows);
    // Set only when the write did not throw.
    lastExportPath_ = *path;
    // The row count written; both menu commands ignore it.
    return int(rows.size());
}

void docAddIn::mnuExportAll_Click()
{
    run(QStringLiteral("mnuExportAll_Click"), [this](guard::Procedure& p) {
        p(4, [this] { exportRows(false, proposedExportName()); });
    });
}

void docAddIn::mnuExportSelected_Click()
{
    run(QStringLiteral("mnuExportSelected_Click"), [this](guard::Procedure& p) {
        p(4, [this] { exportRows(true, proposedExportName()); });
    });
}

// ---- Delete ------------------------------------------------------------------

void docAddIn::mnuDeleteSelected_Click()
{
    run(QStringLiteral("mnuDeleteSelected_Click"), [this](guard::Procedure& p) {
        // The poll stays off for the whole delete and restarts on every way out of the command.
        const PollBackOn poll(tmrCheckDB);
        const int n = TDBGrid1->selectedCount();
        if (n == 0) {
            p(2, [this] { WriteSysMessage(QStringLiteral("No events removed")); });
            return;
        }
        QList<qint64> ids;
        QList<qint32> numbers;
        // The event numbers come from each selected row's ID column, and the store call takes them
        // as qint32 values.
        p(3, [&] {
            for (const int row : TDBGrid1->selectedRows()) {
                ids.append(qint64(EventArray.value(row, ID).number()));
                numbers.append(qint32(ids.last()));
            }
        });
        // The store first: rows of events that could not be deleted stay.
        bool deleted = false;
        p(5, [&] {
            // An answer still coming may hold the events deleted now.
            dropLoad();
            // If delevent throws, deleted stays false and the rows stay in the array.
            objLogs().delevent(numbers);
            deleted = true;
        });
        // The array and grid change only after the store has deleted the events.
        if (!deleted)
            return;
        p(4, [&] { RemoveVariables(ids, 0); });
        p(6, [this] { TDBGrid1->rebind(); });
        // The count is of selected rows, variable rows included.
        p(7, [&] { WriteSysMessage(QString::number(n) + QStringLiteral(" events removed")); });
    });
}

void docAddIn::mnuDeleteAppEvents_Click() {}

} // namespace tracelet::monitor
