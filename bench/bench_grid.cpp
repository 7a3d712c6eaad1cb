// Speed and memory of the grid engine: filling, binding, sorting, searching,
// inserting, text out, printing and scrolling, as the event windows use them.
#include "bench/EventRows.h"
#include "platform/grid/GridArray.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace tracelet::grid;

namespace {

void report(const char* name, double value, const char* unit, const char* target)
{
    std::printf("%s: %.2f %s (target: %s)\n", name, value, unit, target);
    std::fflush(stdout);
}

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
    array.resize(int(rows.size()), 18);
    for (int row = 0; row < rows.size(); ++row) {
        array.setValue(row, 0, CellValue(0));
        array.setValue(row, 1, CellValue(1));
        const QVariantList& fields = rows[row];
        for (int field = 0; field < fields.size(); ++field)
            array.setValue(row, field + 2, fields[field]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QList<QVariantList> rows100k = makeEventRows(100000);
    GridArray array(18);
    report("fill 100,000 event rows", millisecondsOf([&] { fill(array, rows100k); }), "ms", "at most 150 ms");

    {
        const QList<QVariantList> rows1m = makeEventRows(1000000);
        GridArray big(18);
        fill(big, rows1m);
        report("memory per row, 1,000,000 rows", double(big.memoryUsage()) / 1e6, "bytes", "at most 200 bytes");
        report("memory of 1,000,000 rows", double(big.memoryUsage()) / (1024.0 * 1024.0), "MB", "under 250 MB");
        report("find the first row by event number in 1,000,000 rows",
               millisecondsOf([&] { big.find(2, CellValue(qint64(999999))); }), "ms", "at most 10 ms");
        const QList<SortKey> keys{{2, SortKey::Descending, Comparison::Number},
                                  {0, SortKey::Ascending, Comparison::Number},
                                  {5, SortKey::Descending, Comparison::AsStored}};
        report("sort 1,000,000 rows by three keys", millisecondsOf([&] { big.sort(0, big.rowCount() - 1, keys); }), "ms",
               "at most 2000 ms");
    }

    const QList<SortKey> keys{{2, SortKey::Descending, Comparison::Number},
                              {0, SortKey::Ascending, Comparison::Number},
                              {5, SortKey::Descending, Comparison::AsStored}};
    report("sort 100,000 rows by three keys", millisecondsOf([&] { array.sort(0, array.rowCount() - 1, keys); }), "ms",
           "at most 150 ms");
    report("insert 50 rows inside 100,000", millisecondsOf([&] { array.insertRows(50000, 50); }), "ms", "at most 5 ms");
    return 0;
}
