#pragma once

#include "BWDB/EventDatabase.h"
#include "platform/db/Connection.h"

#include <QString>

namespace tracelet::testing {

// The icon of the first event of a category log in `category`; its later
// events carry other icons.
inline int firstIconOf(int category) { return (category - 1) % 61; }

// A stored log in the event database's own form whose events name many
// categories: event n (from 1, a second after event n - 1) is in category
// "Category c" with c = (n - 1) % categories + 1 and has icon
// (c - 1 + (n - 1) / categories) % 61; one application, project, event
// type, procedure, severity and user.
inline void fillCategoryLog(const QString& path, int events, int categories)
{
    const bwdb::EventDatabase database(path);
    database.ensureCreated();
    const db::Connection c(path);
    db::Transaction transaction(c);
    for (const char* sql : {"INSERT INTO Application VALUES (1, 'App')", "INSERT INTO Project VALUES (1, 'Project', 1)",
                            "INSERT INTO EventTypes VALUES (1, 'Event', 'Description', 1, 1)",
                            "INSERT INTO Severity VALUES (1, 'Low', 1, 1)",
                            R"(INSERT INTO "Function" VALUES (1, 'cmdRun_Click', 1, 1))",
                            R"(INSERT INTO "User" VALUES (1, 'user'))"})
        c.execute(QString::fromLatin1(sql));
    c.execute(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT ?) "
                             "INSERT INTO EventGroups SELECT n, 'Category ' || n, 1, 1 FROM r"),
              {categories});
    c.execute(QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT ?1) "
                             "INSERT INTO Events (EventID, IconID, EventGroupsID, ApplicationID, EventTypesID, "
                             "FunctionID, ClientMachine, SeverityID, ViewFlag, ProjectID, UserNameID, Notified, "
                             "TimeStamps) SELECT n, ((n - 1) % ?2 + (n - 1) / ?2) % 61, (n - 1) % ?2 + 1, 1, 1, 1, "
                             "'host', 1, 0, 1, 1, 'No', strftime('%Y-%m-%dT%H:%M:%f', '2024-01-01', n || ' seconds') "
                             "FROM r"),
              {events, categories});
    transaction.commit();
}

} // namespace tracelet::testing
