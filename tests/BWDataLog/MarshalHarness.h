#pragma once

#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/LogData.h"
#include "platform/db/Connection.h"
#include "tests/fixtures/TestBus.h"

#include <QStringList>

namespace tracelet::testing {

// A data marshal driven in this process, reaching a real log store started by
// activation on a private bus. Timers of both run at 5 % of their period.
// Check that its bus came up with VERIFY_STARTED.
struct MarshalHarness {
    static constexpr double kTimerScale = 0.05;
    static inline const QString kStoreService = QStringLiteral("com.brackwell.BWDB");

    // Call before anything reads a timer's interval in this process.
    static void scaleTimers() { qputenv("TRACELET_TIMER_SCALE", QByteArray::number(kTimerScale)); }

    TestBus bus{{.timerScale = kTimerScale}};
    bwdatalog::DataMarshal marshal{bus.connection()};

    const QString& startFailure() const { return bus.startFailure(); }

    QString databaseFile() const { return bus.dataDir() + QStringLiteral("/BWTracelet2000.db"); }

    // Logs an event with no facts and one variable; false when it was paused.
    static bool log(bwdatalog::LogData& logData, const QString& eventName, const QString& project = QStringLiteral("Proj"),
                    const QVariantList& variables = {QStringLiteral("n"), 1})
    {
        QString comment = QStringLiteral("c");
        return logData.LogEvent(QStringLiteral("0"), QStringLiteral("App"), project, QStringLiteral("Cat"), eventName,
                                QStringLiteral("Main"), comment, QStringLiteral("Low"), QStringLiteral("1"),
                                QStringLiteral("NoFlag"), variables);
    }

    // The names of the committed events in event-number order; empty while
    // the database does not exist.
    QStringList committed() const
    {
        try {
            const db::Connection c(databaseFile(), db::Connection::Mode::ReadOnly);
            const db::Recordset rs = c.select(QStringLiteral(
                "SELECT t.EventTypesString FROM Events e JOIN EventTypes t ON t.EventTypesID = e.EventTypesID "
                "ORDER BY e.EventID"));
            QStringList names;
            for (const QVariantList& row : rs.rows())
                names.append(row.value(0).toString());
            return names;
        } catch (const std::exception&) {
            return {};
        }
    }

    qint64 storePid() const { return bus.pidOf(kStoreService); }
};

} // namespace tracelet::testing
