#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QTimeZone>

namespace tracelet::testing {

// The shape of a generated event log: every application has one project of
// its own, `eventTypes` event types spread over the applications, one
// category, procedure and severity per project, and `variables` variables per
// event. Event n (from 1) belongs to application n % applications, is
// stamped `stepMs` after event n - 1, and names a few machines and users.
struct BulkShape {
    int events = 1000;
    int applications = 10;
    int eventTypes = 100;
    int variables = 5;
    int descriptionLength = 40;
    QDateTime firstStamp = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    qint64 stepMs = 1000;
};

// The stored time-stamp text of event n.
inline QString bulkStamp(const BulkShape& shape, int n)
{
    // Formatted from UTC so that no local-time conversion slows a large fill;
    // the text is read back as local time.
    return shape.firstStamp.addMSecs((n - 1) * shape.stepMs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

inline QString bulkProject(int application) { return QStringLiteral("Project %1").arg(application); }

// Fills an empty event database (schema created) with such a log, in one transaction.
inline void fillBulkEvents(const db::Connection& c, const BulkShape& shape)
{
    db::Transaction transaction(c);
    const int typesPerApp = std::max(1, shape.eventTypes / shape.applications);
    db::Statement app(c, QStringLiteral("INSERT INTO Application (ApplicationID, ApplicationName) VALUES (?, ?)"));
    db::Statement project(c, QStringLiteral("INSERT INTO Project (ProjectID, ProjectName) VALUES (?, ?)"));
    db::Statement owned[3] = {
        {c, QStringLiteral("INSERT INTO EventGroups (EventGroupsID, EventGroupsString, ApplicationID, ProjectID) VALUES (?, ?, ?, ?)")},
        {c, QStringLiteral(R"(INSERT INTO "Function" (FunctionID, FunctionName, ApplicationID, ProjectID) VALUES (?, ?, ?, ?))")},
        {c, QStringLiteral("INSERT INTO Severity (SeverityID, SeverityString, ApplicationID, ProjectID) VALUES (?, ?, ?, ?)")}};
    const QString ownedNames[3] = {QStringLiteral("Category"), QStringLiteral("cmdRun_Click"), QStringLiteral("Moderate")};
    db::Statement type(c, QStringLiteral("INSERT INTO EventTypes (EventTypesID, EventTypesString, "
                                              "EventTypesDescription, ApplicationID, ProjectID) VALUES (?, ?, ?, ?, ?)"));
    const QString description = QStringLiteral("Description ").leftJustified(shape.descriptionLength, u'x');
    for (int a = 1; a <= shape.applications; ++a) {
        app.run({a, QStringLiteral("Application %1").arg(a)});
        project.run({a, bulkProject(a)});
        for (int k = 0; k < 3; ++k)
            owned[k].run({a, ownedNames[k], a, a});
        for (int t = 0; t < typesPerApp; ++t)
            type.run({(a - 1) * typesPerApp + t + 1, QStringLiteral("Event %1").arg(t), description, a, a});
    }
    for (int u = 1; u <= 4; ++u)
        c.execute(QStringLiteral(R"(INSERT INTO "User" (UserNameID, UserName) VALUES (?, ?))"),
                  {u, QStringLiteral("user%1").arg(u)});

    db::Statement event(c, QStringLiteral(
        "INSERT INTO Events (EventID, IconID, EventGroupsID, ApplicationID, EventTypesID, FunctionID, ClientMachine, "
        "SeverityID, ViewFlag, ProjectID, UserNameID, Notified, TimeStamps) VALUES (?, 3, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'No', ?)"));
    db::Statement variable(c, 
        QStringLiteral("INSERT INTO EventVariables (EventID, VariableName, VariableValue) VALUES (?, ?, ?)"));
    for (int n = 1; n <= shape.events; ++n) {
        const int a = n % shape.applications + 1;
        const int t = (a - 1) * typesPerApp + (n / shape.applications) % typesPerApp + 1;
        event.run({n, a, a, t, a, QStringLiteral("host%1").arg(n % 8), a, n % 7 == 0, a, n % 4 + 1,
                                    bulkStamp(shape, n)});
        for (int v = 1; v <= shape.variables; ++v)
            variable.run({n, QStringLiteral("strVariable%1").arg(v), QStringLiteral("value %1.%2").arg(n).arg(v)});
    }
    c.execute(QStringLiteral("UPDATE MaxValue SET maximumval = ?"), {shape.events + 1});
    transaction.commit();
}

} // namespace tracelet::testing
