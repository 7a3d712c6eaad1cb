/*
 * Tests the rows helpers that keep a GridArray flat, with each event row followed by the variable
 * rows it owns. Arrays are built by hand: addEvent appends an event a given number of seconds
 * after kBase, and addVariables hangs numbered variable rows under the last event and marks that
 * event opened. layout reduces the result to "id" and "id.k" strings for comparison. The tests
 * sort, trim by count or by time, write new events, and insert and remove variables. After each
 * step they check that variable rows stay directly beneath their event.
 */
#include "TLAddin/monitor/EventRows.h"
#include "platform/db/Recordset.h"
#include "platform/grid/GridArray.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::monitor;
using grid::CellValue;
using grid::GridArray;

namespace {

const QDateTime kBase(QDate(2024, 3, 5), QTime(10, 0));

// An event row: number, seconds after the base time.
void addEvent(GridArray& a, qint64 id, int seconds, int expand = Plus)
{
    // Grows the array by one row. Event rows carry VariableNumber 0 and a time; the variable rows
    // written below carry 1 to count and no time.
    const int r = a.rowCount();
    a.resize(r + 1, kColumnCount);
    a.setValue(r, ID, CellValue(id));
    a.setValue(r, Time, CellValue(kBase.addSecs(seconds)));
    a.setValue(r, Expand, CellValue(expand));
    a.setValue(r, VariableNumber, CellValue(0));
    a.setValue(r, Name, CellValue(QStringLiteral("Event %1").arg(id)));
}

// `count` variable rows beneath the last event.
void addVariables(GridArray& a, int count)
{
    // The event number is read from the last row, so this call must follow the addEvent of that
    // event. The event's Expand then turns to Minus, as an opened event's does.
    const qint64 id = qint64(a.value(a.rowCount() - 1, ID).number());
    a.setValue(a.rowCount() - 1, Expand, CellValue(Minus));
    for (int k = 1; k <= count; ++k) {
        const int r = a.rowCount();
        a.resize(r + 1, kColumnCount);
        a.setValue(r, ID, CellValue(id));
        a.setValue(r, VariableNumber, CellValue(k));
        // The last variable row gets Horizontal and the ones above it Vertical, the same marks
        // insertingVariables expects insertVariables to write.
        a.setValue(r, Expand, CellValue(k == count ? Horizontal : Vertical));
        a.setValue(r, Variable, CellValue(QStringLiteral("v%1").arg(k)));
    }
}

// Each row as "id" for an event or "id.k" for variable k.
QStringList layout(const GridArray& a)
{
    QStringList rows;
    for (int r = 0; r < a.rowCount(); ++r) {
        const qint64 id = qint64(a.value(r, ID).number());
        const int k = int(a.value(r, VariableNumber).number());
        rows << (rows::isVariableRow(a, r) ? QStringLiteral("%1.%2").arg(id).arg(k) : QString::number(id));
    }
    return rows;
}

// A recordset of count name and value pairs. "value 2", the longest value when count is 3, is 7
// characters long.
db::Recordset variables(int count)
{
    db::Recordset rs({{QStringLiteral("VariableName")}, {QStringLiteral("VariableValue")}});
    for (int k = 0; k < count; ++k)
        rs.appendRow({QStringLiteral("name%1").arg(k), QStringLiteral("value %1").arg(k)});
    return rs;
}

} // namespace

class TestEventRows : public QObject {
    Q_OBJECT

private slots:
    void sortByTimeKeepsVariableRowsBeneathTheirEvent()
    {
        GridArray a(kColumnCount);
        addEvent(a, 5, 50);
        addEvent(a, 2, 20);
        addVariables(a, 2);
        addEvent(a, 9, 20); // same time as 2: the number decides
        addEvent(a, 1, 10);
        // Expected order by time: 1 at 10 s, then 2 and 9 at 20 s, then 5 at 50 s, with 2's two
        // variable rows carried along beneath it.
        rows::sortByTime(a);
        QCOMPARE(layout(a), (QStringList{"1", "2", "2.1", "2.2", "9", "5"}));
        QVERIFY(a.value(2, Time).isUnfilled()); // a variable row keeps no time
    }

