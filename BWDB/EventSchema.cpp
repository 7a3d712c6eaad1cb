#include "BWDB/EventSchema.h"

#include "platform/db/Connection.h"

#include <QStringList>
#include <QUuid>

#include <optional>

namespace tracelet::bwdb {

namespace {

// Names compare without regard to case, as the original engine did. Dates are
// local-time ISO-8601 text, so text order is time order.
const char* const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS Application (
        ApplicationID INTEGER PRIMARY KEY AUTOINCREMENT,
        ApplicationName TEXT COLLATE NOCASE))",
    R"(CREATE TABLE IF NOT EXISTS Project (
        ProjectID INTEGER PRIMARY KEY AUTOINCREMENT,
        ProjectName TEXT COLLATE NOCASE,
        ApplicationID INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS EventGroups (
        EventGroupsID INTEGER PRIMARY KEY AUTOINCREMENT,
        EventGroupsString TEXT COLLATE NOCASE,
        ApplicationID INTEGER, ProjectID INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS EventTypes (
        EventTypesID INTEGER PRIMARY KEY AUTOINCREMENT,
        EventTypesString TEXT COLLATE NOCASE,
        EventTypesDescription TEXT COLLATE NOCASE,
        ApplicationID INTEGER, ProjectID INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS Severity (
        SeverityID INTEGER PRIMARY KEY AUTOINCREMENT,
        SeverityString TEXT COLLATE NOCASE,
        ApplicationID INTEGER, ProjectID INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS "Function" (
        FunctionID INTEGER PRIMARY KEY AUTOINCREMENT,
        FunctionName TEXT COLLATE NOCASE,
        ApplicationID INTEGER, ProjectID INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS "User" (
        UserNameID INTEGER PRIMARY KEY AUTOINCREMENT,
        UserName TEXT COLLATE NOCASE))",
    R"(CREATE TABLE IF NOT EXISTS Events (
        EventID INTEGER PRIMARY KEY,
        IconID INTEGER,
        EventGroupsID INTEGER,
        ApplicationID INTEGER,
        EventTypesID INTEGER,
        FunctionID INTEGER,
        ClientMachine TEXT COLLATE NOCASE,
        SeverityID INTEGER,
        ViewFlag BOOLEAN NOT NULL DEFAULT 0,
        ProjectID INTEGER,
        UserNameID INTEGER,
        Notified TEXT,
        TimeStamps DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'))))",
    R"(CREATE TABLE IF NOT EXISTS EventVariables (
        EventID INTEGER, VariableName TEXT, VariableValue TEXT))",
    R"(CREATE TABLE IF NOT EXISTS EventVariablesTemplate (
        EventID INTEGER, VariableName TEXT, VariableValue TEXT))",
    R"(CREATE TABLE IF NOT EXISTS MaxValue (
        identifier TEXT COLLATE NOCASE, maximumval INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS Maintenence (
        DBSize INTEGER, DeletionPeriod INTEGER, SizeValidity BOOLEAN, DPeriodValidity BOOLEAN))",
    R"(CREATE TABLE IF NOT EXISTS Contact (
        ContactID INTEGER PRIMARY KEY AUTOINCREMENT,
        ContactName TEXT COLLATE NOCASE,
        ContactPager TEXT, ContactPager2 TEXT, ContactEmail TEXT,
        ContactMethod TEXT COLLATE NOCASE, ContactInfo TEXT))",
    R"(CREATE TABLE IF NOT EXISTS Notifications (
        RestoreRequestID INTEGER PRIMARY KEY AUTOINCREMENT,
        ApplicationID INTEGER, EventTypesID INTEGER, ContactID INTEGER,
        ContactMethod TEXT COLLATE NOCASE))",
    R"(CREATE TABLE IF NOT EXISTS RestoreRequest (
        RestoreRequestID INTEGER PRIMARY KEY AUTOINCREMENT,
        ApplicationID INTEGER, EventTypesID INTEGER, ContactID INTEGER))",
    // Events handed over and not yet committed (see CommitQueue): a list of
    // records per row and their count (left empty by earlier versions), and
    // a token no other hand-over ever gets, which stays with the row wherever
    // it moves (left empty by earlier versions: such a row is told apart by
    // the file's SpoolLineage and its number).
    R"(CREATE TABLE IF NOT EXISTS CommitQueue (
        Seq INTEGER PRIMARY KEY AUTOINCREMENT,
        Events INTEGER,
        Token TEXT,
        Record BLOB NOT NULL))",
    // Spooled hand-overs that could not be read whole, kept as they were
    // found; the events before the damage went on to be committed, the
    // `Lost` ones after it could not be read.
    R"(CREATE TABLE IF NOT EXISTS SetAsideHandOvers (
        Seq INTEGER PRIMARY KEY AUTOINCREMENT,
        SetAside DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')),
        HandOver INTEGER, Lost INTEGER,
        Record BLOB NOT NULL))",
    // Which line of copies the spool's row numbers belong to: a copy of the
    // file keeps it, a database made anew gets its own. Rows spooled by
    // earlier versions, without a token, are told apart by it and their number.
    R"(CREATE TABLE IF NOT EXISTS SpoolLineage (Lineage TEXT NOT NULL))",
    // The tokens of recently committed spool rows, so a copy of one that
    // turns up again (in the spool of a copy of the file put back) is not
    // committed twice.
    R"(CREATE TABLE IF NOT EXISTS CommittedHandOvers (
        Token TEXT PRIMARY KEY,
        Committed DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'))))",
    // The keys of recent keyed hand-overs, so a repeated one is recognised.
    R"(CREATE TABLE IF NOT EXISTS HandOvers (
        HandOverKey TEXT PRIMARY KEY,
        Received DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'))))",
    // Events the database refused pass after pass, set aside so the queue
    // behind them goes on; each keeps the reason and the whole record.
    R"(CREATE TABLE IF NOT EXISTS RefusedEvents (
        Seq INTEGER PRIMARY KEY AUTOINCREMENT,
        Refused DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')),
        Reason TEXT,
        Record BLOB NOT NULL))",
    // What each contact's notification about an event ended in while another
    // contact's was still under way; the event's own outcome is written when
    // the last one ends. A restart sends only to the contacts not listed here.
    R"(CREATE TABLE IF NOT EXISTS NotificationOutcomes (
        EventID INTEGER NOT NULL, TimeStamps DATETIME NOT NULL,
        ContactID INTEGER NOT NULL, ContactMethod TEXT NOT NULL, Outcome TEXT NOT NULL,
        PRIMARY KEY (EventID, TimeStamps, ContactID, ContactMethod)))",
};

