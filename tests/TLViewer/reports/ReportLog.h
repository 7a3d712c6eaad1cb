#pragma once

#include "BWDB/client/LogsProxy.h"
#include "TLViewer/reports/ReportChoice.h"
#include "TLViewer/reports/ReportWindow.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace tracelet::testing {

// What a report window test starts from: a private bus whose log store holds
// the events handed over to it, a dialog script, a folder for files, and
// print jobs sent to PDF files in its "printed" folder. Every report window
// still loaded is unloaded when it goes. Check that its bus came up with
// VERIFY_STARTED.
struct ReportLog {
    TestBus bus{{.timerScale = 0.01}};
    dialogs::ScriptedDialogService script;
    QTemporaryDir files;

    ReportLog() { qputenv("TRACELET_PRINT_TO_PDF", files.filePath(QStringLiteral("printed")).toLocal8Bit()); }

    ~ReportLog()
    {
        qunsetenv("TRACELET_PRINT_TO_PDF");
        for (viewer::ReportKind kind : viewer::kReportKinds) {
            if (viewer::ReportWindow* window = viewer::ReportWindow::loaded(kind))
                window->Unload();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const QString& startFailure() const { return bus.startFailure(); }

    // Hands `records` over to the log store and waits until it has committed
    // them; false when it did not in time.
    bool commit(const EventRecordList& records) const
    {
        bwdb::LogsProxy logs(bus.connection()); // starts the log store, which creates its database
        const qint64 before = committed();
        logs.LogEvents(records);
        return QTest::qWaitFor([&] { return committed() == before + records.size(); }, 30000);
    }

    // The PDF file of the `job`-th print job (from 1).
    QString printed(int job) const
    {
        return files.filePath(QStringLiteral("printed/print-%1.pdf").arg(job, 4, 10, QLatin1Char('0')));
    }

    qint64 committed() const { return eventsIn(bus.dataDir() + QStringLiteral("/BWTracelet2000.db")); }
};

// An event of `user` on `machine` in `application`, as the data marshal hands it over.
inline EventRecord reportEvent(const QString& user, const QString& machine = QStringLiteral("PC1"),
                               const QString& application = QStringLiteral("Billing"),
                               const QString& eventName = QStringLiteral("Saved"),
                               const QString& severity = QStringLiteral("Low"))
{
    EventRecord r = makeRecord(application, eventName);
    r.User = user;
    r.ComputerName = machine;
    r.Severity = severity;
    return r;
}

} // namespace tracelet::testing
