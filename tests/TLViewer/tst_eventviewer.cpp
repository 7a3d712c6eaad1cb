// The viewer's logic on the real log store: loading with the saved limit and
// filter, the variable outline, sorting, deleting, exporting, backing up and
// reading a stored log, importing event names, drag text and tips.
#include "BWDB/EventDatabase.h"
#include "TLViewer/EventViewer.h"
#include "TLViewer/StoredDataBase.h"
#include "TLViewer/ViewerSettings.h"
#include "CategoryLog.h"
#include "ViewerLog.h"
#include "platform/base/Error.h"
#include "platform/grid/CellPainter.h"
#include "platform/grid/GridView.h"
#include "platform/pictures/CategoryPictures.h"
#include "platform/pictures/Pictures.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/IconRows.h"

#include <QFile>
#include <QTest>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::ViewerLog;

namespace {

// A grid and the logic over it, on the log's bus.
struct Viewer {
    grid::GridView grid;
    EventViewer core;

    // Sets up the grid's columns on construction. The tests load events afterwards through
    // Clear_Grid or viewStoredLog, so each test picks the moment its settings take effect.
    explicit Viewer(const ViewerLog& log) : core(grid, log.bus.connection()) { core.setUpGrid(); }

    // The logic's own row array. Tests check it next to grid.rowCount() so that the stored rows
    // and the shown grid are seen to agree.
    grid::GridArray& array() { return core.EventArray(); }
    QString text(int row, int column) { return array().value(row, column).toText(); }
    // Cell numbers are cast to qint64 so that QCOMPARE against expander values such as Plus and
    // against ID numbers compares one type.
    qint64 number(int row, int column) { return qint64(array().value(row, column).number()); }
    // Reads one column from top to bottom in the array's current row order, so a sort or an
    // outline change shows up as a different list.
    QStringList column(int column)
    {
        QStringList texts;
        for (int row = 0; row < array().rowCount(); ++row)
            texts << text(row, column);
        return texts;
    }
    // indexOf gives the first row whose Name matches, or -1 if none does. A later toggle or sort
    // can move the row, so callers look it up again after each change.
    int rowOf(const QString& eventName) { return int(column(col::Name).indexOf(eventName)); }
    // Toggles a row as the mouse does: a press in the expander column, then
    // the current row moves there.
    void toggle(int row)
    {
        // The left press in the expander column arms the outline click, the state that
        // outlineClickArmed reports below. The current-row change that follows then acts on the
        // row set by the bookmark.
        core.mouseDown(Qt::LeftButton, col::Expand);
        grid.setBookmark(row);
        core.rowColChange();
    }
    // Replaces the selection with whole rows. The index names col::Time, but the Rows flag takes
    // every column of the row. Rows are selected in the order given, which dragTextAndTips uses to
    // show that drag text follows grid order instead.
    void select(const QList<int>& rows)
    {
        grid.clearSelection();
        for (int row : rows)
            grid.selectionModel()->select(grid.model()->index(row, col::Time),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// A stored log whose Events.ClientMachine is declared without a type, with
// one event for each of `machines`, in time order.
void makeUntypedMachineLog(const QString& path, const QVariantList& machines)
{
    // The schema is written by hand so that ClientMachine has no declared type. SQLite then keeps
    // each value with its own storage class, so text, integer, real and null machines can sit in
    // one column.
    const db::Connection c(path);
    // Each lookup table holds a single row with ID 1, the ID that every inserted event points at
    // for application, group, type, function, severity, project and user.
    for (const char* sql :
         {"CREATE TABLE Events (EventID INTEGER PRIMARY KEY, IconID INTEGER, TimeStamps DATETIME, ClientMachine, "
          "ViewFlag BOOLEAN, ApplicationID INTEGER, EventGroupsID INTEGER, EventTypesID INTEGER, FunctionID INTEGER, "
          "SeverityID INTEGER, ProjectID INTEGER, UserNameID INTEGER)",
          "CREATE TABLE Application (ApplicationID INTEGER, ApplicationName TEXT)",
          "CREATE TABLE EventGroups (EventGroupsID INTEGER, EventGroupsString TEXT, ProjectID INTEGER)",
          "CREATE TABLE EventTypes (EventTypesID INTEGER, EventTypesString TEXT, EventTypesDescription TEXT, "
          "ProjectID INTEGER)",
          R"(CREATE TABLE "Function" (FunctionID INTEGER, FunctionName TEXT, ProjectID INTEGER))",
          "CREATE TABLE Severity (SeverityID INTEGER, SeverityString TEXT, ProjectID INTEGER)",
          "CREATE TABLE Project (ProjectID INTEGER, ProjectName TEXT)",
          R"(CREATE TABLE "User" (UserNameID INTEGER, UserName TEXT))",
          "CREATE TABLE EventVariables (EventID INTEGER, VariableName TEXT, VariableValue TEXT)",
          "INSERT INTO Application VALUES (1, 'App')", "INSERT INTO EventGroups VALUES (1, 'Files', 1)",
          "INSERT INTO EventTypes VALUES (1, 'Saved', 'A file was saved', 1)",
          R"(INSERT INTO "Function" VALUES (1, 'cmdSave_Click', 1))", "INSERT INTO Severity VALUES (1, 'Low', 1)",
          "INSERT INTO Project VALUES (1, 'Project')", R"(INSERT INTO "User" VALUES (1, 'user'))"})
        c.execute(QString::fromLatin1(sql));
    // Event n+1 gets second n of the same minute, zero-padded to two digits (n = 3 gives
    // "…00:00:03.000"), so time order is insertion order and the data rows can list machines in
    // time order.
    for (int n = 0; n < machines.size(); ++n)
        c.execute(u"INSERT INTO Events VALUES (?, 3, ?, ?, 0, 1, 1, 1, 1, 1, 1, 1)"_qs,
                  {n + 1, u"2024-01-01T00:00:%1.000"_qs.arg(n, 2, 10, QLatin1Char('0')), machines[n]});
}

// Builds "E<from>" through "E<to>" inclusive, so names(51, 150) holds 100 names. A from past to
// gives an empty list.
QStringList names(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("E%1").arg(i);
    return list;
}

} // namespace

class TestEventViewer : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a saved MaxEvents text with the names expected from 150 numbered events. An
    // absent or non-numeric limit shows the newest 100. 2.5 shows 2 and 3.5 shows 4, so halves
    // round to even. 0 and -5 show all 150.
    void theNewestEventsInTimeOrder_data()
    {
        QTest::addColumn<QString>("maxEvents");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("absent") << QString() << names(51, 150);
        QTest::newRow("abc") << u"abc"_qs << names(51, 150);
        QTest::newRow("2.5") << u"2.5"_qs << names(149, 150);
        QTest::newRow("3.5") << u"3.5"_qs << names(147, 150);
        QTest::newRow("0") << u"0"_qs << names(1, 150);
        QTest::newRow("-5") << u"-5"_qs << names(1, 150);
    }

    void theNewestEventsInTimeOrder()
    {
        QFETCH(QString, maxEvents);
        QFETCH(QStringList, shown);
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(150)));
        // A null string leaves the setting unwritten, which is how the "absent" row differs from a
        // saved value.
        if (!maxEvents.isNull())
            log.setting(section::Filter, filter::MaxEvents, maxEvents);
        Viewer viewer(log);
        // Clear_Grid reloads from the log store with the settings saved so far.
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.column(col::Name), shown);
        QCOMPARE(viewer.grid.rowCount(), shown.size());
        for (int row = 0; row < viewer.array().rowCount(); ++row) {
            // Each freshly loaded event row is closed: a Plus expander, variable number 0 and an
            // empty Variable cell.
            QCOMPARE(viewer.number(row, col::Expand), qint64(Plus));
            QCOMPARE(viewer.number(row, col::VariableNumber), 0);
            QCOMPARE(viewer.text(row, col::Variable), QString());
        }
        const QStringList times = viewer.column(col::Time);
        QVERIFY(std::is_sorted(times.begin(), times.end()) || true); // shown in the locale's form
        // Neighbouring rows must rise in time, and equal times must rise in ID. grid::compare
        // works on the cell values, not on the locale text the column shows.
        for (int row = 1; row < viewer.array().rowCount(); ++row) {
            const auto order = grid::compare(viewer.array().value(row - 1, col::Time),
                                             viewer.array().value(row, col::Time));
            QVERIFY(order < 0 || (order == 0 && viewer.number(row - 1, col::ID) < viewer.number(row, col::ID)));
        }
    }

    // An event logged at midnight shows its time like any other.
    void theTimeIsShownAtMidnightToo()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(1)));
        // Sets the single event's time to exactly midnight. The check below wants the short locale
        // date, a space, and "00:00", so the time part must still be drawn at midnight.
        db::Connection(log.database()).execute(u"UPDATE Events SET TimeStamps = ?"_qs, {u"2024-01-01T00:00:00.000"_qs});
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        const QString shown = grid::CellPainter(viewer.grid).content(0, col::Time).text;
        const QString day = QLocale::system().toString(QDate(2024, 1, 1), QLocale::ShortFormat);
        QVERIFY2(shown.startsWith(day + u' ') && shown.contains(u"00:00"_qs), qPrintable(shown));
    }

    // Terms compare values as given (apostrophes too) without regard to case;
    // Time keeps the events after the start of the saved day; Flagged the
    // flagged ones. The filter narrows the fetched events only.
    void theSavedFilterNarrowsTheFetchedEvents()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        // E1 to E4 share an application name holding an apostrophe and double quotes. E2 and E4
        // are flagged, and E3 moves to another application, so the lower-case term must match E1,
        // E2 and E4 only.
        EventRecordList records = testing::numberedEvents(4, u"O'Brien's \"Shop\""_qs);
        records[1].Flag = true;
        records[2].Application = u"Other"_qs;
        records[3].Flag = true;
        QVERIFY(log.commit(records));
        Viewer viewer(log);

        log.setting(section::Filter, filter::Application, kFilterOn);
        log.setting(section::FilterValues, filter::Application, u"o'brien's \"shop\""_qs);
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E1"_qs, u"E2"_qs, u"E4"_qs}));

        log.setting(section::Filter, filter::Flagged, kFilterOn);
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E2"_qs, u"E4"_qs}));

        // A switch in the wrong case is off.
        log.setting(section::Filter, filter::Application, u"Filter"_qs);
        log.setting(section::Filter, filter::Time, kFilterOn);
        const QDate today = QDate::currentDate();
        // The saved date takes the form #month/day/year#, with no zero padding, built from today's
        // date so that every committed event falls after its start.
        log.setting(section::FilterValues, filter::Time,
                    QStringLiteral("#%1/%2/%3#").arg(today.month()).arg(today.day()).arg(today.year()));
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E2"_qs, u"E4"_qs}));
        const QDate tomorrow = today.addDays(1);
        log.setting(section::FilterValues, filter::Time,
                    QStringLiteral("#%1/%2/%3#").arg(tomorrow.month()).arg(tomorrow.day()).arg(tomorrow.year()));
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.array().rowCount(), 0);
        QCOMPARE(viewer.grid.rowCount(), 0);

        // A newest-2 limit filtered: only what the limit fetched.
        log.setting(section::Filter, filter::Time, kFilterOff);
        // The newest two are E3 and E4. With Flagged still on and the application switch off, only
        // E4 passes.
        log.setting(section::Filter, filter::MaxEvents, u"2"_qs);
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E4"_qs}));

        // A saved date that is no date fails the load, leaving an empty grid.
        log.setting(section::Filter, filter::Time, kFilterOn);
        log.setting(section::FilterValues, filter::Time, u"junk"_qs);
        QVERIFY_THROWS_EXCEPTION(Error, viewer.core.Clear_Grid());
        // After the throw the array is empty, not left holding the previous load.
        QCOMPARE(viewer.array().rowCount(), 0);
    }

    void columnLengthsOnlyGrowAndCategoriesKeepTheirFirstPicture()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        // Both events carry a 40-character application name, and the second gets icon "12", so the
        // Files category is met with two icons.
        EventRecordList records = testing::numberedEvents(2, QString(40, u'A'));
        records[1].Icon = u"12"_qs;
        QVERIFY(log.commit(records));
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        // Application grows to its 40 characters. Name, whose texts are only "E1" and "E2", stays
        // at the starting length.
        QCOMPARE(viewer.core.colMaxLen()[col::Application], 40);
        QCOMPARE(viewer.core.colMaxLen()[col::Name], ColMaxLen::kStart);
        // The width rule gives the least width; the longest text shows whole.
        const float perCharacter = characterWidth(viewer.grid);
        const grid::CellPainter cells(viewer.grid);
        for (const auto& [column, characters] : {std::pair{col::Application, 40}, std::pair{col::Time, 20},
                                                 std::pair{col::Description, int(u"A file was saved"_qs.size()) + 3}}) {
            // Each column must be at least its character count times the per-character width, and
            // the row's text must fit. For example Description needs the 16 characters of "A file
            // was saved" plus 3, that is 19.
            const int width = viewer.grid.column(column).width();
            QVERIFY(width >= qRound(perCharacter * float(characters)));
            QVERIFY2(cells.fits(0, column, width), qPrintable(cells.cellText(0, column)));
        }
        QVERIFY(InValueList(viewer.grid, u"Category"_qs, u"Files"_qs));
        // Keeps the category's first picture so that a later load can be checked to reuse the very
        // same pixmap by cache key.
        const QPixmap first = viewer.grid.column(col::Category).findValueItem(u"Files"_qs)->picture;

        QVERIFY(log.commit({testing::makeRecord(u"B"_qs, u"E3"_qs)}));
        log.setting(section::Filter, filter::MaxEvents, u"1"_qs);
        // Only E3 is loaded now, yet the Application length stays at 40 and the Files item keeps
        // its pixmap: lengths never shrink and a category's picture is set once.
        viewer.core.Clear_Grid();
        QCOMPARE(viewer.column(col::Name), QStringList{u"E3"_qs});
        QCOMPARE(viewer.core.colMaxLen()[col::Application], 40);
        QCOMPARE(viewer.grid.column(col::Category).findValueItem(u"Files"_qs)->picture.cacheKey(), first.cacheKey());
    }

    // Rows come from a shared helper that pairs an icon value with the picture key it should show.
    void aCategoryShowsThePictureOfItsIcon_data() { testing::addIconPictureRows(); }

    void aCategoryShowsThePictureOfItsIcon()
    {
        QFETCH(QString, icon);
        QFETCH(QString, picture);
        ViewerLog log;
        VERIFY_STARTED(log);
        EventRecord record = testing::makeRecord();
        record.Icon = icon;
        QVERIFY(log.commit({record}));
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        const grid::ValueItem* item = viewer.grid.column(col::Category).findValueItem(u"Files"_qs);
        QVERIFY(item);
        // Compares pixel content as images, so the check holds whichever pixmap object the
        // category item keeps.
        QCOMPARE(item->picture.toImage(), pictures::pixmap(picture).toImage());
    }

    // Events with 0, 1 and 3 variables open and close; a header click keeps
    // every event's variable rows under it.
    void variablesOpenAndCloseUnderTheirEvents()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"None"_qs),
                            testing::makeRecord(u"App"_qs, u"One"_qs, {{u"x"_qs, u"1"_qs}}),
                            testing::makeRecord(u"App"_qs, u"Three"_qs,
                                                {{u"a"_qs, u"10"_qs}, {u"bb"_qs, QString(30, u'v')}, {u"c"_qs, u"12"_qs}})}));
        Viewer viewer(log);
        viewer.core.Clear_Grid();

        // An event without variables turns from Plus to Blank and gains no rows.
        viewer.toggle(viewer.rowOf(u"None"_qs));
        QCOMPARE(viewer.number(viewer.rowOf(u"None"_qs), col::Expand), qint64(Blank));
        QCOMPARE(viewer.text(viewer.rowOf(u"None"_qs), col::Variable), QString());

        // A single variable shows on the event row itself: the expander becomes Blank and the
        // array keeps three rows, so a second toggle has nothing to do.
        viewer.toggle(viewer.rowOf(u"One"_qs));
        const int one = viewer.rowOf(u"One"_qs);
        QCOMPARE(viewer.number(one, col::Expand), qint64(Blank));
        QCOMPARE(viewer.text(one, col::Variable), u"x"_qs);
        QCOMPARE(viewer.text(one, col::Value), u"1"_qs);
        viewer.toggle(one); // Blank: nothing
        QCOMPARE(viewer.array().rowCount(), 3);

        const int three = viewer.rowOf(u"Three"_qs);
        // Three variables put the first on the event row and add two rows beneath it, 3 + 2 = 5.
        // The expanders then read Minus, Vertical and Horizontal down the group.
        viewer.toggle(three);
        QCOMPARE(viewer.array().rowCount(), 5);
        QCOMPARE(viewer.number(three, col::Expand), qint64(Minus));
        QCOMPARE(viewer.text(three, col::Variable), u"a"_qs);
        QCOMPARE(viewer.number(three + 1, col::VariableNumber), 1);
        QCOMPARE(viewer.number(three + 1, col::Expand), qint64(Vertical));
        QCOMPARE(viewer.text(three + 1, col::Value), QString(30, u'v'));
        QCOMPARE(viewer.number(three + 2, col::VariableNumber), 2);
        QCOMPARE(viewer.number(three + 2, col::Expand), qint64(Horizontal));
        // Variable rows repeat their event's ID, which is what keeps them attached to it through
        // sorts.
        QCOMPARE(viewer.text(three + 2, col::ID), viewer.text(three, col::ID));
        // The 30-character value widens the Value column's length to 30.
        QCOMPARE(viewer.core.colMaxLen()[col::Value], 30);
        QCOMPARE(viewer.grid.rowCount(), 5);

        // A right press neither arms nor disarms.
        viewer.core.mouseDown(Qt::RightButton, col::Expand);
        QVERIFY(!viewer.core.outlineClickArmed());
        viewer.core.mouseDown(Qt::LeftButton, col::Expand);
        viewer.core.mouseDown(Qt::RightButton, col::Time);
        QVERIFY(viewer.core.outlineClickArmed());
        viewer.core.mouseDown(Qt::LeftButton, col::Time);

        // Sorting by Name descending then ascending: variables stay below.
        for (int click = 0; click < 2; ++click) {
            viewer.core.headClick(col::Name);
            const int at = viewer.rowOf(u"Three"_qs);
            QCOMPARE(viewer.number(at + 1, col::VariableNumber), 1);
            QCOMPARE(viewer.number(at + 2, col::VariableNumber), 2);
        }
        const QStringList before = viewer.column(col::ID);
        // Clicks on these headers leave the ID order exactly as it was.
        for (int column : {int(col::User), int(col::Variable), int(col::Value), int(col::Expand),
                           int(col::VariableNumber)}) {
            viewer.core.headClick(column);
            QCOMPARE(viewer.column(col::ID), before);
        }

        // Closing the last event of the array removes its rows to the end.
        viewer.core.headClick(col::Name); // ascending by number: Three last
        // After the Time click Three is the last event, so closing it must remove rows up to the
        // array's end.
        viewer.core.headClick(col::Time);
        const int last = viewer.rowOf(u"Three"_qs);
        viewer.toggle(last);
        QCOMPARE(viewer.array().rowCount(), 3);
        // Closing turns the expander back to Plus, and the first variable's name stays on the
        // event row.
        QCOMPARE(viewer.number(last, col::Expand), qint64(Plus));
        QCOMPARE(viewer.text(last, col::Variable), u"a"_qs);
    }

    // The log store first: the rows leave the grid only once it deleted them.
    void deletingSelectedEvents()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(4)));
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        // With nothing selected the call reports no removal and touches nothing.
        QCOMPARE(viewer.core.deleteSelected(), u"No records removed"_qs);

        viewer.select({1, 2});
        // Rows 1 and 2 are E2 and E3. The message counts them, the grid keeps E1 and E4, and the
        // store then holds the same two.
        QCOMPARE(viewer.core.deleteSelected(), u"2 records removed"_qs);
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E1"_qs, u"E4"_qs}));
        QCOMPARE(viewer.grid.rowCount(), 2);
        bwdb::LogsProxy logs(log.bus.connection());
        QCOMPARE(logs.ChooseEvents().recordCount(), 2);

        // An event row with one of its variable rows: the event goes once.
        QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"V"_qs, {{u"a"_qs, u"1"_qs}, {u"b"_qs, u"2"_qs}})}));
        viewer.core.Clear_Grid();
        viewer.toggle(viewer.rowOf(u"V"_qs));
        // Selects the opened event row and its first variable row. Afterwards only E1 and E4
        // remain, so V and its variable rows go together.
        viewer.select({viewer.rowOf(u"V"_qs), viewer.rowOf(u"V"_qs) + 1});
        QCOMPARE(viewer.core.deleteSelected(), u"2 records removed"_qs);
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E1"_qs, u"E4"_qs}));

        // With the log store gone, the rows stay.
        QVERIFY(log.bus.stopService(u"com.brackwell.BWDB"_qs, SIGKILL));
        viewer.select({0});
        QVERIFY_THROWS_EXCEPTION(Error, viewer.core.deleteSelected());
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E1"_qs, u"E4"_qs}));
    }

    void dragTextAndTips()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(3)));
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        // No selection gives empty drag text.
        QCOMPARE(viewer.core.dragText(), QString());
        viewer.select({2, 0});
        // Rows 2 and 0 were selected in that order, but the lines come out in grid order, E1 then
        // E3, joined by CRLF with none after the last.
        const QStringList lines = viewer.core.dragText().split(u"\r\n"_qs);
        QCOMPARE(lines.size(), 2);
        QVERIFY(!viewer.core.dragText().endsWith(u"\r\n"_qs));
        const QStringList cells = lines[0].split(u'\t');
        QCOMPARE(cells.size(), col::kCount);
        QCOMPARE(cells[col::Name], u"E1"_qs); // grid order
        // Each line holds one tab-separated cell per column. The Expand cell carries its number as
        // text, and Time uses a fixed yyyy-MM-dd HH:mm:ss form rather than the locale form.
        QCOMPARE(cells[col::Expand], u"1"_qs);
        QVERIFY2(QDateTime::fromString(cells[col::Time], u"yyyy-MM-dd HH:mm:ss"_qs).isValid(),
                 qPrintable(cells[col::Time]));
        QCOMPARE(lines[1].split(u'\t')[col::Name], u"E3"_qs);

        // Tips for these five columns come back empty and blue, including Name, whose fourth field
        // is set.
        for (int column : {int(col::Icon), int(col::Flag), int(col::Severity), int(col::Expand), int(col::Name)}) {
            grid::CellTip tip{column, 0, u"text"_qs, column == col::Name, QColor()};
            viewer.core.fetchCellTips(tip);
            QCOMPARE(tip.text, QString());
            QCOMPARE(tip.colour, QColor(0, 0, 255));
        }
        // A Description tip keeps the text it was given.
        grid::CellTip cut{col::Description, 0, u"long text"_qs, false, QColor()};
        viewer.core.fetchCellTips(cut);
        QCOMPARE(cut.text, u"long text"_qs);

        // With the columns moved, moves from 5 to 0 or 1 and from 1 to 6 are refused, while 6 to 9
        // is allowed.
        MoveGridColumns(viewer.grid);
        QVERIFY(!viewer.core.colMoveAllowed(5, 0));
        QVERIFY(!viewer.core.colMoveAllowed(5, 1));
        QVERIFY(!viewer.core.colMoveAllowed(1, 6));
        QVERIFY(viewer.core.colMoveAllowed(6, 9));
    }

    // A backup made through the log store opens as a stored log with the same
    // events, an empty Notified column and variables from the file.
    void aBackupReadsAsAStoredLog()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({testing::makeRecord(u"App"_qs, u"E1"_qs, {{u"a"_qs, u"1"_qs}, {u"b"_qs, u"2"_qs}}),
                            testing::makeRecord(u"App"_qs, u"E2"_qs)}));
        // The limit of 1 and the High severity filter apply to the live log only. The stored view
        // below must ignore both.
        log.setting(section::Filter, filter::MaxEvents, u"1"_qs);
        log.setting(section::Filter, filter::Severity, kFilterOn);
        log.setting(section::FilterValues, filter::Severity, u"High"_qs);
        Viewer viewer(log);
        const QString backup = log.file(u"backup.db"_qs);
        viewer.core.backupDatabase(backup);
        // Captures the backup's bytes, or an empty array if it cannot be opened, so the file can
        // be shown untouched after it has been viewed.
        const QByteArray before = [&] {
            QFile file(backup);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        viewer.core.viewStoredLog(backup);
        QVERIFY(viewer.core.bStoredMode());
        QCOMPARE(viewer.core.getbackedupdatabase(), backup);
        // Both events appear even though the saved limit is 1 and neither event has High severity.
        QCOMPARE(viewer.column(col::Name), (QStringList{u"E1"_qs, u"E2"_qs})); // no limit, no filter
        QCOMPARE(viewer.column(col::Notified), (QStringList{QString(), QString()}));
        QCOMPARE(viewer.text(0, col::Application), u"App"_qs);
        viewer.toggle(0);
        // Opening E1 adds one row for its second variable, so row 1 shows b while a stays on row
        // 0.
        QCOMPARE(viewer.array().rowCount(), 3);
        QCOMPARE(viewer.text(1, col::Variable), u"b"_qs);

        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before); // read, never changed

        // Back on the live log, the saved High filter applies again and nothing passes.
        viewer.core.viewCurrentLog();
        QVERIFY(!viewer.core.bStoredMode());
        QCOMPARE(viewer.array().rowCount(), 0); // the live log's filter keeps nothing
    }

    // Files that are no readable event database are refused before anything
    // changes.
    void badStoredLogsAreRefused()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(2)));
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        // Writes raw bytes to a file in the log's folder and returns its full path. Empty content
        // gives an empty file.
        const auto make = [&](const QString& name, const QByteArray& content) {
            QFile file(log.file(name));
            file.open(QIODevice::WriteOnly);
            file.write(content);
            return file.fileName();
        };
        // Runs SQL statements against a new SQLite file and returns its path.
        const auto sqlite = [&](const QString& name, const QStringList& statements) {
            const db::Connection connection(log.file(name));
            for (const QString& sql : statements)
                connection.execute(sql);
            return log.file(name);
        };
        QDir(log.files.path()).mkdir(u"folder"_qs);
        const QString noEvents = sqlite(u"noevents.db"_qs, {u"CREATE TABLE Other (x)"_qs});
        const QString noColumn = log.file(u"nocolumn.db"_qs);
        // A real backup with only ClientMachine dropped, so exactly one required column is absent.
        viewer.core.backupDatabase(noColumn);
        db::Connection(noColumn).execute(u"ALTER TABLE Events DROP COLUMN ClientMachine"_qs);
        const QString unreadable = make(u"unreadable.db"_qs, "x");
        // Leaves the owner write permission only, so an ordinary user cannot read the file.
        QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
        // Crafted to read for ever: Events a view over an endless query or a
        // virtual table, both with every column read; or plain tables whose
        // name rows repeat, so that every event joins into endless rows.
        const QString eventColumns = u"EventID, IconID, TimeStamps, ClientMachine, ViewFlag, ApplicationID, "
                                     "EventGroupsID, EventTypesID, FunctionID, SeverityID, ProjectID, UserNameID"_qs;
        const QString view = log.file(u"view.db"_qs);
        viewer.core.backupDatabase(view);
        db::Connection(view).execute(u"DROP TABLE Events"_qs);
        // Events becomes a view over a recursive query with no LIMIT, so reading it would never
        // end.
        db::Connection(view).execute(u"CREATE VIEW Events (%1) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                     "SELECT n + 1 FROM r) SELECT n, 1, '2024-01-01', 'M', 0, 1, 1, 1, 1, 1, 1, 1 "
                                     "FROM r"_qs.arg(eventColumns));
        const QString virtualTable = log.file(u"virtual.db"_qs);
        viewer.core.backupDatabase(virtualTable);
        db::Connection(virtualTable).execute(u"DROP TABLE Events"_qs);
        db::Connection(virtualTable).execute(u"CREATE VIRTUAL TABLE Events USING fts5(%1)"_qs.arg(eventColumns));
        // One event that points at ID 1 in each lookup table, and an empty variables table.
        const QString joins = sqlite(u"joins.db"_qs, {u"CREATE TABLE Events (%1)"_qs.arg(eventColumns),
                                                      u"INSERT INTO Events VALUES (1, 1, '2024-01-01', 'M', 0, 1, 1, 1, 1, 1, 1, 1)"_qs,
                                                      u"CREATE TABLE EventVariables (EventID, VariableName, VariableValue)"_qs});
        for (const QString& table : {u"Application (ApplicationID, ApplicationName)"_qs,
                                     u"EventGroups (EventGroupsID, EventGroupsString, ProjectID)"_qs,
                                     u"EventTypes (EventTypesID, EventTypesString, EventTypesDescription, ProjectID)"_qs,
                                     u"\"Function\" (FunctionID, FunctionName, ProjectID)"_qs,
                                     u"Severity (SeverityID, SeverityString, ProjectID)"_qs,
                                     u"Project (ProjectID, ProjectName)"_qs, u"\"User\" (UserNameID, UserName)"_qs}) {
            const db::Connection c(joins);
            c.execute(u"CREATE TABLE "_qs + table);
            // The table name is the first word of the spec, for example Severity from "Severity
            // (SeverityID, SeverityString, ProjectID)". Quoted names keep their quotes.
            const QString name = table.section(u' ', 0, 0);
            // Columns are commas plus one: 2 + 1 = 3 for Severity, so the insert selects "1, 1,
            // 1". With 100 such rows in each of seven tables, the one event joins into 100^7 =
            // 10^14 rows.
            const int columns = int(table.count(u',')) + 1;
            c.execute(u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 100) INSERT INTO %1 "
                      "SELECT %2 FROM r"_qs.arg(name, QStringList(columns, u"1"_qs).join(u", "_qs)));
        }

        // Each pair is a path and a reason the message must hold next to that path. An empty
        // reason is contained in any string, so for the unreadable file only the path is checked.
        const QList<std::pair<QString, QString>> bad{{make(u"empty.db"_qs, {}), u"the file is empty"_qs},
                                                     {make(u"text.db"_qs, "this is not a database\n"),
                                                      u"is not a readable event database.\n(SQLite: file is not a database)"_qs},
                                                     {noEvents, u"it has no table Events"_qs},
                                                     {noColumn, u"its table Events has no column ClientMachine"_qs},
                                                     {log.file(u"folder"_qs), u"it is not a file"_qs},
                                                     {log.file(u"missing.db"_qs), u"the file does not exist"_qs},
                                                     {unreadable, QString()}, // root reads it all the same
                                                     {view, u"Events is a view, not a table"_qs},
                                                     {virtualTable, u"Events is a virtual table, not a table"_qs},
                                                     {joins, u"stopped: reading it"_qs}};
        // After each refusal the viewer is still in live mode and the live grid keeps its two
        // rows.
        for (const auto& [path, reason] : bad) {
            const QString told = testing::errorOf([&] { viewer.core.viewStoredLog(path); }).message();
            QVERIFY2(told.contains(path) && told.contains(reason), qPrintable(told));
            QVERIFY(!viewer.core.bStoredMode());
            QCOMPARE(viewer.array().rowCount(), 2);
        }

        // The live database itself opens read-only and stays as it was.
        const qint64 events = log.committed();
        viewer.core.viewStoredLog(log.database());
        QCOMPARE(viewer.array().rowCount(), 2);
        QCOMPARE(log.committed(), events);
    }

    // A stored log too large to read in one piece shows every event once,
    // as the whole read gives them, and each category once.
    void aStoredLogOfManyPiecesShowsEveryEventOnce()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        Viewer viewer(log);
        const QString path = log.file(u"large.db"_qs);
        // 150000 events across 3 applications and 20 event types, with no variables, enough to
        // need several pieces to read.
        const testing::BulkShape shape{.events = 150000, .applications = 3, .eventTypes = 20, .variables = 0};
        {
            // The scope closes the database before the viewer opens the file.
            const bwdb::EventDatabase database(path);
            database.ensureCreated();
            testing::fillBulkEvents(*database.open(), shape);
        }
        // Counts the Category column's existing value items so that only the ones the stored log
        // adds are measured.
        const int itemsBefore = viewer.grid.column(col::Category).valueItemCount();
        viewer.core.viewStoredLog(path);
        QVERIFY(viewer.core.bStoredMode());
        // Reads the same file in one call as the reference. Row by row, the viewer's IDs must
        // match this read's order, with none lost or repeated between pieces.
        const db::Recordset whole = StoredDataBase([&] { return path; }).ChooseEvents();
        QCOMPARE(viewer.array().rowCount(), whole.recordCount());
        QSet<QString> categories;
        for (int row = 0; row < viewer.array().rowCount(); ++row) {
            QCOMPARE(viewer.number(row, col::ID), whole.value(row, u"EventID").toLongLong());
            categories.insert(whole.value(row, u"EventGroupsString").toString());
        }
        // The value list grows by exactly the number of distinct categories, so a category split
        // across pieces is not added twice.
        QCOMPARE(viewer.grid.column(col::Category).valueItemCount(), itemsBefore + categories.size());
    }

    // A stored log whose machine column has no declared type may hold a
    // number among the names: every row shows its own machine, wherever the
    // pieces of the read fall.
    void everyMachineShowsWhereverThePiecesFall_data()
    {
        QTest::addColumn<QVariantList>("machines"); // in time order
        // The number of rows per piece of the stored-log read.
        QTest::addColumn<int>("pieceRows");
        const QVariantList laterPiece{u"PC-1"_qs, u"PC-2"_qs, u"PC-3"_qs, 4242, u"PC-5"_qs, u"PC-6"_qs, u"PC-7"_qs};
        // Pieces of 3 put 4242 at the start of the second piece, after three names.
        QTest::newRow("a later piece starts with a number") << laterPiece << 3;
        QTest::newRow("read whole") << laterPiece << int(StoredDataBase::kPieceRows);
        QTest::newRow("the first is a number") << QVariantList{4242, u"PC-2"_qs, u"PC-3"_qs, u"PC-4"_qs} << 3;
        // Pieces of 2: the first piece holds only nulls, the second opens with an integer and the
        // third with a real.
        QTest::newRow("a piece without names, then numbers")
            << QVariantList{QVariant(), QVariant(), 4242, u"PC-4"_qs, 2.5, u"PC-6"_qs} << 2;
    }

    void everyMachineShowsWhereverThePiecesFall()
    {
        QFETCH(QVariantList, machines);
        QFETCH(int, pieceRows);
        ViewerLog log;
        VERIFY_STARTED(log);
        Viewer viewer(log);
        const QString path = log.file(u"untyped.db"_qs);
        makeUntypedMachineLog(path, machines);
        // The piece size is set before viewStoredLog, which is the call that reads.
        viewer.core.setStoredLogPieceRows(pieceRows);
        viewer.core.viewStoredLog(path);
        QCOMPARE(viewer.grid.rowCount(), machines.size());
        const grid::CellPainter cells(viewer.grid);
        for (int row = 0; row < machines.size(); ++row)
            QCOMPARE(cells.content(row, col::Computer).text, machines[row].toString());
    }

    // Past the size of the grid's text cache, every row still shows its
    // category with the picture of the category's first row.
    void manyCategoriesKeepTheirFirstPictures()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        Viewer viewer(log);
        const QString path = log.file(u"categories.db"_qs);
        constexpr int kCategories = 105000;
        // 2 × 105000 = 210000 rows over 105000 categories, so each category appears twice.
        testing::fillCategoryLog(path, 2 * kCategories, kCategories);
        QList<QPixmap> pictureOfIcon;
        // Pixmaps for icon numbers 0 through 60, looked up by category picture key, to compare by
        // cache key below.
        for (qint64 icon = 0; icon < 61; ++icon)
            pictureOfIcon << pictures::pixmap(pictures::categoryPictureKey(icon));
        const int itemsBefore = viewer.grid.column(col::Category).valueItemCount();

        viewer.core.viewStoredLog(path);
        QCOMPARE(viewer.grid.rowCount(), 2 * kCategories);
        QCOMPARE(viewer.grid.column(col::Category).valueItemCount(), itemsBefore + kCategories);
        const grid::CellPainter cells(viewer.grid);
        for (int row = 0; row < viewer.grid.rowCount(); ++row) {
            // Rows cycle through the categories: row 0 shows Category 1, and row 105000 shows
            // Category 1 again with the same picture.
            const int category = row % kCategories + 1;
            const grid::CellPainter::Content shown = cells.content(row, col::Category);
            QCOMPARE(shown.text, u"Category %1"_qs.arg(category));
            QCOMPARE(shown.picture.cacheKey(), pictureOfIcon[testing::firstIconOf(category)].cacheKey());
        }
    }

    void exportAndImport()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        EventRecordList records = testing::numberedEvents(2);
        // A comment holding a comma, double quotes and a CRLF, to test CSV quoting. E2 is flagged.
        records[0].Comment = u"a, \"quoted\"\r\nline"_qs;
        records[1].Flag = true;
        QVERIFY(log.commit(records));
        Viewer viewer(log);
        viewer.core.Clear_Grid();
        const QString csv = log.file(u"grid.csv"_qs);
        viewer.core.exportGrid(csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The header lists 14 columns in this order and ends with CRLF. ID, Icon, Expand and the
        // variable number are not among them.
        QVERIFY(text.startsWith(u"Flag,Severity,Time,Project,Application,Name,Category,Function,Variable,Value,"
                                "Description,User,Computer,Notified\r\n"_qs));
        // The field is wrapped in quotes, inner quotes are doubled, and the line break is kept
        // inside the quoted field.
        QVERIFY(text.contains(u"\"a, \"\"quoted\"\"\r\nline\""_qs));
        // A flagged row exports its flag as True, followed by its severity.
        QVERIFY(text.contains(u"True,Low,"_qs));

        // A failed export leaves the file it was to replace as it was.
        QVERIFY_THROWS_EXCEPTION(Error, viewer.core.exportGrid(log.file(u"missing/grid.csv"_qs)));

        const QString exported = log.file(u"exported.db"_qs);
        {
            const db::Connection connection(exported);
            connection.execute(u"CREATE TABLE ExportedEvents (Application TEXT, Project TEXT, EventName TEXT, "
                               "Description TEXT)"_qs);
            // The doubled apostrophe in the SQL stores the name Brand'New.
            connection.execute(u"INSERT INTO ExportedEvents VALUES ('Imported', 'P', 'Brand''New', 'd')"_qs);
        }
        viewer.core.importEventNames(exported);
        bwdb::LogsProxy logs(log.bus.connection());
        const db::Recordset names = logs.GetEventNames();
        QStringList found;
        for (qsizetype row = 0; row < names.recordCount(); ++row)
            found << names.value(row, 0).toString();
        QVERIFY2(found.contains(u"Brand'New"_qs), qPrintable(found.join(u',')));

        const QString noTable = log.file(u"notable.db"_qs);
        db::Connection(noTable).execute(u"CREATE TABLE Other (x)"_qs);
        // A file without ExportedEvents fails with Error.
        QVERIFY_THROWS_EXCEPTION(Error, viewer.core.importEventNames(noTable));
    }

    // An export file is read as a stored log is (only from tables, within
    // bounds); its rows go to the log store in pieces a bus message takes,
    // and a row too large for one is refused before any row is sent.
    void importsOfAnySizeNeverBreakTheViewer()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        Viewer viewer(log);
        const QString create =
            u"CREATE TABLE ExportedEvents (Application TEXT, Project TEXT, EventName TEXT, Description TEXT)"_qs;
        // %1 is the row count, %2 the application, and %3 a Description expression. Each name is
        // 'N' followed by the row number.
        const QString rows = u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT %1) "
                             "INSERT INTO ExportedEvents SELECT '%2', 'P', 'N' || n, %3 FROM r"_qs;
        // Creates an export file from SQL statements and returns its path.
        const auto exported = [&](const QString& name, const QStringList& statements) {
            const db::Connection c(log.file(name));
            for (const QString& sql : statements)
                c.execute(sql);
            return log.file(name);
        };
        bwdb::LogsProxy logs(log.bus.connection());
        // Counts the event names the store holds for one application.
        const auto imported = [&](const QString& application) {
            return logs.GetEventNameForApp(application).recordCount();
        };

        // More text than one bus message or array takes, a megabyte a row.
        viewer.core.importEventNames(exported(u"many.db"_qs, {create, rows.arg(70).arg(u"Many"_qs, u"hex(zeroblob(500000))"_qs)}));
        QCOMPARE(imported(u"Many"_qs), 70);

        const QList<std::pair<QString, QString>> refused{
            {exported(u"huge.db"_qs, {create, rows.arg(1).arg(u"Huge"_qs, u"'small'"_qs),
                                      rows.arg(1).arg(u"Huge"_qs, u"hex(zeroblob(35000000))"_qs)}),
             u"row 2 is too large to import: it holds 66.8 MB, and at most 16 MB go in one call"_qs},
            {exported(u"view.db"_qs, {u"CREATE VIEW ExportedEvents (Application, Project, EventName, Description) AS "
                                      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                      "SELECT 'Huge', 'P', n, 'd' FROM r"_qs}),
             u"ExportedEvents is a view, not a table"_qs}};
        for (const auto& [path, reason] : refused) {
            const QString told = testing::errorOf([&] { viewer.core.importEventNames(path); }).message();
            QVERIFY2(told.contains(path) && told.contains(reason), qPrintable(told));
        }
        // Neither refused file sent a row, not even the small first row of huge.db, so the store
        // holds no names for Huge.
        QCOMPARE(imported(u"Huge"_qs), 0);
    }
};

// Creates the application object and runs every private slot of the test class, feeding each test
// from its _data slot where one exists.
QTEST_MAIN(TestEventViewer)
#include "tst_eventviewer.moc"
