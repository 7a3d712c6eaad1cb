/*
 * Tests a GridView's interactive behaviour over a GridFixture, whose array holds the data and
 * whose grid shows it. After the fixture's array changes, rebind must be called before the grid
 * reflects it. CellPainter is used directly to read what a cell would show, whether its text fits
 * a width, and to paint one cell into an image. Mouse and key input go through QTest on the grid's
 * viewport at cell centres from the fixture. The grid's signals (colMove, headClick, mouseDown,
 * rowColChange, fetchCellTips) are watched with lambdas or QSignalSpy. Bad captions, indexes and
 * style names are expected to raise the SubscriptOutOfRange runtime error, read back through
 * runtimeErrorOf.
 */
#include "GridFixture.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/grid/CellPainter.h"
#include "platform/grid/NumberFormat.h"
#include "tests/fixtures/RuntimeErrors.h"

#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace tracelet;
using namespace tracelet::grid;
using namespace Qt::StringLiterals;

namespace {

void click(GridView& grid, QPoint at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
{
    // The points come from f.cellCentre and are used as viewport coordinates. Without arguments
    // this sends a plain left click.
    QTest::mouseClick(grid.viewport(), button, modifiers, at);
}

} // namespace

class TestGridView : public QObject {
    Q_OBJECT

private slots:
    void columnsAreFoundByCaptionAndUnknownOnesAreError9()
    {
        GridFixture f;
        // A caption lookup returns the fixture's enum index. The unknown caption "Category", the
        // index 18, an unknown style name, and item index 1 on column 1 all raise
        // SubscriptOutOfRange.
        QCOMPARE(f.grid.columnIndex(u"Severity"_s), int(GridFixture::Severity));
        QCOMPARE(f.grid.column(u"Time"_s).index(), int(GridFixture::Time));
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.columnIndex(u"Category"_s); }), int(guard::SubscriptOutOfRange));
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.column(18); }), int(guard::SubscriptOutOfRange));
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.style(u"ExpandCol"_s); }), int(guard::SubscriptOutOfRange));
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.column(1).setCellStyle(u"ExpandCol"_s); }), int(guard::SubscriptOutOfRange));
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.column(1).valueItem(1); }), int(guard::SubscriptOutOfRange));
        // Only after addStyle registers "ExpandCol" does setCellStyle accept that name and store
        // it.
        f.grid.addStyle(u"ExpandCol"_s).alignment = Qt::AlignCenter;
        f.grid.column(1).setCellStyle(u"ExpandCol"_s);
        QCOMPARE(f.grid.column(1).cellStyle(), u"ExpandCol"_s);
    }

    void hiddenFixedAndSizedColumns()
    {
        GridFixture f;
        // The fixture starts with VariableNumber and Id hidden, Expand at a fixed width of 20 that
        // the user cannot drag, and no edit triggers, so the grid cannot be edited.
        QVERIFY(f.grid.isColumnHidden(GridFixture::VariableNumber));
        QVERIFY(f.grid.isColumnHidden(GridFixture::Id));
        QCOMPARE(f.grid.horizontalHeader()->sectionResizeMode(GridFixture::Expand), QHeaderView::Fixed);
        QCOMPARE(f.grid.horizontalHeader()->sectionResizeMode(GridFixture::Name), QHeaderView::Interactive);
        QCOMPARE(f.grid.column(GridFixture::Expand).width(), 20);
        f.grid.column(GridFixture::Id).setVisible(true);
        QVERIFY(!f.grid.isColumnHidden(GridFixture::Id));
        QCOMPARE(f.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        // Rebinding keeps the columns as they were set.
        f.grid.rebind();
        QVERIFY(f.grid.isColumnHidden(GridFixture::VariableNumber));
        QCOMPARE(f.grid.column(GridFixture::Expand).width(), 20);
    }

    void valueItemsTranslateAndAnnotate_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("text");
        // Each row gives a column, a cell value, whether a picture is expected, and the exact
        // text. Values with a value item show its picture, while values without one fall back to
        // their own text.
        QTest::newRow("outline picture alone") << int(GridFixture::Expand) << CellValue(1) << true << QString();
        QTest::newRow("outline value without item") << int(GridFixture::Expand) << CellValue(3) << false << u"3"_s;
        QTest::newRow("flag picture, then its value") << int(GridFixture::Flag) << CellValue(true) << true << u"True"_s;
        QTest::newRow("unflagged shows a blank") << int(GridFixture::Flag) << CellValue(false) << false << u" "_s;
        QTest::newRow("severity picture") << int(GridFixture::Severity) << CellValue(u"High"_s) << true << QString();
        QTest::newRow("other severity as text") << int(GridFixture::Severity) << CellValue(u"Critical"_s) << false
                                                << u"Critical"_s;
        // "high" is not shown as the "High" picture, so item values are matched with case taken
        // into account.
        QTest::newRow("item values match exactly") << int(GridFixture::Severity) << CellValue(u"high"_s) << false
                                                   << u"high"_s;
        QTest::newRow("general date") << int(GridFixture::Time) << CellValue(GridFixture::timeOf(0)) << false
                                      << generalDate(GridFixture::timeOf(0));
    }

    void valueItemsTranslateAndAnnotate()
    {
        QFETCH(int, column);
        QFETCH(CellValue, value);
        QFETCH(bool, picture);
        QFETCH(QString, text);
        GridFixture f;
        f.array.setValue(4, column, value);
        // content gives the picture and text that row 4 of the column would show.
        const auto shown = CellPainter(f.grid).content(4, column);
        QCOMPARE(!shown.picture.isNull(), picture);
        QCOMPARE(shown.text, text);
    }

    // A value's first item translates it, also once items were cleared and
    // given again.
    void aValuesFirstItemTranslatesIt()
    {
        GridFixture f;
        GridColumn& severity = f.grid.column(GridFixture::Severity);
        f.array.setValue(4, GridFixture::Severity, CellValue(u"Critical"_s));
        const auto shown = [&] { return CellPainter(f.grid).content(4, GridFixture::Severity).text; };
        // Three items share the value "Critical", and the first one added decides the text. After
        // clearValueItems, lookups return nullptr and the raw value shows again.
        severity.addValueItems({ValueItem::ofText(u"Critical"_s, u"first"_s), ValueItem::ofText(u"Critical"_s, u"second"_s)});
        severity.addValueItem(ValueItem::ofText(u"Critical"_s, u"third"_s));
        QCOMPARE(shown(), u"first"_s);
        severity.clearValueItems();
        QCOMPARE(severity.findValueItem(u"High"_s), nullptr);
        QCOMPARE(shown(), u"Critical"_s);
        severity.addValueItem(ValueItem::ofText(u"Critical"_s, u"again"_s));
        QCOMPARE(shown(), u"again"_s);
        // Clearing really emptied the list, so only the item added afterwards is counted.
        QCOMPARE(severity.valueItemCount(), 1);
    }

    // The width a column needs for a text: the text, its value item's
    // picture and annotation, and the header, no more.
    void widthToShowFitsTextsPicturesAndTheHeader_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<CellValue>("value");
        // When cellDecides is true, one pixel less no longer fits the cell. When it is false, the
        // header set the width, so one pixel less still fits the cell.
        QTest::addColumn<bool>("cellDecides"); // the cell needs more than the header
        QTest::newRow("plain text") << int(GridFixture::Name) << CellValue(u"Saved a rather long name"_s) << true;
        QTest::newRow("blanks at the end take no room") << int(GridFixture::Name) << CellValue(u"Saved   "_s) << true;
        QTest::newRow("picture then its value") << int(GridFixture::Flag) << CellValue(true) << true;
        QTest::newRow("picture alone") << int(GridFixture::Severity) << CellValue(u"High"_s) << false;
        QTest::newRow("general date") << int(GridFixture::Time) << CellValue(GridFixture::timeOf(0)) << true;
    }

    void widthToShowFitsTextsPicturesAndTheHeader()
    {
        QFETCH(int, column);
        QFETCH(CellValue, value);
        QFETCH(bool, cellDecides);
        GridFixture f;
        f.grid.setFont(QFont(u"Liberation Sans"_s, 11));
        f.array.setValue(4, column, value);
        const CellPainter cells(f.grid);
        const QString text = cells.cellText(4, column);
        // widthToShow measures the given texts for the column and also covers the header, so the
        // result must exceed the caption's advance at 422.
        const int width = f.grid.widthToShow(column, {text});
        const int header = QFontMetrics(f.grid.font()).horizontalAdvance(f.grid.column(column).caption());
        QVERIFY(width > header);
        QVERIFY(cells.fits(4, column, width));
        QCOMPARE(cells.fits(4, column, width - 1), !cellDecides);
        f.grid.setFont(QFont(u"Liberation Sans"_s, 16));
        // A larger font must give a wider result, so the width is measured in the current font
        // each time.
        QVERIFY(f.grid.widthToShow(column, {text}) > width);
    }

    // A column fitted to its value items shows each of them and its header
    // whole, in whatever font the grid gets.
    void aColumnFittedToItsItemsFollowsTheFont()
    {
        GridFixture f;
        GridColumn& flags = f.grid.column(GridFixture::Flag);
        // With fit-to-items on, the width is read again after each font change. Adding an item
        // with a long annotation widens the column with no further call.
        flags.setFitToItems(true);
        for (int points : {8, 12, 18}) {
            f.grid.setFont(QFont(u"Liberation Sans"_s, points));
            const int width = flags.width();
            QVERIFY(CellPainter(f.grid).fits(0, GridFixture::Flag, width)); // row 0 is flagged: picture and "True"
            QVERIFY(QFontMetrics(f.grid.font()).horizontalAdvance(u"Flag"_s) < width);
        }
        const int before = flags.width();
        flags.addValueItem(ValueItem::ofText(u"Maybe"_s, u"Not decided yet, ask again later"_s));
        QVERIFY(flags.width() > before);
    }

    // A text of blanks that is cut short shows nothing, not an ellipsis.
    void blanksCutShortShowNothing()
    {
        GridFixture f;
        // Twelve blanks do not fit a 30-pixel cell. Every pixel is then compared with the corner
        // pixel, so anything drawn, an ellipsis included, would fail the test.
        f.array.setValue(2, GridFixture::Name, CellValue(QString(12, u' ')));
        QImage cell(30, 20, QImage::Format_ARGB32);
        QPainter painter(&cell);
        CellPainter(f.grid).paintCell(painter, cell.rect(), 2, GridFixture::Name, CellPainter::RowState::Normal, false);
        painter.end();
        const QRgb background = cell.pixel(0, 0);
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                QCOMPARE(cell.pixel(x, y), background);
    }

    void numberFormats_data()
    {
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("true/false of a truth value") << CellValue(false) << u"True/False"_s << u"False"_s;
        // Under True/False, -1 counts as True. Standard uses the system locale with two decimals,
        // and text passes through unchanged.
        QTest::newRow("true/false of a number") << CellValue(-1) << u"True/False"_s << u"True"_s;
        QTest::newRow("standard") << CellValue(1234.5) << u"Standard"_s << QLocale::system().toString(1234.5, 'f', 2);
        QTest::newRow("standard leaves text") << CellValue(u"C:\\temp"_s) << u"Standard"_s << u"C:\\temp"_s;
        // At midnight, General Date shows only the short date.
        QTest::newRow("midnight shows the date") << CellValue(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))
                                                 << u"General Date"_s
                                                 << QLocale::system().toString(QDate(2024, 1, 2), QLocale::ShortFormat);
    }

    void numberFormats()
    {
        QFETCH(CellValue, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(formatCell(value, format), text);
    }

    void aMovedColumnKeepsItsIndexAndTheVetoPutsItBack()
    {
        GridFixture f;
        QVERIFY(f.show());
        QHeaderView& header = *f.grid.horizontalHeader();
        const int expandAt = f.grid.column(u"Expand"_s).displayPosition();
        QList<QPair<int, int>> asked;
        // The handler records each request and sets *cancel for any move from or onto Expand's
        // display position or to its left. So the first move leaves Name where it was and the
        // second, onto Flag, goes ahead.
        connect(&f.grid, &GridView::colMove, &f.grid, [&](int from, int to, bool* cancel) {
            asked.append({from, to});
            *cancel = from <= expandAt || to <= expandAt;
        });
        header.moveSection(GridFixture::Name, expandAt); // as a drag of the header does
        QCOMPARE(f.grid.column(GridFixture::Name).displayPosition(), GridFixture::Name);
        header.moveSection(GridFixture::Name, GridFixture::Flag);
        QCOMPARE(asked, (QList<QPair<int, int>>{{GridFixture::Name, expandAt}, {GridFixture::Name, GridFixture::Flag}}));
        QCOMPARE(f.grid.column(GridFixture::Name).displayPosition(), int(GridFixture::Flag));
        // A move changes only the display position, so the caption still finds the same logical
        // index.
        QCOMPARE(f.grid.column(u"Name"_s).index(), int(GridFixture::Name));

        // A click on the moved header reports its own index, and no column
        // stays selected.
        QSignalSpy clicks(&f.grid, &GridView::headClick);
        // Clicking a cell first selects row 0. A click on Name's header must then raise headClick
        // once with Name's logical index, and must select no column, leaving row 0 selected.
        click(f.grid, f.cellCentre(0, GridFixture::Time));
        const QPoint onHeader(header.sectionViewportPosition(GridFixture::Name) + 5, header.height() / 2);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, onHeader);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0][0].toInt(), int(GridFixture::Name));
        QVERIFY(f.grid.selectionModel()->selectedColumns().isEmpty());
        QCOMPARE(f.grid.selectedRows(), QList<int>{0});
    }

    void rowsAreSelectedInTheOrderChosen()
    {
        GridFixture f;
        QVERIFY(f.show());
        const int name = GridFixture::Name;
        // Ctrl-clicks build the list in click order (3, 1, 5), and ctrl-clicking row 1 again takes
        // it out. A shift-click from 8 to 10 selects the range in grid order.
        click(f.grid, f.cellCentre(3, name));
        click(f.grid, f.cellCentre(1, name), Qt::ControlModifier);
        click(f.grid, f.cellCentre(5, name), Qt::ControlModifier);
        QCOMPARE(f.grid.selectedRows(), (QList<int>{3, 1, 5}));
        click(f.grid, f.cellCentre(1, name), Qt::ControlModifier);
        QCOMPARE(f.grid.selectedRows(), (QList<int>{3, 5}));
        QCOMPARE(f.grid.selectedCount(), 2);
        click(f.grid, f.cellCentre(8, name));
        click(f.grid, f.cellCentre(10, name), Qt::ShiftModifier);
        QCOMPARE(f.grid.selectedRows(), (QList<int>{8, 9, 10}));
        QCOMPARE(f.grid.rowsOf(Rows::Selected), (QList<int>{8, 9, 10}));
        // A right press changes neither the selection nor the current row.
        click(f.grid, f.cellCentre(2, name), {}, Qt::RightButton);
        QCOMPARE(f.grid.selectedCount(), 3);
        // bookmark is the current row, still 10 from the shift-click.
        QCOMPARE(f.grid.bookmark(), 10);
        // A click below the last row clears the selection.
        f.grid.array()->resize(3, 8);
        f.grid.rebind();
        click(f.grid, f.cellCentre(1, name));
        // After the array shrinks to 3 rows, a point near the viewport's bottom lies below every
        // row, and clicking there clears the selection.
        click(f.grid, QPoint(50, f.grid.viewport()->height() - 5));
        QCOMPARE(f.grid.selectedCount(), 0);
    }

    void mouseDownComesBeforeTheCurrentRowMoves()
    {
        GridFixture f;
        QVERIFY(f.show());
        QStringList events;
        connect(&f.grid, &GridView::mouseDown, &f.grid,
                [&](Qt::MouseButton button, Qt::KeyboardModifiers, int column, QPoint) {
                    events << u"down %1 column %2 at row %3"_s.arg(int(button)).arg(column).arg(f.grid.bookmark());
                });
        connect(&f.grid, &GridView::rowColChange, &f.grid, [&](int previousRow, int) {
            events << u"moved from %1 to %2"_s.arg(previousRow).arg(f.grid.bookmark());
        });
        // In the expected events, button 1 is the left button and button 2 the right, Expand is
        // column 1 and Name is column 6. mouseDown reports the row before the move, the right
        // press moves nothing, the Down key moves without a mouseDown, and a click on the current
        // row still raises rowColChange from 7 to 7.
        click(f.grid, f.cellCentre(2, GridFixture::Expand));
        click(f.grid, f.cellCentre(4, GridFixture::Name), {}, Qt::RightButton);
        QTest::keyClick(f.grid.viewport(), Qt::Key_Down);
        f.grid.setBookmark(7); // the program's own moves raise nothing
        QCOMPARE(f.grid.bookmark(), 7);
        click(f.grid, f.cellCentre(7, GridFixture::Name)); // a change of column only
        QCOMPARE(events, (QStringList{u"down 1 column 1 at row 0"_s, u"moved from 0 to 2"_s,
                                      u"down 2 column 6 at row 2"_s, u"moved from 2 to 3"_s,
                                      u"down 1 column 6 at row 7"_s, u"moved from 7 to 7"_s}));
        // columnAtX takes x in grid coordinates, so the viewport's offset is added to the cell
        // centre.
        QCOMPARE(f.grid.columnAtX(f.grid.viewport()->x() + f.cellCentre(0, GridFixture::Time).x()), int(GridFixture::Time));
    }

    void rebindKeepsTheCurrentRowAndDropsTheSelection()
    {
        GridFixture f;
        QVERIFY(f.show());
        click(f.grid, f.cellCentre(5, GridFixture::Name));
        // Two rows are inserted at the top, and 22 rows means the fixture started with 20. The
        // current row stays at index 5 rather than following its data, while the selection is
        // dropped.
        f.array.insertRows(0, 2);
        f.grid.rebind();
        QCOMPARE(f.grid.rowCount(), 22);
        QCOMPARE(f.grid.bookmark(), 5);
        QCOMPARE(f.grid.selectedCount(), 0);
        f.grid.clearCurrentRow();
        QCOMPARE(f.grid.bookmark(), -1);
        f.array.resize(0, 8);
        f.grid.rebind();
        QCOMPARE(f.grid.rowCount(), 0);
        // With no rows, every index is out of range, so setBookmark(0) must fail.
        QCOMPARE(testing::runtimeErrorOf([&] { f.grid.setBookmark(0); }), int(guard::SubscriptOutOfRange));
    }

    void tipsComeOnlyForCellsNotFullyShown_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("tip");
        // The cases are leading and trailing blanks, a line break in a short text, and a
        // megabyte-long text after a NUL. Each is checked against fullyShown and against whether a
        // tip appears.
        QTest::newRow("cut off") << u"  A description far too long for its column to show  "_s << true;
        QTest::newRow("fully shown") << u"Short"_s << false;
        QTest::newRow("two lines") << u"a\r\nb"_s << true;
        QTest::newRow("a megabyte with a NUL") << (u"x\0"_s + u"y"_s.repeated(1 << 20)) << true;
    }

    void tipsComeOnlyForCellsNotFullyShown()
    {
        QFETCH(QString, description);
        QFETCH(bool, tip);
        GridFixture f;
        f.array.setValue(2, GridFixture::Description, CellValue(description));
        QVERIFY(f.show());
        CellTip offered;
        // The handler keeps a copy of what was offered, then empties the text when the cell is
        // fully shown, so no tip appears. Otherwise it trims the text and sets blue, which must
        // become the tip's text colour.
        connect(&f.grid, &GridView::fetchCellTips, &f.grid, [&](CellTip* cell) {
            offered = *cell;
            cell->text = cell->fullyShown ? QString() : cell->text.trimmed();
            cell->colour = QColor(0, 0, 255);
        });
        QSignalSpy asked(&f.grid, &GridView::fetchCellTips);
        QTest::mouseMove(f.grid.viewport(), f.cellCentre(5, GridFixture::Name));
        QTest::mouseMove(f.grid.viewport(), f.cellCentre(2, GridFixture::Description));
        // Over both mouse moves the spy must count exactly one request, and it must be for row 2's
        // Description.
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(offered.text, description);
        QCOMPARE(offered.column, int(GridFixture::Description));
        QCOMPARE(offered.row, 2);
        QCOMPARE(offered.fullyShown, !tip);
        QCOMPARE(QToolTip::isVisible(), tip);
        if (tip)
            QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), QColor(0, 0, 255));
        QToolTip::hideText();
    }

    void multipleLinesMeasureOnlyTheRowsShown()
    {
        // Of 5000 rows, only rows 0 and 4000 get 60 words each. Row 0 is on screen and row 4000 is
        // not until the scroll.
        GridFixture f(5000);
        f.array.setValue(0, GridFixture::Description, CellValue(u"word "_s.repeated(60)));
        f.array.setValue(4000, GridFixture::Description, CellValue(u"word "_s.repeated(60)));
        QVERIFY(f.show());
        const int oneLine = f.grid.rowHeight(1);
        QCOMPARE(f.grid.rowHeight(0), oneLine);
        f.grid.setMultipleLines(true);
        QVERIFY(f.grid.rowHeight(0) > 3 * oneLine);
        // Turning multiple lines on re-measures only rows on screen. Row 4000 grows only after
        // scrollTo shows it, and turning the option off returns it to one line.
        QCOMPARE(f.grid.rowHeight(4000), oneLine); // not shown, not measured
        f.grid.scrollTo(f.grid.model()->index(4000, GridFixture::Name), QAbstractItemView::PositionAtTop);
        QVERIFY(f.grid.rowHeight(4000) > 3 * oneLine);
        f.grid.setMultipleLines(false);
        QCOMPARE(f.grid.rowHeight(4000), oneLine);
    }

    void aDragCarriesTheSelectedRowsAsText()
    {
        GridFixture f;
        QVERIFY(f.show());
        // With nothing selected, dragData gives nothing.
        QVERIFY(!f.grid.dragData());
        click(f.grid, f.cellCentre(4, GridFixture::Name));
        click(f.grid, f.cellCentre(2, GridFixture::Name), Qt::ControlModifier);
        const auto data = f.grid.dragData();
        QVERIFY(data);
        // Lines follow selection order, so row 4 comes before row 2. They are joined by CRLF with
        // none at the end, so the split gives exactly two. Seven tabs per line means eight
        // tab-separated fields.
        const QStringList lines = data->text().split(u"\r\n"_s);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(u"0\t1\t104\tFalse\tLow\t"_s));
        QVERIFY(lines[1].startsWith(u"0\t1\t102\tFalse\tLow\t"_s));
        QCOMPARE(lines[0].count(u'\t'), 7);
    }
};

QTEST_MAIN(TestGridView)
#include "tst_gridview.moc"
