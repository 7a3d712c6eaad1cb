// Speed and memory of the grid engine: filling, binding, sorting, searching,
// inserting, text out, printing and scrolling, as the event windows use them.
#include "bench/EventRows.h"
#include "platform/grid/GridArray.h"
#include "platform/grid/GridCsvExport.h"
#include "platform/grid/GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <numeric>

using namespace tracelet::grid;

namespace {

// Flushes after every figure so that a reader on a pipe sees each line as soon as it is measured
// rather than when the program ends.
void report(const char* name, double value, const char* unit, const char* target)
{
    std::printf("%s: %.2f %s (target: %s)\n", name, value, unit, target);
    std::fflush(stdout);
}

// Times `work` with QElapsedTimer's nanosecond count and divides by 1e6, so 1,500,000 ns is
// reported as 1.50 ms.
double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Fills `array` as a load does: one resize, then every event field by position.
void fill(GridArray& array, const QList<QVariantList>& rows)
{
    // One resize to rows × 18 columns. Columns 0 and 1 (Variable Number and Expand in `captions`)
    // get 0 and 1 on every row. Event fields go from column 2 on, so a row of 16 fields fills
    // columns 2 to 17.
    array.resize(int(rows.size()), 18);
    for (int row = 0; row < rows.size(); ++row) {
        array.setValue(row, 0, CellValue(0));
        array.setValue(row, 1, CellValue(1));
        const QVariantList& fields = rows[row];
        for (int field = 0; field < fields.size(); ++field)
            array.setValue(row, field + 2, fields[field]);
    }
}

// One caption per array column, in the same order: column 2 is ID, 0 is Variable Number and 5 is
// Time, which is what the sort keys below refer to.
const QStringList captions{"Variable Number", "Expand", "ID", "Flag", "Severity", "Time", "Application", "Icon",
                            "Category", "Name", "Project", "Function", "Description", "User", "Computer",
                            "Notified", "Variable", "Value"};

// The event grid as the windows set it up: bookkeeping columns hidden,
// flags and times formatted.
void setUp(GridView& grid)
{
    // The columns must exist before any `column()` lookup by caption below.
    grid.setColumns(captions);
    for (const char* hidden : {"Variable Number", "ID", "Icon"})
        grid.column(QString::fromLatin1(hidden)).setVisible(false);
    grid.column(QStringLiteral("Flag")).setNumberFormat(QStringLiteral("True/False"));
    grid.column(QStringLiteral("Time")).setNumberFormat(QStringLiteral("General Date"));
    // Every column gets the same width, including the hidden ones.
    for (int column = 0; column < grid.columnCount(); ++column)
        grid.column(column).setWidth(90);
}

// Row text and CSV export take an explicit list of rows. For a count of 3 this gives {0, 1, 2}.
QList<int> allRows(int count)
{
    QList<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// Average time of one scroll step (one row) in multiple-line mode, painting
// included, at several places of the grid.
double scrollStep(GridView& grid)
{
    // Three starting places (top, middle, 100 steps before the end) with 10 timed steps each, so
    // `steps` ends at 30. Each start is repainted before timing, so the jump's own paint is not
    // counted in the first step.
    QScrollBar& bar = *grid.verticalScrollBar();
    double total = 0;
    int steps = 0;
    for (int start : {0, bar.maximum() / 2, bar.maximum() - 100}) {
        bar.setValue(start);
        grid.viewport()->repaint();
        for (int i = 0; i < 10; ++i, ++steps) {
            total += millisecondsOf([&] {
                bar.setValue(bar.value() + bar.singleStep());
                grid.viewport()->repaint();
            });
        }
    }
    // The mean over all 30 steps, in milliseconds.
    return total / steps;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The rows are built before timing, so the fill figure covers only writing them into the
    // array.
    const QList<QVariantList> rows100k = makeEventRows(100000);
    GridArray array(18);
    report("fill 100,000 event rows", millisecondsOf([&] { fill(array, rows100k); }), "ms", "at most 150 ms");

    {
        // Kept in its own block so the million-row array and its grid are destroyed before the
        // 100,000-row measurements.
        const QList<QVariantList> rows1m = makeEventRows(1000000);
        GridArray big(18);
        fill(big, rows1m);
        // Dividing by 1e6 gives bytes per row because there are exactly 1,000,000 rows:
        // 180,000,000 bytes reads as 180. The next line divides by 1024² instead.
        report("memory per row, 1,000,000 rows", double(big.memoryUsage()) / 1e6, "bytes", "at most 200 bytes");
        report("memory of 1,000,000 rows", double(big.memoryUsage()) / (1024.0 * 1024.0), "MB", "under 250 MB");
        report("find the first row by event number in 1,000,000 rows",
               millisecondsOf([&] { big.find(2, CellValue(qint64(999999))); }), "ms", "at most 10 ms");
        // Sorts by ID as a number, newest first, then Variable Number ascending, then Time
        // descending compared as stored.
        const QList<SortKey> keys{{2, SortKey::Descending, Comparison::Number},
                                  {0, SortKey::Ascending, Comparison::Number},
                                  {5, SortKey::Descending, Comparison::AsStored}};
        // Sorts the whole range, from row 0 to the last row inclusive.
        report("sort 1,000,000 rows by three keys", millisecondsOf([&] { big.sort(0, big.rowCount() - 1, keys); }), "ms",
               "at most 2000 ms");
        GridView grid;
        setUp(grid);
        // Bind and rebind are timed separately on a grid whose columns were already set up.
        report("bind 1,000,000 rows", millisecondsOf([&] { grid.bind(&big); }), "ms", "at most 20 ms");
        report("rebind 1,000,000 rows", millisecondsOf([&] { grid.rebind(); }), "ms", "at most 20 ms");
    }

    const QList<SortKey> keys{{2, SortKey::Descending, Comparison::Number},
                              {0, SortKey::Ascending, Comparison::Number},
                              {5, SortKey::Descending, Comparison::AsStored}};
    report("sort 100,000 rows by three keys", millisecondsOf([&] { array.sort(0, array.rowCount() - 1, keys); }), "ms",
           "at most 150 ms");
    // Runs after the sort and adds 50 rows at row 50,000, so from here on the array holds 100,050
    // rows.
    report("insert 50 rows inside 100,000", millisecondsOf([&] { array.insertRows(50000, 50); }), "ms", "at most 5 ms");

    GridView grid;
    setUp(grid);
    grid.bind(&array);
    // Taken after the insert, so the row text and export cover all 100,050 rows.
    const QList<int> rows = allRows(array.rowCount());
    report("row text of 100,000 rows", millisecondsOf([&] { grid.rowText(rows); }), "ms", "at most 500 ms");
    // The folder and the CSV and PDF output written into it are removed when `dir` goes out of
    // scope at the end of main.
    QTemporaryDir dir;
    report("CSV export of 100,000 rows",
           millisecondsOf([&] { GridCsvExport(grid).write(dir.filePath(QStringLiteral("events.csv")), rows); }), "ms",
           "at most 500 ms");

    // Shown at a fixed size so the scroll steps paint a real viewport. Multiple-line mode is
    // switched off again after the measurement.
    grid.resize(1200, 800);
    grid.show();
    grid.setMultipleLines(true);
    report("scroll step in multiple-line mode over 100,000 rows", scrollStep(grid), "ms", "at most 100 ms");
    grid.setMultipleLines(false);

    // A separate 1,000-row array is bound for printing; `array` stays alive but is no longer
    // shown.
    GridArray thousand(18);
    fill(thousand, makeEventRows(1000));
    grid.bind(&thousand);
    // Set before `printRows` so the variable is in the environment when the print runs. The path
    // lies inside the temporary folder.
    qputenv("TRACELET_PRINT_TO_PDF", dir.filePath(QStringLiteral("print")).toUtf8());
    report("print 1,000 rows to PDF", millisecondsOf([&] { grid.printRows(Rows::All); }), "ms", "at most 3000 ms");
    return 0;
}
