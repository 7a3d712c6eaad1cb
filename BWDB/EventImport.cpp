#include "BWDB/EventImport.h"

#include "BWDB/EventDatabase.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <algorithm>
#include <array>

namespace tracelet::bwdb {

namespace {

enum Column { ApplicationColumn, ProjectColumn, EventNameColumn, DescriptionColumn };
constexpr std::array<QStringView, 4> kFieldNames = {u"Application", u"Project", u"EventName", u"Description"};

QString noField(QStringView name)
{
    return QStringLiteral("the exported events have no field '%1'").arg(name);
}

std::array<int, 4> columnsOf(const db::Recordset& exported)
{
    std::array<int, 4> columns{};
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        columns[i] = exported.fieldIndex(kFieldNames[i]);
        if (columns[i] < 0)
            throw invalidArgument(noField(kFieldNames[i]));
    }
    return columns;
}

// A name row found by its name, or added. Of several rows of that name the
// last one counts. Rows of an import mostly share their names: the last name
// asked for is answered without the database.
class NameRow {
public:
    NameRow(const db::Connection& connection, const QString& table, const QString& idColumn, const QString& nameColumn)
        : find_(connection, QStringLiteral("SELECT %2 FROM %1 WHERE %3 = ? ORDER BY %2 DESC LIMIT 1")
                                .arg(table, idColumn, nameColumn)),
          add_(connection, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, nameColumn))
    {
    }

    qint64 ensure(const QString& name)
    {
        if (lastId_ != 0 && name == lastName_)
            return lastId_;
        if (find_.run({name})) {
            lastId_ = find_.value(0).toLongLong();
            find_.reset();
        } else {
            add_.run({name});
            lastId_ = add_.lastInsertId();
        }
        lastName_ = name;
        return lastId_;
    }

private:
    db::Statement find_;
    db::Statement add_;
    QString lastName_;
    qint64 lastId_ = 0;
};

// The import's connection keeps the pages it writes until its commit, so it
// takes the database for itself only for the commit and readers go on.
constexpr int kImportCacheKiB = 32768;

[[noreturn]] void stopped()
{
    throw Error(QString::fromLatin1(EventImport::kStopped),
                QStringLiteral("the log store is ending: nothing of the import was entered; import again"));
}

} // namespace

QString EventImport::missingField(const QList<db::Field>& fields)
{
    for (QStringView name : kFieldNames) {
        const bool present = std::any_of(fields.cbegin(), fields.cend(), [&](const db::Field& field) {
            return field.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            return noField(name);
    }
    return {};
}

EventImport::EventImport(const EventDatabase& database)
    : database_(database)
{
}

void EventImport::importEvents(const db::Recordset& exported, std::stop_token stop) const
{
    const auto connection = database_.open();
    connection->setGiveUpWaiting([stop] { return stop.stop_requested(); }); // a held database is not waited out
    try {
        connection->execute(QStringLiteral("PRAGMA cache_size = %1").arg(-kImportCacheKiB));
        importEvents(*connection, exported, stop);
    } catch (const Error&) {
        if (stop.stop_requested())
            stopped(); // whatever the stop cut short, nothing was entered
        throw;
    }
}

void EventImport::importEvents(const db::Connection& connection, const db::Recordset& exported, std::stop_token stop)
{
    const std::array<int, 4> column = columnsOf(exported);
    if (stop.stop_requested())
        stopped(); // before waiting for the database
    db::Transaction transaction(connection);
    NameRow applications(connection, QStringLiteral("Application"), QStringLiteral("ApplicationID"),
                         QStringLiteral("ApplicationName"));
    NameRow projects(connection, QStringLiteral("Project"), QStringLiteral("ProjectID"), QStringLiteral("ProjectName"));
    // By the ids in hand, through the index on the owner's ids and the name.
    db::Statement findType(connection, QStringLiteral(
        "SELECT EventTypesID FROM EventTypes WHERE ApplicationID = ? AND ProjectID = ? AND EventTypesString = ? "
        "LIMIT 2"));
    db::Statement describeType(connection,
                               QStringLiteral("UPDATE EventTypes SET EventTypesDescription = ? WHERE EventTypesID = ?"));
    db::Statement addType(connection, QStringLiteral(
        "INSERT INTO EventTypes (EventTypesString, EventTypesDescription, ApplicationID, ProjectID) "
        "VALUES (?, ?, ?, ?)"));

    for (qsizetype row = 0; row < exported.recordCount(); ++row) {
        if (stop.stop_requested())
            stopped();
        // A null field counts as empty text (a null QString would be stored as NULL).
        const auto text = [&](Column c) {
            const QString value = exported.value(row, column[c]).toString();
            return value.isNull() ? QStringLiteral("") : value;
        };
        const QString eventName = text(EventNameColumn);
        const QString description = text(DescriptionColumn);
        const qint64 applicationId = applications.ensure(text(ApplicationColumn));
        const qint64 projectId = projects.ensure(text(ProjectColumn));

        QList<qint64> types;
        for (bool more = findType.run({applicationId, projectId, eventName}); more; more = findType.next())
            types.append(findType.value(0).toLongLong());
        if (types.size() == 1)
            describeType.run({description, types.first()});
        else if (types.isEmpty())
            addType.run({eventName, description, applicationId, projectId});
        // Two or more such types: left alone.
    }
    if (stop.stop_requested())
        stopped();
    transaction.commit();
}

} // namespace tracelet::bwdb
