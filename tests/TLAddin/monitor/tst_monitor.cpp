/*
 * Drives the tool window docAddIn against the real log store on a private bus. Each test gets a
 * fresh MonitorHarness through MonitorTestCase, opens projects, commits events with h.log and
 * starts the document. It then inspects the grid array, the grid view, the status line, stored
 * settings and the text of report forms. Handlers are called directly: menu and toolbar clicks,
 * KeyDown, MouseDown and the poll timer's tick. waitForLoads lets the event loop finish any load
 * before the checks. Dialogs are answered through the harness's script, and a report's text is
 * collected in a list so that tests can count how often a failure was reported.
 */
#include "MonitorHarness.h"

#include "tests/fixtures/IconRows.h"
#include "tests/fixtures/PdfText.h"
#include "tests/windows/CaptionCheck.h"

#include "tests/platform/ide/IdeFixtures.h"

#include "BWDB/DatabaseLock.h"
#include "BWDB/client/LogsProxy.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/monitor/ConfigFlags.h"
#include "TLAddin/monitor/EventColumns.h"
#include "TLAddin/monitor/frmConfig.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/grid/CellPainter.h"
#include "platform/pictures/Pictures.h"
#include "platform/registry/SettingsStore.h"
#include "platform/widgets/FlatPictureButton.h"
#include "tests/TLAddin/editor/FormControls.h"

#include <QClipboard>

#include <csignal>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTreeWidgetItem>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace tracelet;
using namespace tracelet::monitor;
using namespace Qt::StringLiterals;

namespace {

// The names openProjects gives the first two projects.
const QString kP1 = u"Project1"_s;
const QString kP2 = u"Project2"_s;

// Reads the data marshal's Pause setting for one project or for "All". "(none)" comes back when no
// value is stored.
QString pauseFlag(const QString& project)
{
    return settings::get(u"TL2KDataMarshall"_s, u"Pause"_s, project, u"(none)"_s);
}

// Tests store these before start(), so the document finds them when it sets up.
void storeConfig(const QString& key, const QString& value)
{
    settings::save(u"Tracelet2000"_s, u"Config"_s, key, value);
}

// Gives an empty string for a file that cannot be opened, so a missing export fails the line count
// rather than the read.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The tool window over the real log store on a private bus.
class TestMonitor : public MonitorTestCase {
    Q_OBJECT

private slots:
    void startUpShowsEveryOpenProjectsEventsInTimeOrder()
    {
        MonitorHarness& h = *h_;
        h.openProjects(2);
        // Six events: three for Project1, two for Project2, and one for a project that is not
        // open, logged earliest at 30 s.
        const QList<qint64> ids = h.log({{kP1, 60000}, {kP2, 120000}, {kP1, 180000}, {kP2, 240000}, {kP1, 300000},
                                         {u"Elsewhere"_s, 30000}});
        docAddIn& doc = h.start();
        // Only the five open-project events show, interleaved by time rather than grouped by
        // project.
        QCOMPARE(h.shownIds(), ids.mid(0, 5));
        QCOMPARE(h.status(), u"2 events retrieved."_s); // the last project's load
        // The poll timer runs once the start-up load is done.
        QVERIFY(doc.tmrCheckDB.isActive());
        QCOMPARE(h.grid().rowCount(), 5);
        QCOMPARE(h.array().value(1, Project).text(), kP2);
        // Event rows start closed, with the same Expand value that closing an outline leaves.
        QCOMPARE(h.array().value(0, Expand).number(), 1.0);
        QCOMPARE(h.array().value(0, Category).text(), u"Files"_s);
        // By default the Application and ID columns are hidden and Project is shown.
        QVERIFY(!h.grid().column(u"Application"_s).isVisible());
        QVERIFY(h.grid().column(u"Project"_s).isVisible());
        QVERIFY(!h.grid().column(u"ID"_s).isVisible());
        // A second set-up changes nothing.
        doc.SetupGrid();
        // The value-item counts match one set-up's, so a repeated SetupGrid does not add its items
        // twice. Category has one item, for the one category logged.
        QCOMPARE(h.grid().column(u"Expand"_s).valueItemCount(), 5);
        QCOMPARE(h.grid().column(u"Flag"_s).valueItemCount(), 2);
        QCOMPARE(h.grid().column(u"Severity"_s).valueItemCount(), 3);
        QCOMPARE(h.grid().column(u"Category"_s).valueItemCount(), 1);
    }

