// The report windows against the real log store on a private bus: what each
// report holds, the windows' life, and what the user is told when the log
// store or a file fails.
#include "TLViewer/reports/Report.h"
#include "TLViewer/reports/ReportCommands.h"
#include "TLViewer/reports/ReportViewer.h"
#include "tests/TLViewer/reports/ReportLog.h"
#include "tests/TLViewer/reports/ReportPdf.h"
#include "tests/fixtures/PdfText.h"

#include <QFile>
#include <QPointer>
#include <QPrinterInfo>

#include <csignal>

using namespace tracelet;
using namespace tracelet::viewer;
using testing::hasLine;
using testing::reportEvent;
using Shown = dialogs::ScriptedDialogService::Shown;

namespace {

// The log store's bus name. It is used to kill the service and is expected in the error text.
const QString kLogStore = QStringLiteral("com.brackwell.BWDB");

// 40 events of three users, three machines, two applications, ten event
// names and three severities.
EventRecordList variedEvents()
{
    const QStringList users{u"alice"_qs, u"bob"_qs, u"carol"_qs};
    const QStringList machines{u"PC1"_qs, u"PC2"_qs, u"PC3"_qs};
    const QStringList applications{u"Billing"_qs, u"Stock"_qs};
    const QStringList severities{u"Low"_qs, u"Moderate"_qs, u"High"_qs};
    EventRecordList events;
    // Each field cycles at its own rate: user by i % 3, machine every 2 events, application every
    // 3, severity every 4, and event name by i % 10. For example, i = 7 gives bob, PC1, Billing,
    // Event 7, Moderate.
    for (int i = 0; i < 40; ++i)
        events.append(reportEvent(users[i % 3], machines[(i / 2) % 3], applications[(i / 3) % 2],
                                  QStringLiteral("Event %1").arg(i % 10), severities[(i / 4) % 3]));
    return events;
}

// Each value of a report's topic among `events`, with the number of events holding it.
QMap<QString, int> topicCounts(const EventRecordList& events, ReportKind kind)
{
    QMap<QString, int> counts;
    for (const EventRecord& e : events) {
        // values is indexed by int(kind), so the kinds must count from 0 in this order: User,
        // Machine, Application, Event, Severity.
        const QString values[] = {e.User, e.ComputerName, e.Application, e.EventName, e.Severity};
        ++counts[values[int(kind)]];
    }
    return counts;
}

ReportWindow* preview(const testing::ReportLog& log, ReportKind kind)
{
    // Stores kind as the chosen report, then previews it. The result is null when no window was
    // loaded.
    storeReportChoice(kind);
    previewReport(log.bus.connection());
    return ReportWindow::loaded(kind);
}

} // namespace

class TestReportWindows : public QObject {
    Q_OBJECT

private slots:
    void eachReportListsItsGroupsAndTotals_data()
    {
        QTest::addColumn<ReportKind>("kind");
        // One row per kind, named by its stored word.
        for (ReportKind kind : kReportKinds)
            QTest::newRow(qPrintable(choiceWord(kind))) << kind;
    }

