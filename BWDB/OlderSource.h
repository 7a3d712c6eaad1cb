#pragma once

#include "platform/db/Recordset.h"

#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// The older event database reached through the data source "LogErrorDSN",
// read only. Every member throws DataSourceNotFound when that data source is
// not configured, and a Database error when its file cannot be opened.
class OlderSource {
public:
    static constexpr const char* kDataSource = "LogErrorDSN";

    // Every event with its names (owned by its application) and the year,
    // month and day of its time stamp after TimeStamps.
    db::Recordset events() const;
    // EventID, VariableName, VariableValue of every event.
    db::Recordset eventVariables() const;
    // EventTypesID, ApplicationName, EventTypesString, EventTypesDescription of
    // every event type no RestoreRequest row names, by type number.
    db::Recordset eventTypes() const;

private:
    std::unique_ptr<db::Connection> open() const;
};

} // namespace tracelet::bwdb