    // An event logged at midnight shows its time like any other.
    void theTimeIsShownAtMidnightToo()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        // 14 hours after base() is midnight at the start of 6 March.
        h.log({{kP1, 14 * 3600 * 1000}}); // base() is 10:00
        h.start();
        // The text the painter puts in the first row's Time cell.
        const QString shown = grid::CellPainter(h.grid()).content(0, Time).text;
        const QString day = QLocale::system().toString(QDate(2024, 3, 6), QLocale::ShortFormat);
        // The short date of 6 March and 00:00 must both be there, so the time part is not dropped
        // at midnight.
        QVERIFY2(shown.startsWith(day + u' ') && shown.contains(u"00:00"_s), qPrintable(shown));
    }

    // Rows of icon text and picture key, shared with other icon tests.
    void aCategoryShowsThePictureOfItsIcon_data() { testing::addIconPictureRows(); }

    void aCategoryShowsThePictureOfItsIcon()
    {
        QFETCH(QString, icon);
        QFETCH(QString, picture);
        MonitorHarness& h = *h_;
        h.openProjects(1);
        // Each row logs one event whose category carries the icon under test.
        h.log({{.project = kP1, .msAfterBase = 1000, .category = u"Reports"_s, .icon = icon}});
        h.start();
        const grid::ValueItem* item = h.grid().column(u"Category"_s).findValueItem(u"Reports"_s);
        QVERIFY(item);
        // The category's value item must show the same picture the library gives for that key; the
        // pixmaps are compared as images.
        QCOMPARE(item->picture.toImage(), pictures::pixmap(picture).toImage());
    }

    void startUpWithNoProjectStillPolls()
    {
        // With no project open there is nothing to load, yet the poll is started.
        docAddIn& doc = h_->start();
        QCOMPARE(h_->array().rowCount(), 0);
        QVERIFY(doc.tmrCheckDB.isActive());
    }

    void aPollAppendsLaterEventsOnceEvenInTheSameSecond()
    {
        MonitorHarness& h = *h_;
        h.openProjects(2);
        QList<qint64> ids = h.log({{kP1, 1000}, {kP2, 2000}, {kP1, 3000}});
        h.start();
        // 200 ms after the newest shown: the same second.
        ids += h.log({{kP2, 3200}, {kP1, 4000}});
        // The events at 3.2 s and 4 s follow the newest shown at 3 s. The poll must append both,
        // and a second poll must not add either again.
        h.poll();
        QCOMPARE(h.shownIds(), ids);
        h.poll();
        QCOMPARE(h.shownIds(), ids);
    }

