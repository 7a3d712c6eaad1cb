#pragma once

#include "BWDB/client/LogsProxy.h"
#include "TLViewer/ViewerSettings.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/registry/SettingsStore.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include <csignal>

#include <QTemporaryDir>
#include <QTest>

namespace tracelet::testing {

// What a viewer test starts from: a private bus whose real log store holds
// the events handed over, a dialog script, a folder for files, print jobs
// sent to PDF files in its "printed" folder, and every column shown. Check
// that its bus came up with VERIFY_STARTED.
struct ViewerLog {
    TestBus bus{{.timerScale = 0.01}};
    dialogs::ScriptedDialogService script;
    QTemporaryDir files;

    ViewerLog()
    {
        qputenv("TRACELET_PRINT_TO_PDF", files.filePath(QStringLiteral("printed")).toLocal8Bit());
        for (const QString& key : viewer::column::kKeys)
            setting(viewer::section::Column, key, viewer::kShow);
    }
    ~ViewerLog() { qunsetenv("TRACELET_PRINT_TO_PDF"); }

    const QString& startFailure() const { return bus.startFailure(); }

    static void setting(const QString& section, const QString& key, const QString& value)
    {
        settings::save(viewer::kViewerApp, section, key, value);
    }

    // Hands `records` over and waits until the log store committed them.
    bool commit(const EventRecordList& records) const
    {
        bwdb::LogsProxy logs(bus.connection());
        const qint64 before = committed();
        logs.LogEvents(records);
        return QTest::qWaitFor([&] { return committed() == before + records.size(); }, 30000);
    }

    QString database() const { return bus.dataDir() + QStringLiteral("/BWTracelet2000.db"); }

    qint64 committed() const { return eventsIn(database()); }

    QString file(const QString& name) const { return files.filePath(name); }

    QString printed(int job) const
    {
        return files.filePath(QStringLiteral("printed/print-%1.pdf").arg(job, 4, 10, QLatin1Char('0')));
    }
};

// `count` events named "E1", "E2", ... in that order.
inline EventRecordList numberedEvents(int count, const QString& application = QStringLiteral("App"))
{
    EventRecordList records;
    for (int i = 1; i <= count; ++i)
        records << makeRecord(application, QStringLiteral("E%1").arg(i));
    return records;
}

} // namespace tracelet::testing
