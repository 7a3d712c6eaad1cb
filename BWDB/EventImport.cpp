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
// last one counts.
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
        if (find_.run({name})) {
            const qint64 id = find_.value(0).toLongLong();
            find_.reset();
            return id;
        }
        add_.run({name});
        return add_.lastInsertId();
    }

private:
    db::Statement find_;
    db::Statement add_;
};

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

void EventImport::importEvents(const db::Recordset& exported) const
{
    const std::array<int, 4> column = columnsOf(exported);
    const auto connection = database_.open();
    db::Transaction transaction(*connection);
    NameRow applications(*connection, QStringLiteral("Application"), QStringLiteral("ApplicationID"),
                         QStringLiteral("ApplicationName"));
    NameRow projects(*connection, QStringLiteral("Project"), QStringLiteral("ProjectID"), QStringLiteral("ProjectName"));
    db::Statement findType(*connection, QStringLiteral(
        "SELECT EventTypesID FROM EventTypes, Application, Project WHERE EventTypesString = ? "
        "AND Application.ApplicationName = ? AND Application.ApplicationID = EventTypes.ApplicationID "
        "AND Project.ProjectName = ? AND Project.ProjectID = EventTypes.ProjectID LIMIT 2"));
    db::Statement describeType(*connection,
                               QStringLiteral("UPDATE EventTypes SET EventTypesDescription = ? WHERE EventTypesID = ?"));
    db::Statement addType(*connection, QStringLiteral(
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

        QList<qint64> types;
        for (bool more = findType.run({eventName, application, project}); more; more = findType.next())
            types.append(findType.value(0).toLongLong());
        if (types.size() == 1)
            describeType.run({description, types.first()});
        else if (types.isEmpty())
            addType.run({eventName, description, applicationId, projectId});
        // Two or more such types: left alone.
    }
    transaction.commit();
}

} // namespace tracelet::bwdb
