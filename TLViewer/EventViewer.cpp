/*
 * Holds the grid's array and column lengths and switches between the live log, reached through
 * LogsProxy clients on the bus, and a stored log file. LoadEvents fetches live events or reads the
 * stored file, fills the array and ends in showArray, which sizes the columns and binds the grid.
 * The variable outline puts an event's variables in and under its row and records the state in the
 * Expand column, with ID and VariableNumber on every row. RemoveVariables, headClick and
 * rowColChange rely on those marks to keep an event's rows together. Commands delete, export, back
 * up and import through the log store or files.
 */
#include "TLViewer/EventViewer.h"

#include "BWDB/client/LogsProxy.h"
#include "TLViewer/EventLoad.h"
#include "TLViewer/ViewerSettings.h"
#include "platform/base/Error.h"
#include "platform/db/ForeignFile.h"
#include "platform/grid/GridCsvExport.h"
#include "platform/grid/GridView.h"
#include "platform/grid/RowText.h"

#include <QHash>
#include <QHeaderView>

#include <algorithm>

namespace tracelet::viewer {

namespace {

// importEventNames reads these four columns of ExportedEvents and passes them to the log store.
const QString kExportedEvents =
    QStringLiteral("select Application, Project, EventName, Description from ExportedEvents");

// The tip text colour.
const QColor kTipColour(0, 0, 255);

// Cells in drag text: stored values, dates as the CSV writes them.
QString dragCellText(const grid::CellValue& value)
{
    // A date is written in a fixed form; every other value uses its text.
    const QString text = value.kind() == grid::CellValue::Kind::Date
                             ? value.dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : value.toText();
    // A cell holding a TAB or a line break is quoted so that it does not split the cell or the
    // line of the drag text.
    const bool splits = text.contains(u'\t') || text.contains(u'\r') || text.contains(u'\n');
    return splits ? grid::quoted(text) : text;
}

bool isVariableRow(const grid::GridArray& array, int row)
{
    // A row counts as a variable row when its Expand mark is numbered above Minus, and
    // RemoveVariables stops its scan at the first row that does not.
    return array.value(row, col::Expand).number() > double(Minus);
}

} // namespace

EventViewer::EventViewer(grid::GridView& grid, const QDBusConnection& bus, SharedLogs objLogs)
    : grid_(grid), bus_(bus), objLogs_(std::move(objLogs))
{
}

EventViewer::~EventViewer() = default;

bwdb::LogsProxy& EventViewer::ownLogs()
{
    // The window's own client is made on bus_ the first time it is needed.
    if (!ownLogs_)
        ownLogs_ = std::make_unique<bwdb::LogsProxy>(bus_);
    return *ownLogs_;
}

// The shared client is used when one was given; otherwise the window's own client is used.
bwdb::LogsProxy& EventViewer::sharedLogs() { return objLogs_ ? objLogs_() : ownLogs(); }

StoredDataBase& EventViewer::storedDataBase()
{
    // The lambda reads backedUpDatabase_ each time it is called, so a path set later is seen.
    if (!storedDataBase_)
        storedDataBase_.emplace([this] { return backedUpDatabase_; });
    return *storedDataBase_;
}

void EventViewer::setUpGrid()
{
    SetupGrid(grid_);
    grid_.verticalHeader()->hide();
}

db::Recordset EventViewer::fetchEvents()
{
    const qint32 maxEvents = readMaxEvents();
    // A limit of 1 or more asks the shared client for that many events; any other value asks the
    // own client with no limit.
    return maxEvents >= 1 ? sharedLogs().ChooseEvents(std::nullopt, maxEvents) : ownLogs().ChooseEvents();
}

void EventViewer::LoadEvents()
{
    // In stored mode the file is read again, with nothing to run before the grid changes.
    if (storedMode_)
        showStoredLog(backedUpDatabase_, [] {});
    else
        showEvents(fetchEvents());
}

void EventViewer::showEvents(const db::Recordset& answer)
{
    // Only live answers are narrowed by the saved filter; stored logs are shown whole.
    const db::Recordset events = storedMode_ ? answer : ApplyFilter(answer, savedFilterTerms());
    // With no events left, the array and binding stay as they were; Clear_Grid empties them before
    // it loads.
    if (events.isEmpty())
        return;
    // fillEventArray appends rows, so callers empty the array first.
    fillEventArray(array_, events, colMaxLen_, grid_);
    showArray();
}

void EventViewer::showArray()
{
    // Columns are sized from the lengths before the grid is bound to the array.
    Autosize(grid_, colMaxLen_, QString());
    grid_.bind(&array_);
    grid_.rebind();
    if (readColumnDividers())
        setColumnDividers(grid_);
}

void EventViewer::showStoredLog(const QString& path, const std::function<void()>& beforeShowing)
{
    // Filled while it is read, into an array of its own: a read that fails
    // leaves the window as it was.
    grid::GridArray array(col::kCount);
    // The read starts from the current lengths, so widths never shrink below the ones already
    // shown, and a throwing read leaves colMaxLen_ untouched.
    ColMaxLen lengths = colMaxLen_;
    EventArrayFill fill(array, lengths);
    // A read that throws here leaves the array, grid and mode unchanged, because nothing of the
    // window has been touched yet.
    StoredDataBase([&] { return path; })
        .ChooseEventsInPieces([&](const db::Recordset& piece) { fill.add(piece); }, storedLogPieceRows_);
    fill.finish();
    // Runs only after the whole file has been read, before the grid is emptied.
    beforeShowing();
    emptyGrid();
    // An empty stored log leaves the grid empty, even though beforeShowing has already run.
    if (array.rowCount() == 0)
        return;
    array_ = std::move(array);
    colMaxLen_ = lengths;
    fill.addCategoryItems(grid_);
    showArray();
}

void EventViewer::Clear_Grid()
{
    emptyGrid();
    LoadEvents();
    MoveGridColumns(grid_);
    grid_.refresh();
}

void EventViewer::emptyGrid()
{
    // The grid is rebound only when it is bound to an array.
    if (array_.rowCount() > 0)
        array_.clear();
    if (grid_.array())
        grid_.rebind();
}

void EventViewer::viewStoredLog(const QString& path)
{
    // Throws for an unreadable file before anything is read or changed.
    StoredDataBase::checkReadable(path);
    showStoredLog(path, [&] {
        // The mode and path change only once the read has succeeded.
        backedUpDatabase_ = path;
        storedMode_ = true;
    });
    MoveGridColumns(grid_);
    grid_.refresh();
}

void EventViewer::viewCurrentLog()
{
    storedMode_ = false;
    Clear_Grid();
}

// --- Variable outline -------------------------------------------------------

qint32 EventViewer::eventIdOf(int row) const { return qint32(array_.value(row, col::ID).number()); }

db::Recordset EventViewer::variablesOf(qint32 eventId)
{
    // Variables come from the stored file in stored mode and from the own client otherwise.
    return storedMode_ ? storedDataBase().GetVariablesForEventID(eventId) : ownLogs().GetVariablesForEventID(eventId);
}

void EventViewer::ExpandOutline()
{
    const int row = grid_.bookmark();
    if (row >= 0)
        InsertVariablesIntoXArray(eventIdOf(row));
}

// The first variable goes onto the event row itself. For example, with 3 variables the event row
// gets number 0, two inserted rows get 1 (Vertical) and 2 (Horizontal), and the event row is
// marked Minus. One variable or none leaves no inserted rows and marks the event row Blank.
void EventViewer::InsertVariablesIntoXArray(qint32 EventID)
{
    const db::Recordset variables = variablesOf(EventID);
    const int eventRow = array_.find(col::ID, grid::CellValue(qint64(EventID)));
    // If no row has this ID, the fetched variables are dropped and nothing changes.
    if (eventRow < 0)
        return;
    const int count = int(variables.recordCount());
    const auto write = [&](int row, int k) {
        const QVariant name = variables.value(k, 0);
        const QVariant value = variables.value(k, 1);
        array_.setValue(row, col::Variable, name);
        colMaxLen_.raise(col::Variable, name.toString());
        array_.setValue(row, col::Value, value);
        colMaxLen_.raise(col::Value, value.toString());
        array_.setValue(row, col::ID, grid::CellValue(qint64(EventID)));
        array_.setValue(row, col::VariableNumber, grid::CellValue(k));
    };
    if (count >= 1)
        write(eventRow, 0);
    if (count >= 2) {
        array_.insertRows(eventRow + 1, count - 1);
        for (int k = 1; k < count; ++k) {
            write(eventRow + k, k);
            array_.setValue(eventRow + k, col::Expand, grid::CellValue(k == count - 1 ? Horizontal : Vertical));
        }
    }
    Autosize(grid_, colMaxLen_, QStringLiteral("Variables"));
    // The event row's mark is set last, after its own variable values.
    array_.setValue(eventRow, col::Expand, grid::CellValue(count >= 2 ? Minus : Blank));
}

void EventViewer::ContractOutline()
{
    const int row = grid_.bookmark();
    if (row >= 0)
        RemoveVariables({eventIdOf(row)}, 1);
}

void EventViewer::RemoveVariables(const QList<qint32>& EventIDs, int KeepEvent)
{
    // Each event's first row, found in one pass rather than one search per number.
    QHash<qint32, int> eventRows;
    // Scanning from the bottom lets each ID's lowest-numbered row overwrite the others, which
    // gives the event row.
    for (int row = array_.rowCount() - 1; row >= 0; --row)
        eventRows.insert(eventIdOf(row), row);

    std::vector<std::pair<int, int>> removals; // first row, count
    for (qint32 id : EventIDs) {
        const auto found = eventRows.find(id);
        if (found == eventRows.end())
            continue;
        const int eventRow = found.value();
        // Removing the entry makes a second listing of the same ID find nothing and be skipped.
        eventRows.erase(found); // a number listed twice finds its rows gone
        int end = eventRow + 1;
        while (end < array_.rowCount() && isVariableRow(array_, end))
            ++end;
        // With KeepEvent 0 the event row goes with its variables; otherwise only the rows below it
        // go, and the event row is marked closed again.
        if (KeepEvent == 0) {
            removals.emplace_back(eventRow, end - eventRow);
        } else {
            removals.emplace_back(eventRow + 1, end - eventRow - 1);
            array_.setValue(eventRow, col::Expand, grid::CellValue(Plus));
        }
    }
    // Ranges are removed from the bottom up, so removing one does not shift the rows of the ranges
    // still to be removed.
    std::sort(removals.begin(), removals.end(), [](auto a, auto b) { return a.first > b.first; });
    for (const auto& [first, count] : removals) {
        // A kept event with no rows below it gives an empty range, which is skipped.
        if (count > 0)
            array_.removeRows(first, count);
    }
}

// --- Grid events ------------------------------------------------------------

void EventViewer::mouseDown(Qt::MouseButton button, int column)
{
    // A right click leaves the armed state as it was.
    if (button == Qt::RightButton)
        return;
    // Arms the outline toggle for the next rowColChange when the click was in the Expand column.
    outlineClick_ = column == col::Expand;
}

void EventViewer::rowColChange()
{
    const int row = grid_.bookmark();
    if (row < 0)
        return;
    if (outlineClick_) {
        const qint64 state = qint64(array_.value(row, col::Expand).number());
        // Disarming before acting makes one click toggle the outline once.
        outlineClick_ = false;
        // Only Plus and Minus toggle the outline; Blank and the variable-row marks do nothing.
        if (state == Plus) {
            ExpandOutline();
            grid_.rebind();
        } else if (state == Minus) {
            ContractOutline();
            grid_.rebind();
        }
    }
    // The same row is made current again after the rebind.
    grid_.setBookmark(row);
}

void EventViewer::headClick(int column)
{
    // These columns, and Expand and every column before it, cannot be sorted.
    if (column == col::User || column == col::Value || column == col::Variable || column <= col::Expand)
        return;
    try {
        const int last = array_.rowCount() - 1;
        if (last < 1)
            return;
        // The sort order toggles: when the first row's value is greater than the last's, the sort
        // is ascending, otherwise descending.
        const bool greater = grid::compare(array_.value(0, column), array_.value(last, column)) > 0;
        const auto order = greater ? grid::SortKey::Ascending : grid::SortKey::Descending;
        // The keys apply in order: ID first, then VariableNumber ascending so that an event row
        // (number 0) stays above its variables, then the clicked column.
        array_.sort(0, last,
                    {{col::ID, order, grid::Comparison::Number},
                     {col::VariableNumber, grid::SortKey::Ascending, grid::Comparison::Number},
                     {column, order, grid::Comparison::AsStored}});
        grid_.refresh();
    } catch (...) {
        // A failed sort leaves the rows as they were, without a word.
    }
}

bool EventViewer::colMoveAllowed(int from, int to) const
{
    // No column may move to or from a display position at or before the Expand column.
    const int expander = grid_.column(col::Expand).displayPosition();
    return from > expander && to > expander;
}

void EventViewer::fetchCellTips(grid::CellTip& tip) const
{
    static constexpr int pictureColumns[] = {col::Icon, col::Flag, col::Severity, col::Expand};
    const bool picture = std::find(std::begin(pictureColumns), std::end(pictureColumns), tip.column)
                         != std::end(pictureColumns);
    // Cells that are fully shown and picture cells get no tip.
    if (tip.fullyShown || picture)
        tip.text.clear();
    tip.colour = kTipColour;
}

QString EventViewer::dragText() const
{
    QStringList lines;
    for (int row : grid_.rowsOf(grid::Rows::Selected)) {
        QStringList cells;
        // Every array column is included, whether or not it is visible.
        for (int column = 0; column < col::kCount; ++column)
            cells << dragCellText(array_.value(row, column));
        lines << cells.join(u'\t');
    }
    return lines.join(QStringLiteral("\r\n"));
}

// --- Commands ---------------------------------------------------------------

QString EventViewer::deleteSelected()
{
    const QList<int> selected = grid_.selectedRows();
    // Without a selection the log is not touched.
    if (selected.isEmpty())
        return QStringLiteral("No records removed");
    QList<qint32> ids;
    ids.reserve(selected.size());
    for (int row : selected)
        ids << eventIdOf(row);
    ownLogs().delevent(ids); // the log first: on failure every row stays
    // The selected events' rows and their variables leave the array.
    RemoveVariables(ids, 0);
    grid_.rebind();
    // The count is the number of selected rows, not the number of events found in the array.
    return QStringLiteral("%1 records removed").arg(selected.size());
}

void EventViewer::exportGrid(const QString& path) const
{
    grid::GridCsvExport(grid_).write(path, grid_.rowsOf(grid::Rows::All));
}

void EventViewer::backupDatabase(const QString& path) const
{
    // The backup uses a new client on bus_ rather than either stored one.
    bwdb::LogsProxy logs(bus_);
    logs.BackUpDBAs(path);
}

void EventViewer::importEventNames(const QString& path)
{
    const auto failure = [&](const Error& error) {
        // The wrapped error keeps the original kind and adds the file name and the reason.
        return Error(error.kind(), QStringLiteral("Event names cannot be imported from \"%1\": %2").arg(path, error.message()));
    };
    db::Recordset definitions;
    try {
        const db::ForeignFile file(path);
        file.requireTables({QStringLiteral("ExportedEvents")});
        definitions = file.select(kExportedEvents);
    } catch (const Error& error) {
        throw failure(error);
    }
    try {
        sharedLogs().importevents(definitions);
    } catch (const com::BusError&) {
        throw; // the log store's own word
    } catch (const Error& error) {
        throw failure(error); // a row too large to send
    }
}

} // namespace tracelet::viewer
