#include "TLViewer/StoredDataBase.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QFileInfo>
#include <QSet>

#include <utility>

namespace tracelet::viewer {

namespace {

const QString kChooseEvents = QStringLiteral(
    R"(SELECT Events.EventID, Events.IconID, Events.TimeStamps, Events.ClientMachine, Events.ViewFlag,
       Application.ApplicationName, EventGroups.EventGroupsString, "Function".FunctionName,
       EventTypes.EventTypesString, EventTypes.EventTypesDescription, Severity.SeverityString,
       Project.ProjectName, "User".UserName
     FROM Events, Application, EventGroups, "Function", EventTypes, Severity, Project, "User"
     WHERE Events.ProjectID = Project.ProjectID
       AND Events.EventGroupsID = EventGroups.EventGroupsID AND EventGroups.ProjectID = Project.ProjectID
       AND Events.EventTypesID = EventTypes.EventTypesID AND EventTypes.ProjectID = Project.ProjectID
       AND Events.FunctionID = "Function".FunctionID AND Project.ProjectID = "Function".ProjectID
       AND Events.SeverityID = Severity.SeverityID AND Project.ProjectID = Severity.ProjectID
       AND Events.ApplicationID = Application.ApplicationID
       AND "User".UserNameID = Events.UserNameID
     ORDER BY Events.TimeStamps)");

const QString kVariables = QStringLiteral(
    "SELECT EventVariables.VariableName, EventVariables.VariableValue FROM EventVariables WHERE EventID = ?");

// The tables and columns the two questions read.
const std::pair<const char*, QStringList> kReadColumns[] = {
    {"Events",
     {"EventID", "IconID", "TimeStamps", "ClientMachine", "ViewFlag", "ApplicationID", "EventGroupsID",
      "EventTypesID", "FunctionID", "SeverityID", "ProjectID", "UserNameID"}},
    {"Application", {"ApplicationID", "ApplicationName"}},
    {"EventGroups", {"EventGroupsID", "EventGroupsString", "ProjectID"}},
    {"EventTypes", {"EventTypesID", "EventTypesString", "EventTypesDescription", "ProjectID"}},
    {"Function", {"FunctionID", "FunctionName", "ProjectID"}},
    {"Severity", {"SeverityID", "SeverityString", "ProjectID"}},
    {"Project", {"ProjectID", "ProjectName"}},
    {"User", {"UserNameID", "UserName"}},
    {"EventVariables", {"EventID", "VariableName", "VariableValue"}},
};

Error notReadable(const QString& path, const QString& problem)
{
    return Error(QStringLiteral("StoredLog"),
                 QStringLiteral("\"%1\" is not a readable event database: %2").arg(path, problem));
}

// The columns of a table, in lower case; empty when there is no such table.
QSet<QString> columnsOf(const db::Connection& connection, const QString& table)
{
    const db::Recordset info =
        connection.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QSet<QString> names;
    for (qsizetype row = 0; row < info.recordCount(); ++row)
        names.insert(info.value(row, 0).toString().toLower());
    return names;
}

} // namespace

StoredDataBase::StoredDataBase(std::function<QString()> getbackedupdatabase) : path_(std::move(getbackedupdatabase)) {}

db::Recordset StoredDataBase::ChooseEvents() const
{
    const db::Connection connection(path_(), db::Connection::Mode::ReadOnly);
    return connection.select(kChooseEvents);
}

db::Recordset StoredDataBase::GetVariablesForEventID(qint32 EventID) const
{
    const db::Connection connection(path_(), db::Connection::Mode::ReadOnly);
    return connection.select(kVariables, {EventID});
}

void StoredDataBase::checkReadable(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw notReadable(path, QStringLiteral("the file does not exist"));
    if (!file.isFile())
        throw notReadable(path, QStringLiteral("it is not a file"));
    if (!file.isReadable())
        throw notReadable(path, QStringLiteral("the file cannot be read"));
    if (file.size() == 0)
        throw notReadable(path, QStringLiteral("the file is empty"));
    try {
        const db::Connection connection(path, db::Connection::Mode::ReadOnly);
        for (const auto& [table, columns] : kReadColumns) {
            const QSet<QString> present = columnsOf(connection, QLatin1String(table));
            if (present.isEmpty())
                throw notReadable(path, QStringLiteral("it has no table %1").arg(QLatin1String(table)));
            for (const QString& column : columns) {
                if (!present.contains(column.toLower()))
                    throw notReadable(path, QStringLiteral("its table %1 has no column %2")
                                                .arg(QLatin1String(table), column));
            }
        }
    } catch (const Error& error) {
        if (error.kind() == QLatin1String("StoredLog"))
            throw;
        throw notReadable(path, error.message());
    }
}

} // namespace tracelet::viewer
