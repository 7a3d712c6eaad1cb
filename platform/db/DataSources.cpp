/*
 * Turns a data source name into a database file path read from the registry, with a throwing
 * variant for callers that cannot go on without one.
 */
#include "platform/db/DataSources.h"

#include "platform/base/Error.h"
#include "platform/registry/Registry.h"

namespace tracelet::db::datasources {

std::optional<QString> lookup(const QString& name)
{
    using registry::Hive;
    for (const auto& [hive, root] : {std::pair{Hive::CurrentUser, QStringLiteral("Software\\ODBC\\ODBC.INI\\")},
                                     std::pair{Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\")}}) {
        const std::optional<QString> file = registry::read(hive, root + name, QStringLiteral("DBQ"));
        // A DBQ value of only whitespace counts as unset, so the system entry is tried next, and
        // the path returned carries no surrounding spaces.
        if (file && !file->trimmed().isEmpty())
            return file->trimmed();
    }
    return std::nullopt;
}

QString require(const QString& name)
{
    if (std::optional<QString> file = lookup(name))
        return *file;
    throw Error(QStringLiteral("DataSourceNotFound"), QStringLiteral("data source not found: '%1'").arg(name));
}

} // namespace tracelet::db::datasources
