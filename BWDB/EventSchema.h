#pragma once

#include <QString>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// Creates every table and index of the event database that is missing, the
// next-number row and the maintenance row. Safe to run on a complete database.
void createEventSchema(const db::Connection& connection);

// Why the tables and indexes of the database `connection` opens cannot be
// the log store's own (a table without a column the store uses, an index of
// the store's name over something else, or over part of its table), or
// nothing when they can.
QString schemaMisfit(const db::Connection& connection);

} // namespace tracelet::bwdb
