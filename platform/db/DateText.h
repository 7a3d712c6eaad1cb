#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <utility>

namespace tracelet::db {

// Dates are stored and sent as local-time ISO-8601 text with milliseconds,
// "yyyy-MM-ddTHH:mm:ss.zzz"; other ISO-8601 forms are read too.
QString toIsoText(const QDateTime& when);
QDateTime fromIsoText(const QString& text);
// The same from UTF-8 bytes, as the database hands them out.
QDateTime fromIsoText(QByteArrayView text);

// Whether `text` is a valid date in the stored form, checked without building
// a QDateTime.
bool isStoredForm(QByteArrayView text);
// The day and the milliseconds since midnight of a date in the stored form,
// without building a QDateTime; an invalid date for any other text.
std::pair<QDate, int> storedDayAndTime(QByteArrayView text);

} // namespace tracelet::db
