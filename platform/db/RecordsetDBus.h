#pragma once

#include "platform/db/Recordset.h"

#include <QDBusArgument>

namespace tracelet::db {

// On the bus a recordset is (a(si)avaaii): the fields with their types, one
// variant per field holding the whole column (ax, ad, ab; texts, and dates as
// ISO text, packed as (ayay): see RecordsetDBus.cpp), per field the row numbers
// that are NULL, and the record count. Sending columns keeps large results
// cheap to marshal. A text column that arrives as an array of strings (as) is
// read too.
QDBusArgument& operator<<(QDBusArgument& arg, const Recordset& recordset);
const QDBusArgument& operator>>(const QDBusArgument& arg, Recordset& recordset);

void registerRecordsetType();

} // namespace tracelet::db