    void mostRecentCountsEventsAndKeepsTheNewestWhereverTheyStand_data()
    {
        // Columns: how many events to keep (0 means no limit), whether a Time header click has put
        // the newest first, and the layout left.
        QTest::addColumn<int>("mostRecent");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("expected");
        // Events 3 and 4 are the two newest, and event 3 keeps its variable rows.
        QTest::newRow("time order") << 2 << false << QStringList{"3", "3.1", "3.2", "4"};
        // After the click the newest two stand at the top and are still the ones kept.
        QTest::newRow("after a header click") << 2 << true << QStringList{"4", "3", "3.1", "3.2"};
        QTest::newRow("no limit") << 0 << false << QStringList{"1", "2", "3", "3.1", "3.2", "4"};
        QTest::newRow("more than there are") << 10 << false << QStringList{"1", "2", "3", "3.1", "3.2", "4"};
    }

    void mostRecentCountsEventsAndKeepsTheNewestWhereverTheyStand()
    {
        QFETCH(int, mostRecent);
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, expected);
        GridArray a(kColumnCount);
        addEvent(a, 1, 10);
        addEvent(a, 2, 20);
        addEvent(a, 3, 30);
        addVariables(a, 2);
        addEvent(a, 4, 40);
        if (newestFirst)
            rows::sortByHeader(a, Time);
        rows::keepMostRecent(a, mostRecent);
        QCOMPARE(layout(a), expected);
    }

    void theTimeWindowDropsOlderEventsWithTheirVariables()
    {
        GridArray a(kColumnCount);
        addEvent(a, 4, 40);
        addEvent(a, 1, 10);
        addVariables(a, 1);
        addEvent(a, 3, 30);
        // With the bound at 30 s, event 3 at exactly 30 s stays, and event 1 at 10 s goes with its
        // variable row. The remaining rows keep their order.
        rows::dropOlderThan(a, kBase.addSecs(30));
        QCOMPARE(layout(a), (QStringList{"4", "3"}));
        // An invalid date drops nothing.
        rows::dropOlderThan(a, QDateTime());
        QCOMPARE(a.rowCount(), 2);
    }

    void writeEventsLeavesOutNumbersAlreadyShown()
    {
        GridArray a(kColumnCount);
        addEvent(a, 7, 70);
        db::Recordset events({{QStringLiteral("EventID")}, {QStringLiteral("ViewFlag")}, {QStringLiteral("SeverityString")}});
        events.appendRow({7, true, QStringLiteral("Low")});
        events.appendRow({8, false, QStringLiteral("High")});
        ColMaxLen maxLen{};
        // Event 7 is already in the array, so of the two recordset rows only 8 is written and
        // counted.
        const int written = rows::writeEvents(a, events, 1, rows::eventNumbers(a, 1), maxLen);
        QCOMPARE(written, 1);
        QCOMPARE(layout(a), (QStringList{"7", "8"}));
        // A newly written event starts closed, with Plus.
        QCOMPARE(a.value(1, Expand).number(), double(Plus));
        QCOMPARE(a.value(1, Severity).text(), QStringLiteral("High"));
        QCOMPARE(maxLen[Severity], 4); // "High"; "Low" was not written
    }

    void insertingVariables_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expand");
        QTest::addColumn<QStringList>("expected");
        // With no variables the event is marked Blank and no row is added.
        QTest::newRow("none") << 0 << Blank << QStringList{"1", "2"};
        // A single variable goes into the event row's own Variable cell, so no row is added and
        // the event stays Blank.
        QTest::newRow("one") << 1 << Blank << QStringList{"1", "2"};
        // Of three variables, the first fills the event row and the other two get rows of their
        // own; the event is then marked Minus.
        QTest::newRow("three") << 3 << Minus << QStringList{"1", "1.1", "1.2", "2"};
    }

    void insertingVariables()
    {
        QFETCH(int, count);
        QFETCH(int, expand);
        QFETCH(QStringList, expected);
        GridArray a(kColumnCount);
        addEvent(a, 1, 10);
        addEvent(a, 2, 20);
        ColMaxLen maxLen{};
        // The new rows land beneath event 1, ahead of event 2.
        rows::insertVariables(a, 1, variables(count), maxLen);
        QCOMPARE(layout(a), expected);
        QCOMPARE(a.value(0, Expand).number(), double(expand));
        QCOMPARE(a.value(0, Variable).text(), count ? QStringLiteral("name0") : QString());
        if (count == 3) {
            QCOMPARE(a.value(1, Expand).number(), double(Vertical));
            QCOMPARE(a.value(2, Expand).number(), double(Horizontal));
            QCOMPARE(a.value(2, Value).text(), QStringLiteral("value 2"));
            QCOMPARE(maxLen[Value], 7);
        }
    }

    void collapsingAndRemoving()
    {
        GridArray a(kColumnCount);
        addEvent(a, 1, 10);
        addVariables(a, 2);
        addEvent(a, 2, 20);
        addVariables(a, 3); // the last rows of the array
        addEvent(a, 3, 30, Blank);
        // With true the call collapses: event 2 loses its variable rows, which are the last rows
        // of the array, and goes back to Plus.
        rows::removeVariables(a, {2}, true);
        QCOMPARE(layout(a), (QStringList{"1", "1.1", "1.2", "2", "3"}));
        QCOMPARE(a.value(3, Expand).number(), double(Plus));
        QCOMPARE(a.value(3, Variable).text(), QString()); // the event row's own cells stay

        // With false the call removes event 1 together with its variable rows.
        rows::removeVariables(a, {1, 1, 99}, false); // twice and unknown: nothing more
        QCOMPARE(layout(a), (QStringList{"2", "3"}));

        // The same collapse where the event is the first row and its variable rows end the array.
        GridArray b(kColumnCount);
        addEvent(b, 1, 10);
        addVariables(b, 2);
        rows::removeVariables(b, {1}, true);
        QCOMPARE(layout(b), (QStringList{"1"}));
    }

    void headerClickDirection_data()
    {
        // Columns: whether the variable row belongs to the last event, how many Time header
        // clicks, and the layout left.
        QTest::addColumn<bool>("lastIsVariable");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("expected");
        // One click on rows in time order puts the newest first, and a second click restores the
        // oldest first.
        QTest::newRow("time: newest first") << false << 1 << QStringList{"3", "2", "2.1", "1"};
        QTest::newRow("time twice: oldest first") << false << 2 << QStringList{"1", "2", "2.1", "3"};
        // With a variable row last, the click sorts oldest first.
        QTest::newRow("last row a variable row: ascending") << true << 1 << QStringList{"1", "2", "3", "3.1"};
    }

    void headerClickDirection()
    {
        QFETCH(bool, lastIsVariable);
        QFETCH(int, clicks);
        QFETCH(QStringList, expected);
        GridArray a(kColumnCount);
        addEvent(a, 1, 10);
        addEvent(a, 2, 20);
        if (!lastIsVariable)
            addVariables(a, 1);
        addEvent(a, 3, 30);
        if (lastIsVariable)
            addVariables(a, 1);
        for (int i = 0; i < clicks; ++i)
            QVERIFY(rows::sortByHeader(a, Time));
        QCOMPARE(layout(a), expected);
    }

    void headerClickWithEqualEndsSortsDescending()
    {
        GridArray a(kColumnCount);
        addEvent(a, 1, 10);
        addEvent(a, 2, 10);
        // Two events at the same time: one click sorts descending, so 2 comes before 1.
        rows::sortByHeader(a, Time);
        QCOMPARE(layout(a), (QStringList{"2", "1"}));
        GridArray single(kColumnCount);
        addEvent(single, 1, 10);
        // A single row leaves sortByHeader nothing to do, and it returns false.
        QVERIFY(!rows::sortByHeader(single, Time));
    }
};

// Only data is involved, so no widget application is started.
QTEST_GUILESS_MAIN(TestEventRows)
#include "tst_eventrows.moc"
