#pragma once

#include "platform/grid/CellValue.h"

#include <QString>

// The grid's named number formats, as a column shows its cells.
namespace tracelet::grid {

// A date-time in the system's short date and long time form ("General
// Date"); a time of midnight shows the date alone.
QString generalDate(const QDateTime& when);
QString generalDate(QDate date, QTime time);
// General dates as wide as any: one per month, late in the month, in the
// morning and in the evening, so a column they fit shows every date whole.
QStringList widestDates();
// The same with the time always shown, midnight included.
QString dateAndTime(QDate date, QTime time);

// A cell's text under a column's number format: "True/False" shows a truth
// value or a number as True or False (0 is False); "General Date" shows a
// date as generalDate; "Short Date Long Time" as dateAndTime; "Standard"
// shows a number with thousands separators and two decimals. Texts, and kinds a format does not take, show their
// default text form; so does every cell under an empty or unknown format.
QString formatCell(const CellValue& value, const QString& format);

} // namespace tracelet::grid