    void eachReportListsItsGroupsAndTotals()
    {
        QFETCH(ReportKind, kind);
        testing::ReportLog log;
        VERIFY_STARTED(log);
        const EventRecordList events = variedEvents();
        // commit waits until all 40 rows are in the database, so the report reads every one.
        QVERIFY(log.commit(events));
        storeReportChoice(kind);
        // ReportLog points print jobs at its "printed" folder, so this first job lands in
        // printed(1).
        printReport(log.bus.connection());
        QVERIFY(log.script.shown().isEmpty());
        const QString path = log.printed(1);
        // The picture is only for a person to look at and plays no part in the checks.
        testing::saveFirstPagePicture(path, QStringLiteral(TRACELET_REVIEW_DIR "/") + choiceWord(kind));

        const ReportDefinition& definition = reportDefinition(kind);
        const QStringList pages = testing::pdfPages(path);
        QCOMPARE(pages.size(), testing::pdfPageCount(path));
        const QString text = pages.join(u'\f');
        QVERIFY(hasLine(pages.first(), {definition.title}));
        // The printing date is today, written in the C locale as M/d/yyyy.
        QVERIFY(hasLine(pages.first(), {QLocale::c().toString(QDate::currentDate(), u"M/d/yyyy")}));
        QStringList headings;
        for (const ReportColumn& column : definition.columns)
            headings << column.heading;
        QVERIFY2(hasLine(pages.first(), headings), qPrintable(pages.first()));
        int counted = 0;
        const QMap<QString, int> groups = topicCounts(events, kind);
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            // Each group has a header line holding only its name and a footer line holding its
            // name and count.
            QVERIFY2(hasLine(text, {group.key()}), qPrintable(group.key()));
            QVERIFY2(hasLine(text, {group.key(), QString::number(group.value())}), qPrintable(group.key()));
            counted += group.value();
        }
        QCOMPARE(counted, events.size());
        QVERIFY(hasLine(pages.last(), {u"Grand Total:"_qs, QString::number(events.size())}));
        // Every page carries its number, counting from 1.
        for (int page = 0; page < pages.size(); ++page)
            QVERIFY(hasLine(pages[page], {QString::number(page + 1)}));
    }

    // Printing a report whose preview is open prints the data the window
    // shows, then closes it; a report not open is loaded unseen for the job.
    void printingAnOpenPreviewPrintsWhatItShowsAndClosesIt()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs), reportEvent(u"bob"_qs)}));
        QPointer<ReportWindow> window = preview(log, ReportKind::User);
        QVERIFY(window);
        // carol is committed after the window has read the log.
        QVERIFY(log.commit({reportEvent(u"carol"_qs)}));
        printReport(log.bus.connection());
        // Printing unloads the preview at once, but the window is deleted later, hence QTRY.
        QVERIFY(!ReportWindow::loaded(ReportKind::User));
        QTRY_VERIFY(!window);
        // A total of 2 shows the job used the window's data, without carol.
        QVERIFY(hasLine(testing::pdfPages(log.printed(1)).last(), {u"Grand Total:"_qs, u"2"_qs}));

        // With no window open, the report is loaded unseen and reads all three events.
        printReport(log.bus.connection());
        QVERIFY(hasLine(testing::pdfPages(log.printed(2)).last(), {u"Grand Total:"_qs, u"3"_qs}));
        // Deferred deletions are flushed so the window loaded for the job is gone before the
        // top-level check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ReportWindow*>(widget));
        QVERIFY(log.script.shown().isEmpty());
    }

    // Without a print queue, a PDF file or the PDF folder, the user is told;
    // a window loaded for the job goes, an open preview stays.
    void noPrinterIsTold()
    {
        // Skipped on a machine that has a print queue, since the job would then reach it.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a print queue");
        testing::ReportLog log;
        VERIFY_STARTED(log);
        // Without this variable the job goes to a real print queue, and there is none.
        qunsetenv("TRACELET_PRINT_TO_PDF");
        QVERIFY(log.commit({reportEvent(u"alice"_qs)}));
        storeReportChoice(ReportKind::Severity);
        // The answer is queued before each print, for the box that print shows.
        log.script.answerMessage(dialogs::Ok);
        printReport(log.bus.connection());
        // The window loaded for the job goes once printing fails.
        QVERIFY(!ReportWindow::loaded(ReportKind::Severity));

        ReportWindow* window = preview(log, ReportKind::Severity);
        QVERIFY(window);
        log.script.answerMessage(dialogs::Ok);
        printReport(log.bus.connection());
        // An open preview stays loaded through a failed print.
        QCOMPARE(ReportWindow::loaded(ReportKind::Severity), window);
        const QList<Shown> shown = log.script.shown();
        QCOMPARE(shown.size(), 2);
        for (const Shown& box : shown) {
            QCOMPARE(box.text, u"No Printer Available"_qs);
            QCOMPARE(box.title, u"Tracelet 2000"_qs);
        }
    }

    void printToAFolderThatCannotBeWrittenIsTold()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs)}));
        // A folder under /proc, where the job's folder cannot be created.
        qputenv("TRACELET_PRINT_TO_PDF", "/proc/tracelet-printed");
        storeReportChoice(ReportKind::Application);
        log.script.answerMessage(dialogs::Ok);
        printReport(log.bus.connection());
        const QList<Shown> shown = log.script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, u"Tracelet 2000"_qs);
        // The message names both the report's title and the folder.
        QVERIFY2(shown[0].text.contains(u"Application Analysis"_qs) && shown[0].text.contains(u"/proc/tracelet-printed"_qs),
                 qPrintable(shown[0].text));
        QVERIFY(!ReportWindow::loaded(ReportKind::Application));
    }

    // Export to PDF writes the pages the window shows.
    void exportWritesTheShownReport()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        EventRecordList events;
        // Odd i gives alice and even i gives bob, 65 events each.
        for (int i = 0; i < 130; ++i)
            events.append(reportEvent(i % 2 ? u"alice"_qs : u"bob"_qs));
        QVERIFY(log.commit(events));
        ReportWindow* window = preview(log, ReportKind::User);
        QVERIFY(window);
        const QString path = log.files.filePath(u"user.pdf"_qs);
        // This is the scripted answer to the save dialog the export opens.
        log.script.answerFile(path);
        window->viewer().exportPdf->trigger();
        const QList<Shown> shown = log.script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].filter, u"PDF (*.pdf)"_qs);
        QCOMPARE(shown[0].fileMode, int(dialogs::FileRequest::Save));
        // The PDF has as many pages as the report the window holds.
        QCOMPARE(testing::pdfPageCount(path), window->report()->pageCount());
        const QStringList pages = testing::pdfPages(path);
        QVERIFY(hasLine(pages.last(), {u"Grand Total:"_qs, u"130"_qs}));
        // alice sorts before bob, so her group starts on the first page.
        QVERIFY(hasLine(pages.first(), {u"alice"_qs}));
    }

    // Every committed event is reported, those with no user name under "Others".
    void grandTotalIsEveryCommittedEvent()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        // Two of the three events have an empty user, one of them on PC2.
        QVERIFY(log.commit({reportEvent(u"alice"_qs), reportEvent(QString()), reportEvent(QString(), u"PC2"_qs)}));
        ReportWindow* window = preview(log, ReportKind::User);
        QVERIFY(window);
        const ReportData& data = window->report()->data();
        // The report's total equals the rows the database holds.
        QCOMPARE(data.total(), log.committed());
        // Others comes last and holds both events with no user name.
        QCOMPARE(data.groups().last().name, u"Others"_qs);
        QCOMPARE(data.groups().last().count, 2);
    }

    void previewWindowsBearTheirCaptions()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs)}));
        // Captions and names are indexed by int(kind), in the order of kReportKinds.
        const QStringList captions{u"User Analysis"_qs, u"Machine Analysis"_qs, u"Application  Analysis"_qs,
                                   u"Event Analysis"_qs, u"Severity Analysis"_qs};
        const QStringList names{u"RepUser"_qs, u"RepMachine"_qs, u"RepApplication"_qs, u"RepEvent"_qs, u"RepSeverity"_qs};
        for (ReportKind kind : kReportKinds) {
            ReportWindow* window = preview(log, kind);
            QVERIFY(window);
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowTitle(), captions[int(kind)]);
            QCOMPARE(window->objectName(), names[int(kind)]);
            // Every window opens at 1016 by 741 with no parent, as a top-level window.
            QCOMPARE(window->size(), QSize(1016, 741));
            QVERIFY(!window->parentWidget());
        }
        QVERIFY(log.script.shown().isEmpty());
    }

    // A second preview shows the open window as it is; once closed, the next
    // preview reads the log anew.
    void openWindowIsShownWithoutReadingAgain()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs)}));
        QPointer<ReportWindow> first = preview(log, ReportKind::User);
        QVERIFY(first);
        const int pages = first->report()->pageCount();
        EventRecordList more;
        // 150 more events, enough to add pages to a fresh read.
        for (int i = 0; i < 150; ++i)
            more.append(reportEvent(u"bob"_qs));
        QVERIFY(log.commit(more));

        // Previewing again returns the same window without reading the log, so its total stays 1.
        QCOMPARE(preview(log, ReportKind::User), first.data());
        QCOMPARE(first->report()->pageCount(), pages);
        QCOMPARE(first->report()->data().total(), 1);

        first->close();
        // Closing deletes the window later, and QTRY waits until the QPointer turns null.
        QTRY_VERIFY(!first);
        ReportWindow* second = preview(log, ReportKind::User);
        QVERIFY(second);
        // The new window reads 1 + 150 = 151 events.
        QCOMPARE(second->report()->data().total(), 151);
        QVERIFY(second->report()->pageCount() > pages);
    }

    // The log store is started again by the bus when the next window reads
    // it; an open window keeps what it read.
    void logStoreKilledBetweenPreviews()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs), reportEvent(u"bob"_qs)}));
        QPointer<ReportWindow> machine = preview(log, ReportKind::Machine);
        QVERIFY(machine);
        // SIGKILL stops the log store at once, with no chance to shut down.
        QVERIFY(log.bus.stopService(kLogStore, SIGKILL));

        // The open Machine window is returned as it is, without reading the killed store.
        QCOMPARE(preview(log, ReportKind::Machine), machine.data());
        QCOMPARE(machine->report()->data().total(), 2);
        // A new User window must read the log, so the store is started again. Both committed
        // events are still there.
        ReportWindow* user = preview(log, ReportKind::User);
        QVERIFY(user);
        QCOMPARE(user->report()->data().total(), 2);
        QVERIFY(log.script.shown().isEmpty());
    }

    void unreachableLogStoreIsToldAndLeavesNoWindow()
    {
        QTemporaryDir noServices;
        // The old service folder is kept so it can be put back.
        const QByteArray services = qgetenv("TRACELET_SERVICE_DIR");
        // The bus is built while the service folder is empty, so it knows no log store. The
        // optional lets construction happen between setting the variable and restoring it, so
        // later tests see the old value.
        qputenv("TRACELET_SERVICE_DIR", noServices.path().toLocal8Bit());
        std::optional<testing::ReportLog> log;
        log.emplace();
        qputenv("TRACELET_SERVICE_DIR", services);
        VERIFY_STARTED(*log);

        log->script.answerMessage(dialogs::Ok);
        // No window is returned, and a critical box names the report and the log store.
        QVERIFY(!preview(*log, ReportKind::Severity));
        const QList<Shown> shown = log->script.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, u"Tracelet 2000"_qs);
        QCOMPARE(shown[0].style, dialogs::Critical);
        QVERIFY2(shown[0].text.contains(u"Severity Analysis"_qs) && shown[0].text.contains(kLogStore), qPrintable(shown[0].text));
        // Deferred deletions are flushed so that any window made and dropped would be gone before
        // the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ReportWindow*>(widget));
    }

    void exportToAPlaceThatCannotBeWrittenIsTold_data()
    {
        QTest::addColumn<QString>("path");
        // A relative path is placed under the log's folder, where "missing/folder" does not exist.
        QTest::newRow("missing folder") << u"missing/folder/report.pdf"_qs;
        // Nobody, root included, may create a file there.
        QTest::newRow("read-only folder") << u"/proc/report.pdf"_qs;
    }

    void exportToAPlaceThatCannotBeWrittenIsTold()
    {
        QFETCH(QString, path);
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs)}));
        ReportWindow* window = preview(log, ReportKind::Event);
        QVERIFY(window);
        if (QDir::isRelativePath(path))
            path = log.files.filePath(path);
        // The answers are queued in the order the dialogs come: the file path first, then Ok for
        // the error box.
        log.script.answerFile(path);
        log.script.answerMessage(dialogs::Ok);
        window->viewer().exportPdf->trigger();

        const QList<Shown> shown = log.script.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, dialogs::ScriptedDialogService::Kind::File);
        QCOMPARE(shown[0].filter, u"PDF (*.pdf)"_qs);
        QCOMPARE(shown[1].title, u"Tracelet 2000"_qs);
        QVERIFY2(shown[1].text.contains(path), qPrintable(shown[1].text));
        // No file is written, and the window stays loaded.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(ReportWindow::loaded(ReportKind::Event), window);
    }

    void viewFillsTheWindowAtAnySize()
    {
        testing::ReportLog log;
        VERIFY_STARTED(log);
        QVERIFY(log.commit({reportEvent(u"alice"_qs)}));
        ReportWindow* window = preview(log, ReportKind::Application);
        QVERIFY(window);
        // The sizes run from 1 by 1 to larger than the default.
        for (const QSize size : {QSize(1, 1), QSize(200, 90), QSize(1016, 741), QSize(1400, 1000)}) {
            window->resize(size);
            // The size may be applied only later through window events, hence QTRY.
            QTRY_COMPARE(window->size(), size);
            QCOMPARE(window->viewer().geometry(), window->rect());
        }
    }
};

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
