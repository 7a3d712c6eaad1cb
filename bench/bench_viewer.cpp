// How fast the viewer loads, filters, sorts, expands, removes and exports on
// a large live log, how it reads a stored log of 1,000,000 events, and one
// of 250,005 events in 120,000 categories beside one in 50.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
// Run with QT_QPA_PLATFORM=offscreen where there is no display:
//
//     build/bench/bench_viewer [stored-log.db]
//
// The stored log (1,000,000 events) is generated on the first run at the
// path given, "bench-viewer-1M.db" by default, and reused afterwards.
#include "BWDB/EventDatabase.h"
#include "BWDB/client/LogsProxy.h"
#include "TLViewer/EventLoad.h"
#include "TLViewer/EventViewer.h"
#include "TLViewer/StoredDataBase.h"
#include "TLViewer/ViewerGrid.h"
#include "TLViewer/ViewerSettings.h"
#include "bench/BenchFigures.h"
#include "platform/grid/GridView.h"
#include "platform/registry/SettingsStore.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/TLViewer/CategoryLog.h"
#include "tests/fixtures/TestBus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

using namespace tracelet::bench;

using namespace tracelet;
using namespace tracelet::viewer;

namespace {

// The live log's shape: 100,000 events over 20 applications and 200 event types, with 5 variables
// each. The filter's MaxEvents is set from this event count, so the viewer shows every event.
const testing::BulkShape kLive{.events = 100000, .applications = 20, .eventTypes = 200, .variables = 5};
// The stored log's shape has ten times the live log's events, applications and event types. Its
// event count is printed when the file is generated.
const testing::BulkShape kStored{.events = 1000000, .applications = 200, .eventTypes = 2000, .variables = 5};

void setting(const QString& section, const QString& key, const QString& value)
{
    // Saved under the viewer's application name, among the settings the viewers built afterwards
    // are made with.
    settings::save(kViewerApp, section, key, value);
}

// Loads and paints what is in sight.
void loadAndPaint(grid::GridView& grid, EventViewer& viewer)
{
    viewer.Clear_Grid();
    grid.repaint();
}

void makeStoredLog(const QString& path)
{
    // Whatever file is already at the path is reused and measured as it is; its contents are not
    // checked against kStored.
    if (QFileInfo::exists(path))
        return;
    std::printf("generating %d events into %s ...\n", kStored.events, qPrintable(path));
    std::fflush(stdout);
    // The file is created and filled here, before any figure is taken, so the generation time is
    // not part of any figure.
    const bwdb::EventDatabase database(path);
    database.ensureCreated();
    testing::fillBulkEvents(*database.open(), kStored);
}

void liveFigures(const testing::TestBus& bus, grid::GridView& grid)
{
    {
        // The bulk events go into the file under the bus's data directory. The database object
        // goes out of scope at the end of this block, before the viewer is set up.
        const bwdb::EventDatabase database(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
        database.ensureCreated();
        testing::fillBulkEvents(*database.open(), kLive);
    }
    setting(section::Filter, filter::MaxEvents, QString::number(kLive.events));
    EventViewer viewer(grid, bus.connection());
    viewer.setUpGrid();
    bwdb::LogsProxy logs(bus.connection());
    // A first request of only 10 events, so the first timed load does not include starting the log
    // store.
    logs.ChooseEvents(std::nullopt, 10); // the log store started and warm

    line("live_load_100000_painted", ms([&] { loadAndPaint(grid, viewer); }), "ms", "<= 2000 ms");
    // The viewer's own part: from the log store's answer in hand to the grid painted.
    const db::Recordset answer = logs.ChooseEvents(std::nullopt, kLive.events);
    // This is timed from an answer already fetched. Clearing the array and rebinding first leaves
    // only the viewer's showing and the painting inside the figure.
    line("live_load_100000_in_viewer", ms([&] {
             viewer.EventArray().clear();
             grid.rebind();
             viewer.showEvents(answer);
             grid.repaint();
         }),
         "ms", "<= 500 ms");
    // A short row count is printed, but the run goes on, so later figures may cover fewer rows.
    if (viewer.EventArray().rowCount() != kLive.events)
        std::printf("the viewer shows %d rows, not %d\n", viewer.EventArray().rowCount(), kLive.events);

    // The next load is timed with the Severity filter on and set to moderate. The filter is then
    // switched off and the log reloaded, so later figures see all rows.
    setting(section::Filter, filter::Severity, kFilterOn);
    setting(section::FilterValues, filter::Severity, QStringLiteral("moderate"));
    line("filter_apply_100000", ms([&] { loadAndPaint(grid, viewer); }), "ms", "<= 2000 ms");
    setting(section::Filter, filter::Severity, kFilterOff);
    loadAndPaint(grid, viewer);

    // A click on the Name header is timed; the click on Time afterwards restores the order that
    // the bookmark and the ID sampling below rely on.
    line("header_sort_100000", ms([&] { viewer.headClick(col::Name); grid.repaint(); }), "ms", "<= 300 ms");
    viewer.headClick(col::Time); // back to ascending numbers

    // The bookmark on the last row picks the event that ExpandOutline opens; last is -1 when the
    // array is empty.
    const int last = viewer.EventArray().rowCount() - 1;
    grid.setBookmark(last);
    line("expand_last_event", ms([&] { viewer.ExpandOutline(); grid.rebind(); }), "ms", "<= 50 ms");

    QTemporaryDir exportDir;
    const QString exportPath = exportDir.filePath(QStringLiteral("events.csv"));
    line("csv_export_100000", ms([&] { viewer.exportGrid(exportPath); }), "ms", "<= 1000 ms");

    // Every tenth row's ID, 10,000 of the 100,000, is passed in a single RemoveVariables call.
    QList<qint32> ids;
    for (int row = 0; row < viewer.EventArray().rowCount(); row += 10)
        ids << qint32(viewer.EventArray().value(row, col::ID).number());
    line("remove_10000_of_100000",
         ms([&] { viewer.RemoveVariables(ids, 0); grid.rebind(); }), "ms", "<= 500 ms in the viewer");
    // The grid is unbound before this viewer is destroyed, because the same grid serves the next
    // viewer.
    grid.bind(nullptr);
}

void storedFigures(const QString& path, grid::GridView& grid, const testing::TestBus& bus)
{
    makeStoredLog(path);
    EventViewer viewer(grid, bus.connection());
    viewer.setUpGrid();
    db::Recordset events;
    // Reading and filling are timed apart, each alone; StoredDataBase gets the path through a
    // callback.
    line("stored_1000000_read", ms([&] { events = StoredDataBase([&] { return path; }).ChooseEvents(); }), "ms",
         "none; the file's rows read whole, alone");
    grid::GridArray array;
    ColMaxLen lengths;
    line("stored_1000000_fill", ms([&] { fillEventArray(array, events, lengths, grid); }), "ms",
         "none; those rows into the grid's array, alone (the window fills each piece while the next is read)");
    // The read rows and the filled array are released before the peak is reset. The VmHWM figure
    // read after the full showing then reflects viewStoredLog, not these copies.
    events = db::Recordset();
    array.clear();
    resetPeak();
    line("stored_1000000_shown", ms([&] { viewer.viewStoredLog(path); grid.repaint(); }), "ms", "<= 2000 ms");
    line("stored_1000000_peak", ownMiB("VmHWM"), "MiB", "<= 800 MiB");
    // Moving the scroll bar to its maximum and repainting times painting the last rows of the
    // million.
    line("stored_scroll_to_end", ms([&] {
             grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
             grid.repaint();
         }), "ms", "immediate");
    grid.setBookmark(viewer.EventArray().rowCount() - 1);
    line("stored_expand_last_event", ms([&] { viewer.ExpandOutline(); grid.rebind(); }), "ms", "immediate");
    grid.bind(nullptr);
}

// A stored log shown in a window set up afresh, the median of three runs:
// many categories cost about what the rows cost, not their square.
void categoryFigures(grid::GridView& grid, const testing::TestBus& bus)
{
    // Each of the two logs holds 250,005 events, one in 50 categories and one in 120,000.
    constexpr int kEvents = 250005;
    QTemporaryDir dir;
    for (const auto& [categories, name, target] :
         {std::tuple{50, "stored_250005_50_categories_shown", "<= 1000 ms"},
          std::tuple{120000, "stored_250005_120000_categories_shown", "<= 2000 ms, linear in the rows"}}) {
        const QString path = dir.filePath(QStringLiteral("categories-%1.db").arg(categories));
        testing::fillCategoryLog(path, kEvents, categories);
        QList<double> runs;
        // Each of the three runs builds a fresh viewer on the same file. After sorting, runs[1] is
        // the median.
        for (int run = 0; run < 3; ++run) {
            EventViewer viewer(grid, bus.connection());
            viewer.setUpGrid();
            runs << ms([&] { viewer.viewStoredLog(path); grid.repaint(); });
            if (viewer.EventArray().rowCount() != kEvents)
                std::printf("the viewer shows %d rows, not %d\n", viewer.EventArray().rowCount(), kEvents);
            grid.bind(nullptr);
        }
        std::sort(runs.begin(), runs.end());
        line(name, runs[1], "ms", target);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The stored log's path is the first argument, or bench-viewer-1M.db relative to the working
    // directory. It is made absolute before use.
    const QString stored = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench-viewer-1M.db");
    // One 1200 by 800 grid is shown and shared by every viewer, so all figures paint the same
    // area.
    grid::GridView grid;
    grid.resize(1200, 800);
    grid.show();
    {
        // One test bus serves all three parts, and every column is set to shown before the first
        // viewer is built.
        testing::TestBus bus;
        for (const QString& key : column::kKeys)
            setting(section::Column, key, kShow);
        liveFigures(bus, grid);
        storedFigures(QFileInfo(stored).absoluteFilePath(), grid, bus);
        categoryFigures(grid, bus);
    }
    return 0;
}
