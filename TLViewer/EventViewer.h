#pragma once

#include "TLViewer/StoredDataBase.h"
#include "TLViewer/ViewerGrid.h"
#include "platform/grid/GridArray.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tracelet::bwdb {
class LogsProxy;
}
namespace tracelet::grid {
class GridView;
struct CellTip;
} // namespace tracelet::grid

// What the main window shows and does, apart from its widgets: the grid's
// array and column lengths, the live or stored log it reads, the variable
// outline, sorting, tips, drag text, and the commands that read or change the
// log. Failures of the log store or of a file pass to the caller as
// exceptions (tracelet::Error, com::BusError); the state stays usable. GUI
// thread.
namespace tracelet::viewer {

class EventViewer {
public:
    // The viewer's module-wide log store client, which limited loads and the
    // import use; without one they use the window's own.
    using SharedLogs = std::function<bwdb::LogsProxy&()>;

    EventViewer(grid::GridView& grid, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                SharedLogs objLogs = {});
    ~EventViewer();

    grid::GridView& grid() { return grid_; }
    grid::GridArray& EventArray() { return array_; }
    const ColMaxLen& colMaxLen() const { return colMaxLen_; }
    const QDBusConnection& bus() const { return bus_; }

    // --- Loading ---------------------------------------------------------
    // One-time look of the grid (before the first load).
    void setUpGrid();
    // Loads the empty array from the live log (the saved limit and filter)
    // or the stored log, and binds the grid to it.
    void LoadEvents();
    // The same with the log's answer in hand: fills the empty array (the live
    // log's answer narrowed by the saved filter) and binds the grid to it.
    void showEvents(const db::Recordset& answer);
    // Reads the stored log at `path` and shows it; `beforeShowing` runs once
    // it is read, before the window changes.
    void showStoredLog(const QString& path, const std::function<void()>& beforeShowing);
    // Empties the grid and loads again. On a failed load the grid stays
    // empty and the failure passes on.
    void Clear_Grid();
    // Rows read from a stored log at a time; tests make pieces small to show
    // that where they fall never changes what the grid shows.
    void setStoredLogPieceRows(qsizetype rows) { storedLogPieceRows_ = rows; }

    // --- Live and stored log --------------------------------------------
    bool bStoredMode() const { return storedMode_; }
    const QString& getbackedupdatabase() const { return backedUpDatabase_; }
    // Shows the stored log at `path` once it proved a readable event
    // database and its events were read; otherwise throws, naming the file
    // and the reason, and nothing changes.
    void viewStoredLog(const QString& path);
    // Back to the live log.
    void viewCurrentLog();

    // --- Variable outline ------------------------------------------------
    void ExpandOutline();
    void InsertVariablesIntoXArray(qint32 EventID);
    void ContractOutline();
    // Takes the variable rows of every listed event out of the array, and
    // the event row too when `KeepEvent` is 0 (else it is left closed).
    void RemoveVariables(const QList<qint32>& EventIDs, int KeepEvent);

    // --- Grid events -----------------------------------------------------
    void mouseDown(Qt::MouseButton button, int column);
    void rowColChange();
    bool outlineClickArmed() const { return outlineClick_; }
    // Sorts by the clicked column, event rows kept with their variables.
    void headClick(int column);
    // Whether a column may move from display position `from` to `to`.
    bool colMoveAllowed(int from, int to) const;
    void fetchCellTips(grid::CellTip& tip) const;
    // The selected rows as TAB-separated lines; empty without a selection.
    QString dragText() const;

    // --- Commands --------------------------------------------------------
    // Deletes the selected rows' events from the log, then from the grid;
    // returns the status text.
    QString deleteSelected();
    // The grid as comma-separated text, written through a temporary file.
    void exportGrid(const QString& path) const;
    // A compacted copy of the event database at `path`.
    void backupDatabase(const QString& path) const;
    // Hands the event definitions of an exported-events database to the log
    // store; a file that cannot be read (db::ForeignFile) or a row too large
    // to send fails naming the file and the reason.
    void importEventNames(const QString& path);

private:
    bwdb::LogsProxy& ownLogs();
    bwdb::LogsProxy& sharedLogs();
    StoredDataBase& storedDataBase();
    // The live log's events (the stored log's are read in pieces by showStoredLog).
    db::Recordset fetchEvents();
    void emptyGrid();
    void showArray();
    db::Recordset variablesOf(qint32 eventId);
    qint32 eventIdOf(int row) const;

    grid::GridView& grid_;
    QDBusConnection bus_;
    grid::GridArray array_{col::kCount};
    ColMaxLen colMaxLen_;
    bool storedMode_ = false;
    QString backedUpDatabase_;
    qsizetype storedLogPieceRows_ = StoredDataBase::kPieceRows;
    bool outlineClick_ = false;
    SharedLogs objLogs_;
    std::unique_ptr<bwdb::LogsProxy> ownLogs_;
    std::optional<StoredDataBase> storedDataBase_;
};

} // namespace tracelet::viewer