// The look-ups of the commit pass and the ring.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ApplicationByName ON Application (ApplicationName)",
    "CREATE INDEX IF NOT EXISTS ProjectByName ON Project (ProjectName)",
    "CREATE INDEX IF NOT EXISTS EventGroupsByOwner ON EventGroups (ApplicationID, ProjectID, EventGroupsString)",
    "CREATE INDEX IF NOT EXISTS EventTypesByOwner ON EventTypes (ApplicationID, ProjectID, EventTypesString)",
    "CREATE INDEX IF NOT EXISTS SeverityByOwner ON Severity (ApplicationID, ProjectID, SeverityString)",
    R"(CREATE INDEX IF NOT EXISTS FunctionByOwner ON "Function" (ApplicationID, ProjectID, FunctionName))",
    R"(CREATE INDEX IF NOT EXISTS UserByName ON "User" (UserName))",
    "CREATE INDEX IF NOT EXISTS EventVariablesByEvent ON EventVariables (EventID)",
    "CREATE INDEX IF NOT EXISTS EventsByTime ON Events (TimeStamps)",
    "CREATE INDEX IF NOT EXISTS HandOversByTime ON HandOvers (Received)",
    "CREATE INDEX IF NOT EXISTS CommittedHandOversByTime ON CommittedHandOvers (Committed)",
    // What each spooled hand-over holds, read at a start without its list.
    "CREATE INDEX IF NOT EXISTS CommitQueueTokens ON CommitQueue (Seq, Events, Token)",
    "DROP INDEX IF EXISTS CommitQueueRows", // the same, before the tokens
    // A project's events in time order: the tool window's newest N and polls.
    "CREATE INDEX IF NOT EXISTS EventsByProjectTime ON Events (ProjectID, TimeStamps)",
};