    void aPollSkipsWhileAProjectRunsOrRowsAreSelected()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        h.start();
        const qint64 later = h.log({{kP1, 5000}}).first();
        // While the project runs, a poll leaves the rows as they are.
        h.vbe.setRunning(true);
        h.poll();
        QCOMPARE(h.array().rowCount(), 2);
        h.vbe.setRunning(false);
        // A selected row also holds the poll back.
        h.select({0});
        h.poll();
        QCOMPARE(h.array().rowCount(), 2);
        h.grid().clearSelection();
        h.poll(); // the first poll after catches up
        QCOMPARE(h.shownIds().last(), later);
    }

    void aPollWithOneRowReloadsAll()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        const QList<qint64> first = h.log({{kP1, 1000}});
        h.start();
        // Only one row is shown, so the poll reads everything again: the event at 0.5 s lands
        // before the first one instead of being appended.
        const QList<qint64> more = h.log({{kP1, 500}, {kP1, 2000}});
        h.poll();
        QCOMPARE(h.shownIds(), (QList<qint64>{more[0], first[0], more[1]}));
    }

    void aRepeatedPollFailureIsReportedOnce()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        h.start();
        // MostRecent must be a number; "abc" makes each poll fail.
        settings::save(u"Tracelet2000"_s, u"Config"_s, u"MostRecent"_s, u"abc"_s);
        QStringList reports;
        // One Ignore answer, for the single report the two failing polls should raise.
        h.test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        h.poll();
        h.poll();
        // The second failure in a row is not reported again, but the status line still shows the
        // error.
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().contains(u"Procedure Name: tmrCheckDB_Timer"_s));
        QVERIFY(h.status().startsWith(u"Error 13"_s));
        // Back to a valid value.
        settings::save(u"Tracelet2000"_s, u"Config"_s, u"MostRecent"_s, u"0"_s);
        h.poll(); // succeeds: the next failure is reported again
        settings::save(u"Tracelet2000"_s, u"Config"_s, u"MostRecent"_s, u"abc"_s);
        // A new answer, for the report the next failure raises.
        h.test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        h.poll();
        QCOMPARE(reports.size(), 2);
    }

    // The log store ends: the next poll starts it again and says so once, in
    // plain words. It ends again and cannot start for a while (another
    // process holds its database): the same failure, told in the status line
    // only. The first poll once it can start shows the new events.
    void aLogStoreRestartIsReportedOnceAndThePollCarriesOn()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        h.start();
        QStringList reports;
        h.test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        // SIGKILL gives the store no chance to shut down. The poll that follows restarts it and
        // raises the one report.
        QVERIFY(h.bus.stopService(u"com.brackwell.BWDB"_s, SIGKILL));
        h.poll();
        QVERIFY(h.bus.stopService(u"com.brackwell.BWDB"_s, SIGKILL));
        {
            // While this lock holds the database the store cannot start, so the poll can only
            // report through the status line. The lock is released at the end of the block.
            const bwdb::DatabaseLock held{bwdb::EventDatabase(h.bus.dataDir() + u"/BWTracelet2000.db"_s)};
            h.poll();
            QVERIFY2(h.status().contains(u"The log store cannot be reached"_s), qPrintable(h.status()));
        }
        // Logged after the lock is gone; the next poll must restart the store and show this event.
        const qint64 later = h.log({{kP1, 5000}}).first();
        h.poll();
        // Both restarts together raised a single report.
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().contains(u"The log store stopped while this program was using it."_s),
                 qPrintable(reports.first()));
        QCOMPARE(h.shownIds().last(), later);
    }

    void theOutlineOpensAndClosesAnEvent()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        // The first event has three variables and the second has none.
        h.log({{kP1, 1000, {{u"strFile"_s, u"a.txt"_s}, {u"lngCount"_s, u"3"_s}, {u"x"_s, u"y"_s}}}, {kP1, 2000}});
        docAddIn& doc = h.start();
        // A left press in the Expand column arms; a right press leaves it.
        doc.TDBGrid1_MouseDown(Qt::LeftButton, Expand, {});
        QVERIFY(doc.bOutlineClick);
        // The right press brings up the context menu, which is hidden again at once; the armed
        // click survives it.
        doc.TDBGrid1_MouseDown(Qt::RightButton, Time, {});
        doc.mnuClick->hide();
        QVERIFY(doc.bOutlineClick);
        h.grid().setBookmark(0);
        // Moving to row 0 with the click armed opens event 0. Its first variable fills the event
        // row and two rows follow, so the array grows from 2 to 4.
        doc.TDBGrid1_RowColChange();
        QVERIFY(!doc.bOutlineClick);
        // The grid view catches up only when this timer fires, hence the retry before its row
        // count is checked.
        QVERIFY(doc.tmrExpandRebind.isActive());
        QCOMPARE(h.array().rowCount(), 4);
        QCOMPARE(h.array().value(0, Variable).text(), u"strFile"_s);
        QCOMPARE(h.array().value(2, Expand).number(), 4.0);
        QTRY_VERIFY(!doc.tmrExpandRebind.isActive());
        QCOMPARE(h.grid().rowCount(), 4);

        // A second armed click on the same row closes the event: the two added rows go, and the
        // event row keeps its first variable's name.
        doc.TDBGrid1_MouseDown(Qt::LeftButton, Expand, {});
        h.grid().setBookmark(0);
        doc.TDBGrid1_RowColChange();
        QCOMPARE(h.array().rowCount(), 2);
        QCOMPARE(h.array().value(0, Expand).number(), 1.0);
        QCOMPARE(h.array().value(0, Variable).text(), u"strFile"_s);

        // The event without variables: Blank, nothing added.
        doc.TDBGrid1_MouseDown(Qt::LeftButton, Expand, {});
        h.grid().setBookmark(1);
        doc.TDBGrid1_RowColChange();
        QCOMPARE(h.array().rowCount(), 2);
        QCOMPARE(h.array().value(1, Expand).number(), 0.0);
    }

    void deleteSelectedDeletesInTheStoreThenTheRows()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        const QList<qint64> ids = h.log({{kP1, 1000}, {kP1, 2000}, {kP1, 3000}});
        docAddIn& doc = h.start();
        // Nothing is selected, so nothing is removed and the poll goes on.
        doc.mnuDeleteSelected_Click();
        QCOMPARE(h.status(), u"No events removed"_s);
        QVERIFY(doc.tmrCheckDB.isActive());
        // Rows 2 and 0 go, and the middle event is all that is left.
        h.select({2, 0});
        doc.mnuDeleteSelected_Click();
        QCOMPARE(h.status(), u"2 events removed"_s);
        QCOMPARE(h.shownIds(), QList<qint64>{ids[1]});
        QVERIFY(doc.tmrCheckDB.isActive());
        doc.UserDocument_KeyDown(116, 0); // F5 reads the store again
        // After the reload the store agrees: the two deleted events are gone from it too.
        QVERIFY(h.waitForLoads());
        QCOMPARE(h.shownIds(), QList<qint64>{ids[1]});
    }

    void aFailedDeletionKeepsTheRowsAndThePoll()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        const QList<qint64> ids = h.log({{kP1, 1000}, {kP1, 2000}});
        docAddIn& doc = h.start();
        // The store goes away: the window's object in it is gone too.
        QVERIFY(h.bus.stopService(u"com.brackwell.BWDB"_s, SIGTERM));
        QStringList reports;
        // Answers for the two expected reports, queued in order: Abort, then Ignore.
        h.test.script.answerForm(pressInReport(kAbortButton, &reports));
        h.test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        h.select({0});
        // An Abort can end the handler with RuntimeFailure. It is caught so that the checks below
        // still run.
        try {
            doc.tlbDelete_Click();
        } catch (const guard::RuntimeFailure&) {
        }
        QCOMPARE(reports.size(), 2);
        // The toolbar button reports under the menu handler's name, so it goes through
        // mnuDeleteSelected_Click.
        QVERIFY(reports[0].contains(u"Procedure Name: mnuDeleteSelected_Click"_s));
        // The rows stay as they were, since the store never deleted them.
        QCOMPARE(h.shownIds(), ids);
        QVERIFY(doc.tmrCheckDB.isActive());
    }

    void pauseAndResume()
    {
        MonitorHarness& h = *h_;
        h.openProjects(2);
        h.log({{kP1, 1000}, {kP2, 2000}});
        docAddIn& doc = h.start();
        // With no selection the command only reports in the status line.
        doc.mnuPauseSelected_Click();
        QCOMPARE(h.status(), u"No projects selected"_s);
        h.select({1});
        doc.mnuPauseSelected_Click();
        QCOMPARE(h.status(), u"Selected projects paused."_s);
        // Only the selected row's project, Project2, is flagged; Project1 keeps no entry.
        QCOMPARE(pauseFlag(kP2), u"True"_s);
        QCOMPARE(pauseFlag(kP1), u"(none)"_s);
        doc.UserDocument_KeyDown(72, 2); // Ctrl+H: all, whatever the selection
        QCOMPARE(h.status(), u"All projects paused"_s);
        QCOMPARE(pauseFlag(u"All"_s), u"True"_s);
        h.select({0, 1});
        doc.tlbPlay_Click(); // two rows: the selection, no full stop
        QCOMPARE(h.status(), u"Selected projects resumed"_s);
        QCOMPARE(pauseFlag(kP2), u"(none)"_s); // the marshal keeps no flag for a resumed project
        // The All flag from Ctrl+H survives resuming a selection.
        QCOMPARE(pauseFlag(u"All"_s), u"True"_s);
        h.grid().clearSelection();
        // With no selection the play button resumes everything and clears the All flag.
        doc.tlbPlay_Click();
        QCOMPARE(h.status(), u"All projects resumed"_s);
        QCOMPARE(pauseFlag(u"All"_s), u"(none)"_s);
    }

    void copyAndDragCarryTheSelectedRows()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        docAddIn& doc = h.start();
        // Row 1 is selected before row 0, and the copied lines follow that order.
        h.select({1, 0});
        doc.UserDocument_KeyDown(67, 3); // Ctrl+Shift+C
        QCOMPARE(h.status(), u"2 events copied to clipboard"_s);
        const QString text = QGuiApplication::clipboard()->text();
        // Rows are joined with CR LF and cells with tabs: one line per selected row, 18 cells
        // each.
        const QStringList lines = text.split(u"\r\n"_s);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split(u'\t').size(), 18);
        QVERIFY(lines[0].startsWith(u"0\t1\t2\t"_s)); // Variable Number, Expand, the second row's ID
        // The drag carries the same text as the copy.
        const std::unique_ptr<QMimeData> drag = doc.TDBGrid1_OLEStartDrag();
        QCOMPARE(drag->text(), text);
    }

    void exportWritesOnlyWhenAFileIsChosen()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        docAddIn& doc = h.start();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.csv"_s);
        // No file is chosen, so nothing is written.
        h.test.script.answerFile(std::nullopt);
        doc.mnuExportAll_Click();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(h.test.script.shown().last().defaultText, u"CSV"_s); // a never-saved project
        // Now a path is chosen, and the toolbar button exports all rows.
        h.test.script.answerFile(path);
        doc.tlbExport_Click();
        QCOMPARE(h.status(), u"2 events exported to "_s + path);
        // The last CR LF leaves an empty part, which SkipEmptyParts drops. A header line plus the
        // two events makes three.
        const QStringList lines = readFile(path).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(u"Flag,Severity,Time,"_s));
    }

    // Every button shows a picture of its own: none is blank, none is
    // another button's or one of the grid's.
    void everyToolbarButtonWearsAPictureOfItsOwn()
    {
        docAddIn& doc = h_->start();
        const QList<widgets::FlatPictureButton*> buttons{doc.tlbPlay,        doc.tlbPause,        doc.tlbMaintain,
                                                         doc.tlbStop,        doc.tlbPageSetup,    doc.tlbPrintPreview,
                                                         doc.tlbPrint,       doc.tlbExport,       doc.tlbConfig,
                                                         doc.tlbDelete};
        // The face a button paints in its Normal state, as an image so that faces compare pixel by
        // pixel.
        const auto face = [&](widgets::FlatPictureButton& button) {
            return button.facePicture(widgets::FlatPictureButton::Normal).toImage();
        };
        // A probe the size of a toolbar button wears each library picture in turn, so library
        // faces are drawn the same way as the buttons' faces.
        widgets::FlatPictureButton probe{QString()};
        probe.resize(buttons.first()->size());
        QList<QImage> others;
        for (const QString& key : pictures::keys()) {
            probe.setPicture(pictures::pixmap(key));
            others << face(probe);
        }
        // Each button's face is added to the list after its check, so a later button may not
        // repeat an earlier one's.
        for (widgets::FlatPictureButton* button : buttons) {
            const QImage mine = face(*button);
            QVERIFY2(!others.contains(mine), qPrintable(button->objectName()));
            others << mine;
        }
    }

    // With AutoSize on, each sized column shows its texts and its header
    // whole, never narrower than the width rule gives; so do the picture
    // columns.
    void autosizedColumnsShowTheirTextsWhole()
    {
        MonitorHarness& h = *h_;
        // Set before start() so the document sizes its columns as it loads. GridDisplay Both shows
        // the Application and Project columns too.
        storeConfig(u"AutoSize"_s, u"True"_s);
        storeConfig(u"GridDisplay"_s, u"Both"_s);
        h.openProjects(1);
        const QList<std::pair<QString, QString>> variables{{u"strPath"_s, u"C:\\Data\\Payroll\\April\\wages.csv"_s},
                                                           {u"n"_s, u"1"_s}};
        // The long path value and the long category make columns whose width depends on their
        // text.
        h.log({{kP1, 1000, variables, u"Files and their folders"_s}, {kP1, 2000}});
        docAddIn& doc = h.start();
        h.grid().setBookmark(0);
        // Opens the first event so that variable rows are measured too; rebind makes the grid view
        // show them.
        doc.ExpandOutline(u"Current"_s);
        h.grid().rebind();
        // The event row, one further variable row, and the second event.
        QCOMPARE(h.array().rowCount(), 3);
        // The per-character factor these checks use: Time needs at least 14 of it, and Description
        // its longest text plus 3.
        const double S = 8.5 * 0.9;
        QVERIFY(h.grid().column(u"Time"_s).width() >= int(S * 14));
        QVERIFY(h.grid().column(u"Description"_s).width() >= int(S * (doc.colMaxLen[Description] + 3)));
        const grid::CellPainter cells(h.grid());
        const QFontMetrics metrics(h.grid().font());
        for (int column = Expand; column < kColumnCount; ++column) {
            const grid::GridColumn& c = h.grid().column(column);
            if (!c.isVisible())
                continue;
            // Columns with a header style are not measured by caption, except Expand. Each
            // measured caption needs 4 pixels beyond its text.
            if (c.headerStyle().isEmpty() || column == Expand) // Flag and Severity show a picture
                QVERIFY2(metrics.horizontalAdvance(c.caption()) + 4 < c.width(), qPrintable(c.caption()));
            // Every cell of every visible column must fit its column's width.
            for (int row = 0; row < h.array().rowCount(); ++row)
                QVERIFY2(cells.fits(row, column, c.width()),
                         qPrintable(c.caption() + u": "_s + cells.cellText(row, column)));
        }
    }

    // The grid shows its set-up columns and settings from the start, before
    // the first rows of the load come.
    void theGridIsSetUpBeforeTheFirstRowsCome()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        // startLoading returns before the load ends, so the checks below see the grid with no rows
        // yet.
        h.startLoading();
        QCOMPARE(h.grid().rowCount(), 0);
        QVERIFY(!h.grid().column(u"Variable Number"_s).isVisible());
        QVERIFY(h.grid().column(u"Expand"_s).translates());
        QVERIFY(!h.grid().column(u"Application"_s).isVisible());
        QCOMPARE(h.grid().font().family(), u"MS Sans Serif"_s);
        // Once the load ends, the two events are there.
        QVERIFY(h.waitForLoads());
        QCOMPARE(h.grid().rowCount(), 2);
    }

    void theExportProposesAFileBesideTheProject_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("proposed");
        // A saved project proposes a file with the same base name and the CSV extension, in the
        // project's folder.
        QTest::newRow("a project file") << u"Payroll.vbp"_s << u"Payroll.CSV"_s;
        // With no dot in the project's file name, the proposal is CSV alone, in that folder.
        QTest::newRow("a name without a dot") << u"Payroll"_s << u"CSV"_s;
    }

    void theExportProposesAFileBesideTheProject()
    {
        QFETCH(QString, project);
        QFETCH(QString, proposed);
        MonitorHarness& h = *h_;
        h.openProjects(1);
        docAddIn& doc = h.start();
        QTemporaryDir dir;
        // Gives the active project a file in the temporary folder.
        h.vbe.ActiveVBProject().SaveAs(dir.filePath(project));
        // Cancelled: only the dialog's proposal and filter are checked.
        h.test.script.answerFile(std::nullopt);
        doc.mnuExportAll_Click();
        const auto& shown = h.test.script.shown().last();
        QCOMPARE(shown.defaultText, dir.filePath(proposed));
        QCOMPARE(shown.filter, u"Comma Separated Values (*.CSV)"_s);
    }

    // A print of many columns keeps its text at 7 points or more: the
    // columns go on as many pages as they need, each page numbered.
    void printedTextIsNeverSmallerThan7Points()
    {
        MonitorHarness& h = *h_;
        // Both adds the Application and Project columns, so the print is wide enough to need more
        // pages.
        storeConfig(u"GridDisplay"_s, u"Both"_s);
        h.openProjects(1);
        QList<MonitorHarness::Event> events;
        // 60 events, one a second.
        for (int i = 0; i < 60; ++i)
            events.append({kP1, 1000 * i});
        h.log(events);
        docAddIn& doc = h.start();
        QTemporaryDir dir;
        // While this is set, prints go to PDF files in dir. It is unset straight after, so no
        // later command prints to files.
        qputenv("TRACELET_PRINT_TO_PDF", dir.path().toUtf8());
        doc.mnuPrintAll_Click();
        qunsetenv("TRACELET_PRINT_TO_PDF");
        // The first print's file; every word on every page is measured.
        const QList<testing::PdfPage> pages = testing::pdfWords(dir.filePath(u"print-0001.pdf"_s));
        QVERIFY(pages.size() >= 2);
        QStringList captions;
        for (int page = 0; page < pages.size(); ++page) {
            QVERIFY(pages[page].contains(QString::number(page + 1))); // the footer's page number
            for (const testing::PdfPage::Word& word : pages[page].words) {
                QVERIFY2(word.box.height() >= 7.0, qPrintable(word.text + u" %1 pt"_s.arg(word.box.height())));
                captions << word.text;
            }
        }
        // Each column caption must appear on some page, so the columns that do not fit on the
        // first page are carried on.
        for (const char* caption : {"Time", "Application", "Category", "Name", "Project", "Function", "Description",
                                    "User", "Computer", "Notified", "Variable", "Value"})
            QVERIFY2(captions.contains(QLatin1String(caption)), caption);
    }

    void printAndPreviewToPdf()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        docAddIn& doc = h.start();
        QTemporaryDir dir;
        qputenv("TRACELET_PRINT_TO_PDF", dir.path().toUtf8());
        // With nothing selected, everything prints.
        doc.mnuPrintAll_Click();
        QCOMPARE(h.status(), u"All events printed"_s);
        h.select({0, 1});
        doc.tlbPrint_Click();
        QCOMPARE(h.status(), u"2 events printed"_s);
        qunsetenv("TRACELET_PRINT_TO_PDF");
        const QStringList files = QDir(dir.path()).entryList({u"*.pdf"_s});
        // One file per print command.
        QCOMPARE(files.size(), 2);
        const QStringList pages = testing::pdfPages(dir.filePath(files.first()));
        QVERIFY(!pages.isEmpty());
        // The first page holds the event name that h.log gives every event.
        QVERIFY(pages.first().contains(u"Saved"_s));
    }

    void withoutAPrinterEveryPrintCommandSaysSo()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        h.log({{kP1, 1000}, {kP1, 2000}});
        docAddIn& doc = h.start();
        // Without the variable there is no printer to print to.
        qunsetenv("TRACELET_PRINT_TO_PDF");
        h.select({0, 1});
        for (void (docAddIn::*command)() : {&docAddIn::mnuPrintAll_Click, &docAddIn::mnuPreviewAll_Click,
                                             &docAddIn::mnuPrintSelected_Click, &docAddIn::mnuPreviewSelected_Click}) {
            // Cleared before each command, so each command must set the message itself.
            doc.lblSysMessage->clear();
            (doc.*command)();
            QCOMPARE(h.status(), u"No Printer Available"_s);
        }
    }

    void theKeyMap_data()
    {
        // Key code and modifier mask as the handler takes them (1 Shift, 2 Ctrl, 4 Alt, added
        // together), and the status expected. An empty status means the key leaves the line blank.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("status");
        QTest::newRow("Ctrl+Alt+P") << 80 << 6 << QString();
        QTest::newRow("Shift+Delete") << 46 << 1 << QString();
        // Delete with nothing selected runs the delete command, which says nothing was removed.
        QTest::newRow("Delete") << 46 << 0 << u"No events removed"_s;
        QTest::newRow("Ctrl+Shift+H, nothing selected") << 72 << 3 << QString();
        // Ctrl+L with nothing selected resumes all projects.
        QTest::newRow("Ctrl+L") << 76 << 2 << u"All projects resumed"_s;
        QTest::newRow("Ctrl+X does nothing") << 88 << 2 << QString();
    }

    void theKeyMap()
    {
        QFETCH(int, key);
        QFETCH(int, shift);
        QFETCH(QString, status);
        MonitorHarness& h = *h_;
        // No project is open, so each key acts on an empty grid.
        docAddIn& doc = h.start();
        doc.UserDocument_KeyDown(key, shift);
        QCOMPARE(h.status(), status);
    }

    void theConfigureCommandNarrowsOrReloads()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        // Set before start, so three of the five events show.
        settings::save(u"Tracelet2000"_s, u"Config"_s, u"MostRecent"_s, u"3"_s);
        const QList<qint64> ids = h.log({{kP1, 1000}, {kP1, 2000}, {kP1, 3000}, {kP1, 4000}, {kP1, 5000}});
        docAddIn& doc = h.start();
        QCOMPARE(h.shownIds(), ids.mid(2));
        // Logged after the start, so only a reload can show it.
        const qint64 newer = h.log({{kP1, 6000}}).first();
        QList<QList<qint64>> seen;
        const auto apply = [&](const QString& mostRecent) {
            frmConfig* form = doc.configDialog();
            form->txtNumber->setText(mostRecent);
            form->cmdApply_Click();
        };
        // tlbConfig_Click below keeps the dialog open in its own event loop. These nested single
        // shots run inside that loop, one after another.
        QTimer::singleShot(0, [&] {
            apply(u"2"_s); // lower: the rows shown are narrowed, the store is not asked
            QTimer::singleShot(0, [&] {
                seen << h.shownIds();
                doc.tlbConfig_Click(); // a second press only brings the dialog forward
                apply(u"10"_s); // higher: everything read again
                QTimer::singleShot(0, [&] {
                    h.waitForLoads();
                    seen << h.shownIds();
                    // Cancel closes the dialog and lets tlbConfig_Click return.
                    doc.configDialog()->cmdCancel_Click();
                });
            });
        });
        doc.tlbConfig_Click();
        QVERIFY(!bConfigOpen);
        QVERIFY(!doc.configDialog());
        QCOMPARE(seen.size(), 2);
        // Narrowing dropped event 3 and did not pick up the newer event, since the store was not
        // read.
        QCOMPARE(seen[0], ids.mid(3));
        // Raising the limit read everything, the newer event included.
        QCOMPARE(seen[1], ids + QList<qint64>{newer});
    }

    void lookSettingsReachTheGrid()
    {
        MonitorHarness& h = *h_;
        const auto store = [](const QString& key, const QString& value) {
            settings::save(u"Tracelet2000"_s, u"Config"_s, key, value);
        };
        store(u"GridDisplay"_s, u"Both"_s);
        store(u"FontSize"_s, u"12"_s);
        store(u"ColumnDividers"_s, u"False"_s);
        // Neither True nor False: UpdateSettings reports this once, and the other settings still
        // apply.
        store(u"RowDividers"_s, u"maybe"_s);
        store(u"PrintHead"_s, u"\\t\\tTitle"_s);
        QStringList reports;
        h.test.script.answerForm(pressInReport(kIgnoreButton, &reports));
        docAddIn& doc = h.start();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().contains(u"Procedure Name: UpdateSettings"_s));
        QVERIFY(h.grid().column(u"Application"_s).isVisible());
        QVERIFY(h.grid().column(u"Project"_s).isVisible());
        // FontSize 12 reaches the grid's font.
        QCOMPARE(h.grid().fontPointSize(), 12.0);
        // ColumnDividers False removes the divider.
        QVERIFY(!h.grid().column(u"Time"_s).hasDivider());
        QVERIFY(h.grid().rowDividers()); // ignoring the bad value takes the switch's true branch
        QVERIFY(h.grid().alternatingRows());
        QCOMPARE(h.grid().printSettings().pageFooter, u"\\t\\p"_s);
        Q_UNUSED(doc);
    }

    void theLayoutKeepsAtLeast800By350()
    {
        docAddIn& doc = h_->start();
        doc.show();
        doc.resize(600, 300);
        // When the window is smaller than 800 by 350, the grid keeps that size below the 22-pixel
        // band at the top.
        QTRY_COMPARE(doc.TDBGrid1->geometry(), QRect(0, 22, 800, 350 - 22));
        doc.resize(1000, 600);
        // When the window is larger, the grid takes its full width.
        QTRY_COMPARE(doc.TDBGrid1->width(), 1000);
        QCOMPARE(doc.TDBGrid1->y(), 22);
    }

    // The toolbar and the status line show their captions whole.
    void noCaptionIsCut()
    {
        docAddIn& doc = h_->start();
        doc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&doc));
        // The grid is left out of the check.
        const auto grid = [](const QWidget& widget) { return widget.inherits("tracelet::grid::GridView"); };
        const QStringList cut = testing::CaptionCheck(doc, grid).faults();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    void aHeaderClickSortsNewestFirst()
    {
        MonitorHarness& h = *h_;
        h.openProjects(1);
        const QList<qint64> ids = h.log({{kP1, 1000}, {kP1, 2000}, {kP1, 3000}});
        docAddIn& doc = h.start();
        // A click on the Time header shows the newest first.
        doc.TDBGrid1_HeadClick(Time);
        QCOMPARE(h.shownIds(), (QList<qint64>{ids[2], ids[1], ids[0]}));
        // A click on the Expand header leaves the order as it is.
        doc.TDBGrid1_HeadClick(Expand);
        QCOMPARE(h.shownIds(), (QList<qint64>{ids[2], ids[1], ids[0]}));
    }

    // The maintain command opens the editor on the open projects, twice in a
    // row; the application list comes from the log store and the tree, also
    // after the log store was started again.
    void theMaintainButtonOpensTheEventEditor()
    {
        MonitorHarness& h = *h_;
        QTemporaryDir dir;
        // A copy of the Orders fixture, so that its files can be changed.
        const QString folder = testing::vb6::copyFixture(u"Orders"_s, dir.path(), QStringLiteral(TRACELET_EDITOR_FIXTURES));
        h.vbe.VBProjects().AddFromFile(folder + u"/Orders.vbp"_s);
        QProcess registration;
        // The registration helper is run and must end with exit code 0.
        registration.start(QStringLiteral(TRACELET_REGISTER), {});
        QVERIFY(registration.waitForFinished(30000));
        QCOMPARE(registration.exitCode(), 0);
        h.log({{u"OrderDesk"_s, 1000}});
        docAddIn& doc = h.start();
        for (int opening = 0; opening < 2; ++opening) {
            QStringList applications;
            QString shownName;
            // The script answers the editor when it opens. It picks the OrderPlaced event in the
            // tree and reads the name shown, then adds an event and reads the application list
            // before closing.
            h.test.script.answerForm([&](QDialog& dialog) {
                auto& form = static_cast<addin::frmEventMaint&>(dialog);
                const EditorControls ui(form);
                QTreeWidgetItem* placed = ui.tvwAllEvents->find(addin::nodekey::event(u"Orders"_s, u"OrderPlaced"_s));
                // find gives null when the node is missing; shownName then stays empty and fails
                // the compare.
                if (placed) {
                    emit ui.tvwAllEvents->itemClicked(placed, 0);
                    shownName = ui.txtName->text();
                }
                if (opening == 1) {
                    // The log store ends and another client starts it again.
                    h.bus.stopService(QStringLiteral("com.brackwell.BWDB"), SIGTERM);
                    bwdb::LogsProxy another(h.bus.connection());
                }
                form.cmdAddEvent_Click();
                form.cmbApplication_GotFocus();
                for (int i = 0; i < ui.cmbApplication->count(); ++i)
                    applications << ui.cmbApplication->itemText(i);
                ui.cmdClose->click();
            });
            // Opens the editor, which the scripted answer above drives to its close.
            doc.tlbMaintain_Click();
            QCOMPARE(shownName, u"OrderPlaced"_s);
            // App comes from the logged event and Orders from the tree.
            QCOMPARE(applications, (QStringList{u"App"_s, u"Orders"_s}));
        }
    }
};

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
