/*
 * Checks GridArray, a table of CellValue cells addressed by row and column, on its own. The tests
 * cover kinds kept per cell, the as-stored comparison, resizing, inserting and removing rows,
 * find, multi-key stable sorting over a row range, range errors and text storage. Most tests fill
 * an array with setValue and read a whole column back as texts through the column helper, so an
 * order is checked in one comparison. Range errors are caught with runtimeErrorOf and must come
 * out as guard::SubscriptOutOfRange.
 */
#include "platform/base/RuntimeGuard.h"
#include "platform/grid/GridArray.h"
#include "tests/fixtures/RuntimeErrors.h"

#include <QTest>

#include <functional>

using namespace tracelet;
using namespace tracelet::grid;
using namespace Qt::StringLiterals;

// Registering both types lets them be used as data-table columns and fetched with QFETCH.
Q_DECLARE_METATYPE(tracelet::grid::CellValue)
Q_DECLARE_METATYPE(std::partial_ordering)

namespace {

QDateTime at(int hour, int minute = 0, int ms = 0)
{
    // Times on one fixed day, down to the millisecond, so two cells can differ by 1 ms.
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, 0, ms));
}

// A column as texts, for comparing whole orders at once.
QStringList column(const GridArray& array, int column)
{
    QStringList texts;
    // An unfilled cell gives an empty text, which the expected lists write as {}.
    for (int row = 0; row < array.rowCount(); ++row)
        texts << array.value(row, column).toText();
    return texts;
}

} // namespace