// Columns added since a table was first made, for files made before.
void addLaterColumns(const db::Connection& connection)
{
    for (const char* column : {"Events INTEGER", "Token TEXT"}) {
        const QString definition = QString::fromLatin1(column);
        if (!connection.scalar(QStringLiteral("SELECT 1 FROM pragma_table_info('CommitQueue') WHERE name = ?"),
                               {definition.section(u' ', 0, 0)}).isValid())
            connection.execute(QStringLiteral("ALTER TABLE CommitQueue ADD COLUMN ") + definition);
    }
}

} // namespace

void createEventSchema(const db::Connection& connection)
{
    db::Transaction transaction(connection);
    for (const char* sql : kTables)
        connection.execute(QString::fromLatin1(sql));
    addLaterColumns(connection);
    for (const char* sql : kIndexes)
        connection.execute(QString::fromLatin1(sql));
    if (!connection.scalar(QStringLiteral("SELECT COUNT(*) FROM MaxValue WHERE identifier = 'id'")).toLongLong())
        connection.execute(QStringLiteral(
            "INSERT INTO MaxValue (identifier, maximumval) SELECT 'id', COALESCE(MAX(EventID), 0) + 1 FROM Events"));
    if (!connection.scalar(QStringLiteral("SELECT 1 FROM SpoolLineage")).isValid())
        connection.execute(QStringLiteral("INSERT INTO SpoolLineage (Lineage) VALUES (?)"),
                           {QUuid::createUuid().toString(QUuid::WithoutBraces)});
    if (!connection.scalar(QStringLiteral("SELECT COUNT(*) FROM Maintenence")).toLongLong())
        connection.execute(QStringLiteral("INSERT INTO Maintenence (DBSize, DeletionPeriod, SizeValidity, "
                                          "DPeriodValidity) VALUES (50, 30, 0, 0)"));
    transaction.commit();
}

namespace {

// The table and columns, in order, of the index `name`, and whether it is unique.
struct IndexShape {
    QString table;
    QStringList columns;
    bool unique = false;
    bool partial = false;
    bool operator==(const IndexShape&) const = default;
};

std::optional<IndexShape> indexShape(const db::Connection& connection, const QString& name)
{
    const QVariant table = connection.scalar(
        QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?"), {name});
    if (!table.isValid())
        return std::nullopt;
    IndexShape shape{table.toString(), {}, false, false};
    for (const QVariantList& row : connection.select(QStringLiteral(
             "SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {name}).rows())
        shape.columns.append(row.value(0).toString().toLower());
    const db::Recordset flags = connection.select(QStringLiteral(
        "SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ?"), {shape.table, name});
    shape.unique = !flags.isEmpty() && flags.value(0, 0).toBool();
    shape.partial = !flags.isEmpty() && flags.value(0, 1).toBool();
    shape.table = shape.table.toLower();
    return shape;
}

QStringList columnsOf(const db::Connection& connection, const QString& table)
{
    QStringList columns;
    for (const QVariantList& row : connection.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table})
                                       .rows())
        columns.append(row.value(0).toString().toLower());
    return columns;
}

} // namespace

QString schemaMisfit(const db::Connection& connection)
{
    const db::Connection own(QStringLiteral(":memory:"));
    createEventSchema(own);
    const db::Recordset objects = own.select(QStringLiteral(
        "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type DESC, name"));
    for (const QVariantList& object : objects.rows()) {
        const QString name = object.value(1).toString();
        if (object.value(0).toString() == u"table") {
            const QStringList theirs = columnsOf(connection, name);
            for (const QString& column : columnsOf(own, name))
                if (!theirs.contains(column))
                    return QStringLiteral("its table %1 has no column %2").arg(name, column);
        } else if (object.value(0).toString() == u"index" && indexShape(connection, name) != indexShape(own, name)) {
            return QStringLiteral("its index %1 is not the log store's").arg(name);
        }
    }
    return {};
}

} // namespace tracelet::bwdb
