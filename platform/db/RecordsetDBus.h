#pragma once

#include "platform/db/Recordset.h"

#include <QDBusArgument>

#include <functional>

namespace tracelet::db {

// On the bus a recordset is (a(si)avaaii): the fields with their types, one
// variant per field holding the whole column (ax, ad, ab; texts, and dates as
// ISO text, packed as (ayay): see PackedText.h), per field the row numbers
// that are NULL, and the record count. Sending columns keeps large results
// cheap to marshal. A text column that arrives as an array of strings (as) is
// read too.
QDBusArgument& operator<<(QDBusArgument& arg, const Recordset& recordset);
// Takes what a sender sent as far as it is sound (see readRecordset).
const QDBusArgument& operator>>(const QDBusArgument& arg, Recordset& recordset);

// Reads a recordset and answers why its bus form is unsound, or nothing when
// it is sound: a column whose type is not its field's, fewer or more columns
// than fields, columns of different lengths or a record count that is not
// theirs. `checkFields` sees the fields before any column is read; an answer
// from it stops the reading there, so a recordset refused for its fields
// costs nothing however many rows it holds.
using FieldCheck = std::function<QString(const QList<Field>&)>;
QString readRecordset(const QDBusArgument& arg, Recordset& recordset, const FieldCheck& checkFields = {});

void registerRecordsetType();

} // namespace tracelet::db
