// The main window offscreen on the real log store: start-up, the menus and
// toolbar, the log switches and what stored mode disables, the status line,
// the commands' dialogs and failures, printing through PDF.
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/frmEventViewer.h"
#include "TLViewer/reports/ReportCommands.h"
#include "TLViewer/reports/ReportSelection.h"
#include "ViewerLog.h"
#include "platform/grid/GridView.h"
#include "platform/widgets/FlatPictureButton.h"
#include "tests/fixtures/PdfText.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::ViewerLog;
using Command = frmEventViewer::Command;
using Kind = dialogs::ScriptedDialogService::Kind;

class TestFrmEventViewer : public QObject {
    Q_OBJECT

private slots:
    void startsOnTheLiveLog()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(3)));
        frmEventViewer window(log.bus.connection());
        QCOMPARE(window.windowTitle(), u"Tracelet 2000"_qs);
        QCOMPARE(window.grid().rowCount(), 3);
        QCOMPARE(window.lblSysMessage().text(), QString());
        QVERIFY(!window.action(u"mnuNTEventVwr"_qs)->isVisible());
        QVERIFY(!window.action(u"mnuSep1"_qs)->isVisible());
        QVERIFY(window.action(u"ViewStoredDatabase"_qs)->isVisible());
        QVERIFY(!window.action(u"ViewCurrentDatabase"_qs)->isVisible());
        QCOMPARE(window.grid().font().family(), u"Courier"_qs);
        QCOMPARE(window.grid().font().pointSizeF(), 10.0);
        for (const char* tooltip : {"Print Report", "Select Report", "Report Preview", "Page Setup", "Print Preview",
                                    "Print", "Export", "Filter", "Options", "NT Events", "Delete"}) {
            bool found = false;
            for (QAction* action : window.findChildren<QAction*>())
                found = found || action->toolTip() == QLatin1String(tooltip);
            QVERIFY2(found, tooltip);
        }
        QVERIFY(log.script.shown().isEmpty());
        // A picture for a person to look at; nothing is judged by it.
        window.resize(1000, 400);
        window.show();
        QDir().mkpath(u"review"_qs);
        window.grab().save(u"review/viewer.png"_qs);
        window.close();
    }

    // The strip holds flat picture buttons of 22 x 18 (the report chooser 8
    // wide) at their places, each showing a picture and running its command.
    void theToolbarIsAStripOfFlatPictureButtons()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const struct {
            const char* name;
            int left;
            int width;
        } places[] = {{"ARReportPrinter", 1, 22}, {"ARRepotSelect", 23, 8}, {"ARReport", 32, 22},
                      {"ARPrintCnfg", 63, 22},    {"ARPrntPreview", 85, 22}, {"ARPrinter", 106, 22},
                      {"ARExporter", 128, 22},    {"ARFilterer", 159, 22},   {"AROption", 191, 22},
                      {"ARNtEViewer", 221, 22},   {"ARDelete", 252, 22}};
        for (const auto& place : places) {
            auto* button = window.findChild<widgets::FlatPictureButton*>(QLatin1String(place.name));
            QVERIFY2(button, place.name);
            QCOMPARE(button->parentWidget()->objectName(), u"Picture1"_qs);
            QCOMPARE(button->parentWidget()->height(), 26);
            QCOMPARE(button->geometry(), QRect(place.left, 4, place.width, 18));
            QVERIFY2(button->hasPicture(), place.name);
            QCOMPARE(button->toolTip(), window.action(QLatin1String(place.name))->toolTip());
        }
        QTest::mouseClick(window.findChild<widgets::FlatPictureButton*>(u"ARDelete"_qs), Qt::LeftButton);
        QCOMPARE(window.lblSysMessage().text(), u"No records removed"_qs);
    }

    // Select Report pops its list up where the mouse is.
    void selectReportPopsUpAtTheMouse()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        window.setGeometry(40, 40, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* select = window.findChild<QWidget*>(u"ARRepotSelect"_qs);
        QVERIFY(select);
        const QPoint at(4, 12);
        QCursor::setPos(select->mapToGlobal(at));
        QTest::mouseClick(select, Qt::LeftButton, {}, at);
        QMenu* selection = window.reportCommands().selection;
        QTRY_VERIFY(selection->isVisible());
        QCOMPARE(selection->pos(), select->mapToGlobal(at));
        selection->hide();
    }

    void noColumnSettingsShowOnlyNotified()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        settings::removeSection(kViewerApp, section::Column);
        frmEventViewer window(log.bus.connection());
        QStringList shown;
        for (int column = 0; column < window.grid().columnCount(); ++column) {
            if (window.grid().column(column).isVisible())
                shown << window.grid().column(column).caption();
        }
        QCOMPARE(shown, QStringList{u"Notified"_qs});
    }

    // A log store that cannot be reached: the window opens with an empty
    // grid and says why in plain words, then where the README tells how the
    // log store is started, then the bus's own words.
    void aFailedFirstLoadOpensAnEmptyWindow_data()
    {
        QTest::addColumn<bool>("sessionBus");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no session bus") << false << u"this program is not connected to a session bus."_qs
                                        << u"Not connected to D-Bus server"_qs;
        QTest::newRow("no service file") << true << u"the session bus does not know how to start it."_qs
                                         << u"was not provided by any .service files"_qs;
    }

    void aFailedFirstLoadOpensAnEmptyWindow()
    {
        QFETCH(bool, sessionBus);
        QFETCH(QString, why);
        QFETCH(QString, detail);
        ViewerLog log;
        VERIFY_STARTED(log);
        QTemporaryDir noServices;
        qputenv("TRACELET_SERVICE_DIR", noServices.path().toLocal8Bit());
        const testing::TestBus bare;
        VERIFY_STARTED(bare);
        qunsetenv("TRACELET_SERVICE_DIR");
        log.script.answerMessage(dialogs::Ok);
        frmEventViewer window(sessionBus ? bare.connection() : QDBusConnection(u"nowhere"_qs));
        QCOMPARE(window.grid().rowCount(), 0);
        QCOMPARE(log.script.shown().size(), 1);
        QCOMPARE(log.script.shown()[0].title, u"Tracelet 2000"_qs);
        const QStringList lines = log.script.shown()[0].text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], u"The log store cannot be reached: "_qs + why + u" See \"Starting the log store\" in the README."_qs);
        QVERIFY2(lines[1].contains(detail), qPrintable(lines[1]));
    }

    void storedModeDisablesTheLiveCommands()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(2)));
        frmEventViewer window(log.bus.connection());
        const QString backup = log.file(u"b.db"_qs);
        log.script.answerFile(backup);
        window.run(Command::BackupDatabaseAs);
        QCOMPARE(log.script.shown().last().title, u"Save Database As"_qs);
        QCOMPARE(log.script.shown().last().defaultText, QDir::homePath()); // as Import starts
        QVERIFY(QFile::exists(backup));

        // Cancelling the dialog changes nothing.
        log.script.answerFile(std::nullopt);
        window.run(Command::ViewStoredLog);
        QVERIFY(!window.viewer().bStoredMode());
        QVERIFY(window.action(u"ViewStoredDatabase"_qs)->isVisible());

        // A file that is no event database, or one made to read for ever:
        // told with the file and the reason, nothing changes.
        const QString endless = log.file(u"endless.db"_qs);
        db::Connection(endless).execute(u"CREATE VIEW Events AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                        "SELECT n + 1 FROM r) SELECT n AS EventID FROM r"_qs);
        for (const QString& path : {log.file(u"b.db-missing"_qs), endless}) {
            log.script.answerFile(path);
            log.script.answerMessage(dialogs::Ok);
            window.run(Command::ViewStoredLog);
            QVERIFY(!window.viewer().bStoredMode());
            QCOMPARE(log.script.shown().last().kind, Kind::Message);
            QVERIFY(log.script.shown().last().text.contains(path));
        }
        QVERIFY(log.script.shown().last().text.contains(u"Events is a view, not a table"_qs));
        QCOMPARE(window.grid().rowCount(), 2);

        QVERIFY(log.commit(testing::numberedEvents(1)));
        log.script.answerFile(backup);
        window.run(Command::ViewStoredLog);
        QCOMPARE(log.script.shown().last().title, u"Open Log"_qs);
        QCOMPARE(log.script.shown().last().filter, u"Log (*.db)"_qs);
        QVERIFY(window.viewer().bStoredMode());
        QCOMPARE(window.grid().rowCount(), 2);
        QVERIFY(!window.action(u"ViewStoredDatabase"_qs)->isVisible());
        QVERIFY(window.action(u"ViewCurrentDatabase"_qs)->isVisible());
        for (const char* name : {"ARReportPrinter", "ARRepotSelect", "ARReport", "ARPrintCnfg", "ARPrntPreview",
                                 "ARPrinter", "ARExporter", "ARFilterer", "AROption", "ARNtEViewer", "ARDelete",
                                 "ImportEvtNames", "ExportGrid", "BackupDBas", "PrtReport", "mnuFilterEvents",
                                 "PrvReport", "GridOptions", "mnuRefresh", "mnuOptions"})
            QVERIFY2(!window.action(QLatin1String(name))->isEnabled(), name);
        for (const char* name : {"PageSetup", "PrintGrid", "ExitMenu", "mnuolhelp", "AboutMenu"})
            QVERIFY2(window.action(QLatin1String(name))->isEnabled(), name);

        window.run(Command::ViewCurrentLog);
        QVERIFY(!window.viewer().bStoredMode());
        QCOMPARE(window.grid().rowCount(), 3);
        QVERIFY(window.action(u"mnuRefresh"_qs)->isEnabled());
        QVERIFY(window.reportCommands().reportItem->isEnabled());
    }

    // The status line keeps its place on the strip however narrow the
    // window, cut at the edge at worst.
    void theStatusLineStaysOnTheStripWhenNarrow()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.run(Command::Delete);
        QLabel& status = window.lblSysMessage();
        QVERIFY(status.isVisible());
        QCOMPARE(status.text(), u"No records removed"_qs);
        QCOMPARE(status.parentWidget()->objectName(), u"Picture1"_qs);
        QCOMPARE(status.geometry(), QRect(304, 0, 315, 26));
    }

    void statusLineClearsFiveSecondsAfterTheLastWrite()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        window.statusLine().setClearInterval(200);
        window.run(Command::Delete);
        QCOMPARE(window.lblSysMessage().text(), u"No records removed"_qs);
        QTest::qWait(120);
        window.statusLine().WriteSysMessage(u"again"_qs);
        QTest::qWait(120);
        QCOMPARE(window.lblSysMessage().text(), u"again"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(window.lblSysMessage().text(), QString(), 2000);
        QVERIFY(!window.statusLine().clearPending());
    }

    void commandsTellTheirFailures()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(2)));
        log.setting(section::Filter, filter::MaxEvents, u"0"_qs); // loads through the window's own object
        frmEventViewer window(log.bus.connection());

        log.script.answerMessage(dialogs::Ok);
        window.run(Command::NtEvents);
        QCOMPARE(log.script.shown().last().text, u"NT Events Are Not Available In This Platform"_qs);

        // Cancelled export: silent. Failed export: told.
        log.script.answerFile(std::nullopt);
        window.run(Command::ExportGrid);
        QCOMPARE(log.script.shown().last().kind, Kind::File);
        QCOMPARE(log.script.shown().last().title, u"Save Export As"_qs);
        log.script.answerFile(log.file(u"no/such/folder/x.csv"_qs));
        log.script.answerMessage(dialogs::Ok);
        window.run(Command::ExportGrid);
        QCOMPARE(log.script.shown().last().kind, Kind::Message);

        // The log store killed (its objects gone with it): Delete says so and
        // the rows stay.
        QVERIFY(log.bus.stopService(u"com.brackwell.BWDB"_qs, SIGKILL));
        objLogs().release();
        window.grid().selectRow(0);
        log.script.answerMessage(dialogs::Ok);
        window.run(Command::Delete);
        QCOMPARE(log.script.shown().last().kind, Kind::Message);
        QCOMPARE(window.grid().rowCount(), 2);

        // Help without its file is told.
        log.script.answerMessage(dialogs::Ok);
        window.run(Command::Help);
        QVERIFY(log.script.shown().last().text.contains(u"TL2000.html"_qs));
        QVERIFY(log.script.unexpected().isEmpty());
    }

    // F1 shows the help page the build ships beside the viewer in a window
    // of the viewer's own, on a machine with nothing to open a page with (no
    // opener on the path). This test program stands in for the viewer, with
    // a copy of the page beside it for this case.
    void helpShowsThePageOnAMachineWithoutABrowser()
    {
        QVERIFY(QFile::exists(QStringLiteral(TRACELET_VIEWER_HELP)));
        ViewerLog log;
        VERIFY_STARTED(log);
        frmEventViewer window(log.bus.connection());
        const QString page = window.helpFile();
        QCOMPARE(QFileInfo(page).dir().dirName() + u'/' + QFileInfo(page).fileName(), u"help/TL2000.html"_qs);
        QVERIFY(QDir().mkpath(QFileInfo(page).path()));
        const auto removeCopy = qScopeGuard([&] { QDir(QFileInfo(page).path()).removeRecursively(); });
        QVERIFY(QFile::copy(QStringLiteral(TRACELET_VIEWER_HELP), page));
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const auto helpWindows = [] {
            QList<QWidget*> found;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->windowTitle() == u"Tracelet 2000 Help"_qs)
                    found << top;
            }
            return found;
        };
        QTest::keyClick(&window, Qt::Key_F1);
        QVERIFY2(log.script.shown().isEmpty(), qPrintable(log.script.shown().value(0).text));
        QCOMPARE(helpWindows().size(), 1);
        auto* browser = helpWindows().first()->findChild<QTextBrowser*>();
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().contains(u"The Tracelet 2000 viewer shows the event log"_qs));

        // Closed and asked for again, the page shows in the same one window.
        QWidget* help = helpWindows().first();
        help->close();
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(helpWindows(), QList<QWidget*>{help});
        QVERIFY(log.script.shown().isEmpty());
    }

    // The log store killed while the window is open: the next command says
    // so once, in plain words, and every command after it reaches the log
    // store started again; a restart that came meanwhile is not even noticed.
    void theWindowCarriesOnAfterTheLogStoreRestarts()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(2)));
        frmEventViewer window(log.bus.connection());
        window.grid().selectRow(0);
        window.run(Command::Delete); // the window's own object and the shared one are both in use
        QCOMPARE(window.grid().rowCount(), 1);

        QVERIFY(log.bus.stopService(u"com.brackwell.BWDB"_qs, SIGKILL));
        log.script.answerMessage(dialogs::Ok);
        window.run(Command::Refresh);
        QCOMPARE(log.script.shown().size(), 1);
        window.run(Command::Refresh);
        QCOMPARE(log.script.shown().size(), 1);
        QVERIFY2(log.script.shown().first().text.startsWith(u"The log store stopped while this program was using it."_qs),
                 qPrintable(log.script.shown().first().text));
        QCOMPARE(window.grid().rowCount(), 1);
        window.grid().selectRow(0);
        window.run(Command::Delete);
        QCOMPARE(log.committed(), 0);

        QVERIFY(log.commit(testing::numberedEvents(3)));
        QVERIFY(log.bus.stopService(u"com.brackwell.BWDB"_qs, SIGKILL));
        QVERIFY(log.commit(testing::numberedEvents(1))); // another client starts it again
        window.run(Command::Refresh);
        QCOMPARE(window.grid().rowCount(), 4);
        QCOMPARE(log.script.shown().size(), 1);
        QVERIFY(log.script.unexpected().isEmpty());
    }

    void printWritesTheShownRows()
    {
        ViewerLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit(testing::numberedEvents(3)));
        frmEventViewer window(log.bus.connection());
        window.run(Command::PrintGrid);
        const QString text = testing::pdfPages(log.printed(1)).join(u'\f');
        for (const char* name : {"E1", "E2", "E3"})
            QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
    }
};

QTEST_MAIN(TestFrmEventViewer)
#include "tst_frmeventviewer.moc"
