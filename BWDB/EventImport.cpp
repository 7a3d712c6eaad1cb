#include "BWDB/EventImport.h"

#include "BWDB/EventDatabase.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <array>

namespace tracelet::bwdb {

namespace {

enum Column { ApplicationColumn, ProjectColumn, EventNameColumn, DescriptionColumn };

std::array<int, 4> columnsOf(const db::Recordset& exported)
{
    std::array<int, 4> columns{};
    const std::array<QStringView, 4> names = {u"Application", u"Project", u"EventName", u"Description"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns[i] = exported.fieldIndex(names[i]);
        if (columns[i] < 0)
            throw invalidArgument(QStringLiteral("the exported events have no field '%1'").arg(names[i]));
    }
    return columns;
}

// A name row found by its name, or added. Of several rows of that name the
// last one counts.
class NameRow {
public:
    NameRow(const db::Connection& connection, const QString& table, const QString& idColumn, const QString& nameColumn)
        : find_(connection.prepare(QStringLiteral("SELECT %2 FROM %1 WHERE %3 = ? ORDER BY %2 DESC LIMIT 1")
                                       .arg(table, idColumn, nameColumn))),
          add_(connection.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, nameColumn)))
    {
    }

    qint64 ensure(const QString& name)
    {
        db::Connection::run(find_, {name});
        if (find_.next()) {
            const qint64 id = find_.value(0).toLongLong();
            find_.finish();
            return id;
        }
        db::Connection::run(add_, {name});
        return add_.lastInsertId().toLongLong();
    }

private:
    QSqlQuery find_;
    QSqlQuery add_;
};

} // namespace

EventImport::EventImport(const EventDatabase& database)
    : database_(database)
{
}

void EventImport::importEvents(const db::Recordset& exported) const
{
    const std::array<int, 4> column = columnsOf(exported);
    const auto connection = database_.open();
    db::Transaction transaction(*connection);
    NameRow applications(*connection, QStringLiteral("Application"), QStringLiteral("ApplicationID"),
                         QStringLiteral("ApplicationName"));
    NameRow projects(*connection, QStringLiteral("Project"), QStringLiteral("ProjectID"), QStringLiteral("ProjectName"));
    QSqlQuery findType = connection->prepare(QStringLiteral(
        "SELECT EventTypesID FROM EventTypes, Application, Project WHERE EventTypesString = ? "
        "AND Application.ApplicationName = ? AND Application.ApplicationID = EventTypes.ApplicationID "
        "AND Project.ProjectName = ? AND Project.ProjectID = EventTypes.ProjectID LIMIT 2"));
    QSqlQuery describeType = connection->prepare(
        QStringLiteral("UPDATE EventTypes SET EventTypesDescription = ? WHERE EventTypesID = ?"));
    QSqlQuery addType = connection->prepare(QStringLiteral(
        "INSERT INTO EventTypes (EventTypesString, EventTypesDescription, ApplicationID, ProjectID) "
        "VALUES (?, ?, ?, ?)"));

    for (qsizetype row = 0; row < exported.recordCount(); ++row) {
        // A null field counts as empty text (a null QString would be stored as NULL).
        const auto text = [&](Column c) {
            const QString value = exported.value(row, column[c]).toString();
            return value.isNull() ? QStringLiteral("") : value;
        };
        const QString application = text(ApplicationColumn);
        const QString project = text(ProjectColumn);
        const QString eventName = text(EventNameColumn);
        const QString description = text(DescriptionColumn);
        const qint64 applicationId = applications.ensure(application);
        const qint64 projectId = projects.ensure(project);

        db::Connection::run(findType, {eventName, application, project});
        QList<qint64> types;
        while (findType.next())
            types.append(findType.value(0).toLongLong());
        findType.finish();
        if (types.size() == 1)
            db::Connection::run(describeType, {description, types.first()});
        else if (types.isEmpty())
            db::Connection::run(addType, {eventName, description, applicationId, projectId});
        // Two or more such types: left alone.
    }
    transaction.commit();
}

} // namespace tracelet::bwdb
