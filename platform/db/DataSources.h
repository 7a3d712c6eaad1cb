#pragma once

#include <QString>

#include <optional>

// Data source names stand for database files. A name is looked up as a user
// data source (HKEY_CURRENT_USER "Software\ODBC\ODBC.INI\<name>", value "DBQ"),
// then as a system one (HKEY_LOCAL_MACHINE "SOFTWARE\ODBC\ODBC.INI\<name>").
namespace tracelet::db::datasources {

std::optional<QString> lookup(const QString& name);
// Throws tracelet::Error "DataSourceNotFound" when the name is not configured.
QString require(const QString& name);

} // namespace tracelet::db::datasources