class TestGridArray : public QObject {
    Q_OBJECT

private slots:
    // Each row writes a QVariant and names the kind and QVariant it must read back as. Any integer
    // is stored Whole and read back as qint64, so -7 returns as qint64(-7), and 1 << 40 survives
    // beyond 32 bits. Dates keep their milliseconds, a text keeps an embedded NUL, and an empty
    // QVariant is Null.
    void cellsKeepTheirKindAndValue_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("whole") << QVariant(qint64(1) << 40) << int(CellValue::Kind::Whole) << QVariant(qint64(1) << 40);
        QTest::newRow("int") << QVariant(-7) << int(CellValue::Kind::Whole) << QVariant(qint64(-7));
        QTest::newRow("real") << QVariant(2.5) << int(CellValue::Kind::Real) << QVariant(2.5);
        QTest::newRow("date to the ms") << QVariant(at(23, 59, 999)) << int(CellValue::Kind::Date) << QVariant(at(23, 59, 999));
        QTest::newRow("truth") << QVariant(true) << int(CellValue::Kind::Bool) << QVariant(true);
        QTest::newRow("text with NUL") << QVariant(u"a\0b"_s) << int(CellValue::Kind::Text) << QVariant(u"a\0b"_s);
        QTest::newRow("null") << QVariant() << int(CellValue::Kind::Null) << QVariant();
    }

    void cellsKeepTheirKindAndValue()
    {
        QFETCH(QVariant, written);
        QFETCH(int, kind);
        QFETCH(QVariant, read);
        GridArray array(3);
        array.resize(2, 3);
        array.setValue(1, 2, written);
        QCOMPARE(int(array.kind(1, 2)), kind);
        QCOMPARE(array.variant(1, 2), read);
        // Cells never written are unfilled, which is a different state from a Null written on
        // purpose.
        QVERIFY(array.value(0, 2).isUnfilled());
        QVERIFY(array.value(1, 1).isUnfilled());
    }

    // compare orders numbers of either kind by value, dates by millisecond and texts by code unit,
    // so "Zeta" comes before "alpha" and "10" before "9". Numbers come before texts, and true
    // counts as minus one. An unfilled cell equals both the empty text and zero and is ordered
    // against any other non-null value. A null is unordered against everything, itself included.
    void asStoredComparison_data()
    {
        QTest::addColumn<CellValue>("a");
        QTest::addColumn<CellValue>("b");
        QTest::addColumn<std::partial_ordering>("order");
        const auto less = std::partial_ordering::less;
        const auto equal = std::partial_ordering::equivalent;
        const auto greater = std::partial_ordering::greater;
        const auto unordered = std::partial_ordering::unordered;
        QTest::newRow("numbers") << CellValue(10) << CellValue(9) << greater;
        QTest::newRow("whole and real") << CellValue(2) << CellValue(2.0) << equal;
        QTest::newRow("dates to the ms") << CellValue(at(10, 0, 1)) << CellValue(at(10, 0, 2)) << less;
        QTest::newRow("texts by code") << CellValue(u"Zeta"_s) << CellValue(u"alpha"_s) << less;
        QTest::newRow("texts, case counts") << CellValue(u"a"_s) << CellValue(u"A"_s) << greater;
        QTest::newRow("texts not as numbers") << CellValue(u"10"_s) << CellValue(u"9"_s) << less;
        QTest::newRow("unfilled is empty text") << CellValue() << CellValue(u""_s) << equal;
        QTest::newRow("unfilled below a text") << CellValue() << CellValue(u"a"_s) << less;
        QTest::newRow("unfilled is zero") << CellValue() << CellValue(0) << equal;
        QTest::newRow("unfilled against a date") << CellValue(at(9)) << CellValue() << greater;
        QTest::newRow("unfilled against negative") << CellValue() << CellValue(-1.5) << greater;
        QTest::newRow("two unfilled") << CellValue() << CellValue() << equal;
        QTest::newRow("null against a number") << CellValue::null() << CellValue(1) << unordered;
        QTest::newRow("null against null") << CellValue::null() << CellValue::null() << unordered;
        QTest::newRow("null against unfilled") << CellValue() << CellValue::null() << unordered;
        QTest::newRow("number below text") << CellValue(99) << CellValue(u"1"_s) << less;
        QTest::newRow("true is minus one") << CellValue(true) << CellValue(0) << less;
    }

    void asStoredComparison()
    {
        QFETCH(CellValue, a);
        QFETCH(CellValue, b);
        QFETCH(std::partial_ordering, order);
        QVERIFY(compare(a, b) == order);
    }

    // Growing adds unfilled rows at the end and shrinking cuts rows from the end. Adding columns
    // keeps existing cells and leaves the new columns unfilled. Zero rows is allowed.
    void resizingKeepsRows()
    {
        GridArray array(2);
        array.resize(3, 2);
        for (int row = 0; row < 3; ++row)
            array.setValue(row, 1, CellValue(u"row %1"_s.arg(row)));
        array.resize(5, 2);
        QCOMPARE(column(array, 1), (QStringList{u"row 0"_s, u"row 1"_s, u"row 2"_s, {}, {}}));
        array.resize(2, 4);
        QCOMPARE(array.columnCount(), 4);
        QCOMPARE(column(array, 1), (QStringList{u"row 0"_s, u"row 1"_s}));
        QVERIFY(array.value(1, 3).isUnfilled());
        array.resize(2, 1);
        QVERIFY(array.value(1, 0).isUnfilled());
        array.resize(0, 1);
        QCOMPARE(array.rowCount(), 0);
    }

    void insertedRowsAreUnfilledAndRemovedRowsGo()
    {
        GridArray array(1);
        array.resize(4, 1);
        for (int row = 0; row < 4; ++row)
            array.setValue(row, 0, CellValue(row));
        // Two unfilled rows go in before row 2, pushing the old rows 2 and 3 down to 4 and 5.
        array.insertRows(2, 2);
        QCOMPARE(column(array, 0), (QStringList{u"0"_s, u"1"_s, {}, {}, u"2"_s, u"3"_s}));
        // With one argument removeRows drops a single row, leaving 1, {}, {}, 2, 3. Taking three
        // rows from row 1 then leaves 1 and 3.
        array.removeRows(0);
        array.removeRows(1, 3);
        QCOMPARE(column(array, 0), (QStringList{u"1"_s, u"3"_s}));
        array.insertRows(2, 1); // at the end
        array.setValue(2, 0, CellValue(u"new"_s));
        QCOMPARE(column(array, 0), (QStringList{u"1"_s, u"3"_s, u"new"_s}));
        array.removeRows(0, 3);
        QCOMPARE(array.rowCount(), 0);
    }

    // find returns the first row at or after from whose cell compares equal to the value, or -1.
    // Over 11, 12, null, 12, "x", unfilled, 13: 12 from row 2 gives 3, and 12.0 matches the whole
    // 12. Both zero and the empty text find the unfilled row 5. A null finds nothing, not even row
    // 2, and a start past the end gives -1 rather than an error.
    void findGivesTheFirstEqualRow_data()
    {
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row");
        QTest::newRow("event number") << CellValue(12) << 0 << 1;
        QTest::newRow("from a later row") << CellValue(12) << 2 << 3;
        QTest::newRow("real equals whole") << CellValue(12.0) << 0 << 1;
        QTest::newRow("absent") << CellValue(99) << 0 << -1;
        QTest::newRow("text") << CellValue(u"x"_s) << 0 << 4;
        QTest::newRow("unfilled is zero") << CellValue(0) << 0 << 5;
        QTest::newRow("unfilled is empty text") << CellValue(u""_s) << 0 << 5;
        QTest::newRow("null finds nothing") << CellValue::null() << 0 << -1;
        QTest::newRow("past the end") << CellValue(12) << 9 << -1;
    }

    void findGivesTheFirstEqualRow()
    {
        QFETCH(CellValue, value);
        QFETCH(int, from);
        QFETCH(int, row);
        GridArray array(1);
        array.resize(7, 1);
        const QList<CellValue> cells{CellValue(11), CellValue(12), CellValue::null(), CellValue(12), CellValue(u"x"_s),
                                     CellValue(), CellValue(13)};
        for (int r = 0; r < cells.size(); ++r)
            array.setValue(r, 0, cells[r]);
        QCOMPARE(array.find(0, value, from), row);
    }

    void sortKeepsVariableRowsUnderTheirEvent()
    {
        // ID, variable number, time: the header-click sort of the event grid.
        GridArray array(3);
        // Rows 1, 2 and 5 are variable rows with unfilled times, placed among events 7, 3 and 9.
        const QList<QList<CellValue>> rows{
            {CellValue(7), CellValue(0), CellValue(at(9))},  {CellValue(7), CellValue(1), CellValue()},
            {CellValue(7), CellValue(2), CellValue()},       {CellValue(3), CellValue(0), CellValue(at(8))},
            {CellValue(9), CellValue(0), CellValue(at(10))}, {CellValue(3), CellValue(1), CellValue()},
        };
        array.resize(int(rows.size()), 3);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < 3; ++c)
                array.setValue(r, c, rows[r][c]);
        }
        // The second key is always ascending, so each event's variable rows stay 0, 1, 2 beneath
        // it whichever way IDs run.
        const auto keys = [](SortKey::Order order) {
            return QList<SortKey>{{0, order, Comparison::Number},
                                  {1, SortKey::Ascending, Comparison::Number},
                                  {2, order, Comparison::AsStored}};
        };
        // sort takes first and last row inclusive, so 0 to 5 covers all six rows.
        array.sort(0, 5, keys(SortKey::Descending));
        QCOMPARE(column(array, 0), (QStringList{u"9"_s, u"7"_s, u"7"_s, u"7"_s, u"3"_s, u"3"_s}));
        QCOMPARE(column(array, 1), (QStringList{u"0"_s, u"0"_s, u"1"_s, u"2"_s, u"0"_s, u"1"_s}));
        array.sort(0, 5, keys(SortKey::Ascending));
        QCOMPARE(column(array, 0), (QStringList{u"3"_s, u"3"_s, u"7"_s, u"7"_s, u"7"_s, u"9"_s}));
        QCOMPARE(column(array, 1), (QStringList{u"0"_s, u"1"_s, u"0"_s, u"1"_s, u"2"_s, u"0"_s}));
    }

    // sorted gives, for each new position, the row the cell came from, and column 1 carries that
    // row number through the sort. Equal keys keep their earlier order in both directions. With
    // as-stored comparison a null goes first and a date falls between the numbers and the texts.
    void sortOrders_data()
    {
        QTest::addColumn<QList<CellValue>>("cells");
        QTest::addColumn<int>("comparison");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("sorted"); // original row numbers in the new order
        const auto asStored = int(Comparison::AsStored);
        QTest::newRow("texts by code, stable for equal ones")
            << QList<CellValue>{CellValue(u"b"_s), CellValue(u"B"_s), CellValue(u"a"_s), CellValue(u"B"_s)} << asStored
            << int(SortKey::Ascending) << QList<int>{1, 3, 2, 0};
        QTest::newRow("unfilled as empty text among texts")
            << QList<CellValue>{CellValue(u"b"_s), CellValue(), CellValue(u""_s), CellValue(u"a"_s)} << asStored
            << int(SortKey::Ascending) << QList<int>{1, 2, 3, 0};
        QTest::newRow("unfilled as zero among numbers")
            << QList<CellValue>{CellValue(5), CellValue(), CellValue(-2.5), CellValue(0)} << asStored
            << int(SortKey::Ascending) << QList<int>{2, 1, 3, 0};
        QTest::newRow("numbers before texts, null first")
            << QList<CellValue>{CellValue(u"1"_s), CellValue(100), CellValue::null(), CellValue(at(9))} << asStored
            << int(SortKey::Ascending) << QList<int>{2, 1, 3, 0};
        QTest::newRow("descending, stable")
            << QList<CellValue>{CellValue(1), CellValue(2), CellValue(1), CellValue(2)} << asStored
            << int(SortKey::Descending) << QList<int>{1, 3, 0, 2};
        QTest::newRow("dates to the ms")
            << QList<CellValue>{CellValue(at(9, 0, 2)), CellValue(at(9, 0, 1)), CellValue(at(8))} << int(Comparison::Date)
            << int(SortKey::Ascending) << QList<int>{2, 1, 0};
        // Number comparison reads texts as numbers, so 3, then "9", then "10".
        QTest::newRow("numbers compared as numbers")
            << QList<CellValue>{CellValue(u"10"_s), CellValue(u"9"_s), CellValue(3)} << int(Comparison::Number)
            << int(SortKey::Ascending) << QList<int>{2, 1, 0};
        // Text comparison reads numbers as text, so 10 and "10" tie and keep their order, and both
        // come before "9".
        QTest::newRow("numbers compared as text")
            << QList<CellValue>{CellValue(10), CellValue(9), CellValue(u"10"_s)} << int(Comparison::Text)
            << int(SortKey::Ascending) << QList<int>{0, 2, 1};
    }

    void sortOrders()
    {
        QFETCH(QList<CellValue>, cells);
        QFETCH(int, comparison);
        QFETCH(int, order);
        QFETCH(QList<int>, sorted);
        GridArray array(2);
        array.resize(int(cells.size()), 2);
        for (int r = 0; r < cells.size(); ++r) {
            array.setValue(r, 0, cells[r]);
            array.setValue(r, 1, CellValue(r));
        }
        // The last row is passed, not the count, because the range is inclusive.
        array.sort(0, array.rowCount() - 1, {{0, SortKey::Order(order), Comparison(comparison)}});
        QList<int> seen;
        for (int r = 0; r < array.rowCount(); ++r)
            seen << int(array.value(r, 1).whole());
        QCOMPARE(seen, sorted);
    }

    void sortingARangeLeavesTheOtherRows()
    {
        GridArray array(1);
        array.resize(5, 1);
        for (int r = 0; r < 5; ++r)
            array.setValue(r, 0, CellValue(5 - r));
        // Only rows 1 to 3, holding 4, 3 and 2, are sorted; rows 0 and 4 keep 5 and 1.
        array.sort(1, 3, {{0, SortKey::Ascending, Comparison::Number}});
        QCOMPARE(column(array, 0), (QStringList{u"5"_s, u"2"_s, u"3"_s, u"4"_s, u"1"_s}));
    }

    // Each call reaches outside a three-row, two-column array. Inserting at 3, the end, would be
    // allowed, but 4 is not. Removing two rows from row 2 runs one row past the end. {{0}} is a
    // SortKey on column 0 with its other fields left at their defaults.
    void badRowsAndColumnsAreError9_data()
    {
        QTest::addColumn<std::function<void(GridArray&)>>("call");
        using Call = std::function<void(GridArray&)>;
        QTest::newRow("read past the last row") << Call([](GridArray& a) { a.value(3, 0); });
        QTest::newRow("read a negative row") << Call([](GridArray& a) { a.value(-1, 0); });
        QTest::newRow("write past the last column") << Call([](GridArray& a) { a.setValue(0, 2, CellValue(1)); });
        QTest::newRow("insert past the end") << Call([](GridArray& a) { a.insertRows(4, 1); });
        QTest::newRow("remove past the end") << Call([](GridArray& a) { a.removeRows(2, 2); });
        QTest::newRow("find in no column") << Call([](GridArray& a) { a.find(5, CellValue(1)); });
        QTest::newRow("sort past the end") << Call([](GridArray& a) { a.sort(0, 3, {{0}}); });
        QTest::newRow("sort by no column") << Call([](GridArray& a) { a.sort(0, 2, {{2}}); });
        QTest::newRow("negative size") << Call([](GridArray& a) { a.resize(-1, 2); });
    }

    void badRowsAndColumnsAreError9()
    {
        QFETCH(std::function<void(GridArray&)>, call);
        GridArray array(2);
        array.resize(3, 2);
        QCOMPARE(testing::runtimeErrorOf([&] { call(array); }), int(guard::SubscriptOutOfRange));
        // The failed call must leave the row count as it was.
        QCOMPARE(array.rowCount(), 3);
    }

    // One text is written to a thousand cells. Then 200000 distinct texts each replace the last
    // one in column 1. Memory may grow by less than 12 MiB over the baseline, which holds only if
    // replaced texts are let go rather than piling up.
    void textsAreKeptOnceAndOverwrittenOnesDropped()
    {
        GridArray array(2);
        array.resize(1000, 2);
        for (int r = 0; r < 1000; ++r)
            array.setValue(r, 0, CellValue(u"Payroll"_s));
        // Baseline taken once the shared text is in place.
        const std::size_t shared = array.memoryUsage();
        // Far more distinct texts than cells, each overwriting the last.
        for (int i = 0; i < 200000; ++i)
            array.setValue(i % 1000, 1, CellValue(u"value %1"_s.arg(i)));
        QCOMPARE(array.value(0, 0).text(), u"Payroll"_s);
        QCOMPARE(array.value(999, 1).text(), u"value 199999"_s);
        // Row 0 was last written at i = 199000, the last multiple of 1000 below 200000.
        QCOMPARE(array.value(0, 1).text(), u"value 199000"_s);
        QVERIFY2(array.memoryUsage() < shared + 12 * 1024 * 1024, "overwritten texts are dropped");
    }

    // A text written with the number the array kept it under last time
    // comes out as that text however the array's texts moved meanwhile.
    void textsWrittenByNumberAreRightWhateverTheNumberSays()
    {
        GridArray array(2);
        array.resize(3000, 2);
        for (int i = 0; i < 1000; ++i)
            array.setValue(i, 1, CellValue(u"early %1"_s.arg(i)));
        const QString payroll = u"Payroll"_s;
        quint32 number = 0;
        // number goes in as a guess and comes back as the number the array now keeps the text
        // under.
        array.setText(0, 0, payroll, number);
        const quint32 first = number;
        // The same text again leaves the number as it was.
        array.setText(1, 0, payroll, number);
        QCOMPARE(number, first);
        // An equal text that is another string, and a number from elsewhere.
        quint32 stale = first;
        // An equal text built at run time, passed with the known number, still stores "Payroll".
        array.setText(2, 0, u"Pay"_s + u"roll"_s, stale);
        quint32 wrong = first;
        // A number that belongs to another text is replaced, so "Sales" comes back with a
        // different one.
        array.setText(3, 0, u"Sales"_s, wrong);
        QVERIFY(wrong != first);
        // Many texts overwriting one another move the numbers of those kept.
        for (int i = 0; i < 300000; ++i)
            array.setValue(i % 3000, 1, CellValue(u"value %1"_s.arg(i)));
        // After the churn the text's number has moved. Passing the stale one still stores
        // "Payroll" and writes the new number back.
        array.setText(4, 0, payroll, number);
        QVERIFY(number != first);
        GridArray other(1);
        other.resize(1, 1);
        quint32 fromOther = number;
        // A number from another array carries no meaning here, and the given text is still what
        // gets stored.
        other.setText(0, 0, u"Sales"_s, fromOther);
        for (int r : {0, 1, 2, 4})
            QCOMPARE(array.value(r, 0).text(), payroll);
        QCOMPARE(array.value(3, 0).text(), u"Sales"_s);
        QCOMPARE(other.value(0, 0).text(), u"Sales"_s);
    }
};

QTEST_MAIN(TestGridArray)
#include "tst_gridarray.moc"
