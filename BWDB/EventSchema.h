#pragma once

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// Creates every table and index of the event database that is missing, the
// next-number row and the maintenance row. Safe to run on a complete database.
void createEventSchema(const db::Connection& connection);

} // namespace tracelet::bwdb
