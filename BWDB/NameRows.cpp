#include "BWDB/NameRows.h"

#include "platform/db/Connection.h"

namespace tracelet::bwdb {

namespace {

// The cache key of a name as the NOCASE collation compares it (ASCII letters
// fold, nothing else does).
QString foldAscii(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return folded;
}

QString ownedKey(const QString& name, qint64 applicationId, qint64 projectId)
{
    return QString::number(applicationId) + u'\x1f' + QString::number(projectId) + u'\x1f' + foldAscii(name);
}

} // namespace

NameRows::NameRows(const db::Connection& c)
    : connection_(c),
      applications_(table("SELECT ApplicationID FROM Application WHERE ApplicationName = ? ORDER BY ApplicationID LIMIT 1",
                          "INSERT INTO Application (ApplicationName) VALUES (?)")),
      projects_(table("SELECT ProjectID FROM Project WHERE ProjectName = ? ORDER BY ProjectID LIMIT 1",
                      "INSERT INTO Project (ProjectName) VALUES (?)")),
      groups_(table("SELECT EventGroupsID FROM EventGroups WHERE EventGroupsString = ? AND ApplicationID = ? "
                    "AND ProjectID = ? ORDER BY EventGroupsID LIMIT 1",
                    "INSERT INTO EventGroups (EventGroupsString, ApplicationID, ProjectID) VALUES (?, ?, ?)")),
      types_(table("SELECT EventTypesID FROM EventTypes WHERE EventTypesString = ? AND ApplicationID = ? "
                   "AND ProjectID = ? ORDER BY EventTypesID LIMIT 1",
                   "INSERT INTO EventTypes (EventTypesString, ApplicationID, ProjectID) VALUES (?, ?, ?)")),
      severities_(table("SELECT SeverityID FROM Severity WHERE SeverityString = ? AND ApplicationID = ? "
                        "AND ProjectID = ? ORDER BY SeverityID LIMIT 1",
                        "INSERT INTO Severity (SeverityString, ApplicationID, ProjectID) VALUES (?, ?, ?)")),
      functions_(table(R"(SELECT FunctionID FROM "Function" WHERE FunctionName = ? AND ApplicationID = ? )"
                       "AND ProjectID = ? ORDER BY FunctionID LIMIT 1",
                       R"(INSERT INTO "Function" (FunctionName, ApplicationID, ProjectID) VALUES (?, ?, ?))")),
      users_(table(R"(SELECT UserNameID FROM "User" WHERE UserName = ? ORDER BY UserNameID LIMIT 1)",
                   R"(INSERT INTO "User" (UserName) VALUES (?))")),
      describeType_(connection_, QStringLiteral("UPDATE EventTypes SET EventTypesDescription = ? WHERE EventTypesID = ?"))
{
}

NameRows::Table NameRows::table(const QString& select, const QString& insert) const
{
    return Table{db::Statement(connection_, select), db::Statement(connection_, insert), {}};
}

qint64 NameRows::ensure(Table& t, const QString& key, const QVariantList& values)
{
    if (const auto it = t.ids.constFind(key); it != t.ids.constEnd())
        return *it;
    qint64 id = 0;
    if (t.select.run(values)) {
        id = t.select.value(0).toLongLong();
        t.select.reset();
    } else {
        t.insert.run(values);
        id = t.insert.lastInsertId();
    }
    t.ids.insert(key, id);
    return id;
}

qint64 NameRows::ensureApplication(const QString& name)
{
    return ensure(applications_, foldAscii(name), {name});
}

qint64 NameRows::ensureProject(const QString& name)
{
    return ensure(projects_, foldAscii(name), {name});
}

qint64 NameRows::ensureEventGroup(const QString& category, qint64 applicationId, qint64 projectId)
{
    return ensure(groups_, ownedKey(category, applicationId, projectId), {category, applicationId, projectId});
}

qint64 NameRows::ensureEventType(const QString& eventName, const QString& comment, qint64 applicationId,
                                 qint64 projectId)
{
    const qint64 id = ensure(types_, ownedKey(eventName, applicationId, projectId), {eventName, applicationId, projectId});
    const auto known = typeDescriptions_.constFind(id);
    if (known == typeDescriptions_.constEnd() || *known != comment) {
        describeType_.run({comment, id});
        typeDescriptions_.insert(id, comment);
    }
    return id;
}

qint64 NameRows::ensureSeverity(const QString& severity, qint64 applicationId, qint64 projectId)
{
    return ensure(severities_, ownedKey(severity, applicationId, projectId), {severity, applicationId, projectId});
}

qint64 NameRows::ensureFunction(const QString& methodName, qint64 applicationId, qint64 projectId)
{
    return ensure(functions_, ownedKey(methodName, applicationId, projectId), {methodName, applicationId, projectId});
}

qint64 NameRows::ensureUser(const QString& userName)
{
    return ensure(users_, foldAscii(userName), {userName});
}

void NameRows::forget()
{
    for (Table* t : {&applications_, &projects_, &groups_, &types_, &severities_, &functions_, &users_})
        t->ids.clear();
    typeDescriptions_.clear();
}

} // namespace tracelet::bwdb
