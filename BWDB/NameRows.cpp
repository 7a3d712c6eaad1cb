/*
 * Maps the names of applications, projects, event groups, event types, severities, functions and
 * users to their row IDs, using an existing row or inserting one, and keeps the IDs in per-table
 * caches keyed by owner IDs and name. Each Table holds a select, an insert and a shape statement
 * prepared once on the shared connection. When the database's data_version has moved, revalidate
 * drops the remembered type descriptions, and it clears every cache if any table's max rowid or
 * row count differs from the last one seen. passDone records the shape after this object's own
 * inserts, so those inserts alone do not empty the caches.
 */
#include "BWDB/NameRows.h"

#include "platform/db/Connection.h"

namespace tracelet::bwdb {

namespace {

// Only ASCII A to Z are lowered; other characters, including non-ASCII capitals, stay as they are,
// so "É" and "é" remain different names.
char16_t foldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

// Owner IDs must match exactly, and names match after ASCII folding: "Login" equals "LOGIN", but
// "Login " does not, because the sizes differ.
bool NameRows::Key::operator==(const Key& other) const
{
    if (application != other.application || project != other.project || name.size() != other.name.size())
        return false;
    const QChar* a = name.constData();
    const QChar* b = other.name.constData();
    for (qsizetype i = 0; i < name.size(); ++i)
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    return true;
}

// Hashes the folded characters, so keys that are equal under operator== always hash alike; the
// owner IDs go through qHashMulti unchanged.
size_t qHash(const NameRows::Key& key, size_t seed)
{
    size_t hash = qHashMulti(seed, key.application, key.project);
    for (const QChar c : key.name)
        hash = hash * 31 + foldAscii(c.unicode());
    return hash;
}

NameRows::NameRows(const db::Connection& c)
    : connection_(c),
      applications_(table("Application", "SELECT ApplicationID FROM Application WHERE ApplicationName = ? ORDER BY ApplicationID LIMIT 1",
                          "INSERT INTO Application (ApplicationName) VALUES (?)", false)),
      projects_(table("Project", "SELECT ProjectID FROM Project WHERE ProjectName = ? ORDER BY ProjectID LIMIT 1",
                      "INSERT INTO Project (ProjectName) VALUES (?)", false)),
      groups_(table("EventGroups", "SELECT EventGroupsID FROM EventGroups WHERE EventGroupsString = ? AND ApplicationID = ? "
                    "AND ProjectID = ? ORDER BY EventGroupsID LIMIT 1",
                    "INSERT INTO EventGroups (EventGroupsString, ApplicationID, ProjectID) VALUES (?, ?, ?)", true)),
      types_(table("EventTypes", "SELECT EventTypesID FROM EventTypes WHERE EventTypesString = ? AND ApplicationID = ? "
                   "AND ProjectID = ? ORDER BY EventTypesID LIMIT 1",
                   "INSERT INTO EventTypes (EventTypesString, ApplicationID, ProjectID) VALUES (?, ?, ?)", true)),
      severities_(table("Severity", "SELECT SeverityID FROM Severity WHERE SeverityString = ? AND ApplicationID = ? "
                        "AND ProjectID = ? ORDER BY SeverityID LIMIT 1",
                        "INSERT INTO Severity (SeverityString, ApplicationID, ProjectID) VALUES (?, ?, ?)", true)),
      functions_(table(R"("Function")", R"(SELECT FunctionID FROM "Function" WHERE FunctionName = ? AND ApplicationID = ? )"
                       "AND ProjectID = ? ORDER BY FunctionID LIMIT 1",
                       R"(INSERT INTO "Function" (FunctionName, ApplicationID, ProjectID) VALUES (?, ?, ?))", true)),
      users_(table(R"("User")", R"(SELECT UserNameID FROM "User" WHERE UserName = ? ORDER BY UserNameID LIMIT 1)",
                   R"(INSERT INTO "User" (UserName) VALUES (?))", false)),
      describeType_(connection_, QStringLiteral("UPDATE EventTypes SET EventTypesDescription = ? WHERE EventTypesID = ?")),
      dataVersion_(connection_, QStringLiteral("PRAGMA data_version"))
{
}

// The table name is spliced into the shape SQL, which is why "Function" and "User" arrive already
// quoted. owned says whether the statements also bind ApplicationID and ProjectID.
NameRows::Table NameRows::table(const QString& name, const QString& select, const QString& insert, bool owned) const
{
    return Table{db::Statement(connection_, select), db::Statement(connection_, insert),
                 db::Statement(connection_, QStringLiteral("SELECT MAX(rowid), COUNT(*) FROM %1").arg(name)), owned, {}};
}

// Gives two numbers per table, max rowid then count, in a fixed table order, fourteen in all. Each
// statement is reset so it can run again on the next pass.
QList<qint64> NameRows::tablesShape()
{
    QList<qint64> shape;
    for (Table* t : {&applications_, &projects_, &groups_, &types_, &severities_, &functions_, &users_}) {
        t->shape.run();
        shape << t->shape.value(0).toLongLong() << t->shape.value(1).toLongLong();
        t->shape.reset();
    }
    return shape;
}

void NameRows::revalidate()
{
    dataVersion_.run();
    const qint64 version = dataVersion_.value(0).toLongLong();
    dataVersion_.reset();
    if (version == seenDataVersion_)
        return; // no other connection wrote since the last pass
    seenDataVersion_ = version;
    // A description may have been set by another writer: set it again when next seen.
    typeDescriptions_.clear();
    // An unchanged shape keeps the cached IDs; any difference, such as a deleted row lowering
    // COUNT(*), forgets them all.
    const QList<qint64> shape = tablesShape();
    if (shape != seenShape_)
        forget();
    seenShape_ = shape;
}

// Without this, this object's own new rows would make the next revalidate that sees a data_version
// change clear every cache.
void NameRows::passDone()
{
    if (inserted_)
        seenShape_ = tablesShape();
    inserted_ = false;
}

qint64 NameRows::ensure(Table& t, const Key& key)
{
    if (const auto it = t.ids.constFind(key); it != t.ids.constEnd())
        return *it;
    // Bound in the order of the statements' placeholders: the name, then its owners.
    const QVariantList values = t.owned ? QVariantList{key.name, key.application, key.project} : QVariantList{key.name};
    qint64 id = 0;
    // A true result means the select found a row, and ORDER BY ... LIMIT 1 makes the lowest ID
    // win. Otherwise a row is inserted, its rowid is taken, and the shape is marked for refresh in
    // passDone.
    if (t.select.run(values)) {
        id = t.select.value(0).toLongLong();
        t.select.reset();
    } else {
        t.insert.run(values);
        id = t.insert.lastInsertId();
        inserted_ = true;
    }
    t.ids.insert(key, id);
    return id;
}

qint64 NameRows::ensureApplication(const QString& name)
{
    // Unowned tables use owners 0 and 0, so their keys differ only by name.
    return ensure(applications_, {0, 0, name});
}

qint64 NameRows::ensureProject(const QString& name)
{
    return ensure(projects_, {0, 0, name});
}

qint64 NameRows::ensureEventGroup(const QString& category, qint64 applicationId, qint64 projectId)
{
    return ensure(groups_, {applicationId, projectId, category});
}

qint64 NameRows::ensureEventType(const QString& eventName, const QString& comment, qint64 applicationId,
                                 qint64 projectId)
{
    const qint64 id = ensure(types_, {applicationId, projectId, eventName});
    const auto known = typeDescriptions_.constFind(id);
    // An UPDATE runs only when this type's description is unknown or differs. Repeating the same
    // comment for the same type writes nothing until revalidate or forget clears
    // typeDescriptions_.
    if (known == typeDescriptions_.constEnd() || *known != comment) {
        describeType_.run({comment, id});
        typeDescriptions_.insert(id, comment);
    }
    return id;
}

qint64 NameRows::ensureSeverity(const QString& severity, qint64 applicationId, qint64 projectId)
{
    return ensure(severities_, {applicationId, projectId, severity});
}

qint64 NameRows::ensureFunction(const QString& methodName, qint64 applicationId, qint64 projectId)
{
    return ensure(functions_, {applicationId, projectId, methodName});
}

qint64 NameRows::ensureUser(const QString& userName)
{
    return ensure(users_, {0, 0, userName});
}

void NameRows::forget()
{
    for (Table* t : {&applications_, &projects_, &groups_, &types_, &severities_, &functions_, &users_})
        t->ids.clear();
    typeDescriptions_.clear();
    // With seenShape_ empty, the next revalidate that sees a new data_version clears the caches
    // again, unless passDone has recorded a shape before then.
    seenShape_.clear();
}

} // namespace tracelet::bwdb
