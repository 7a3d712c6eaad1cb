/*
 * Turns cell values into text under the grid's named formats, using the system locale read once on
 * first use; the date helpers share a short date format and a long time format, each built once,
 * so every date in a column takes one form.
 */
#include "platform/grid/NumberFormat.h"

#include <QLocale>

namespace tracelet::grid {

namespace {

// The long time format without the time zone some locales add to it.
QString longTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes every 't', the time zone mark in a Qt time format, then trims the space it leaves
    // behind.
    format.remove(u't');
    return format.trimmed();
}

const QLocale& standardLocale()
{
    // Static, so a later change of the system locale is not seen by any format here.
    static const QLocale locale = QLocale::system();
    return locale;
}

} // namespace

QString generalDate(const QDateTime& when) { return generalDate(when.date(), when.time()); }

QString generalDate(QDate date, QTime time)
{
    if (time == QTime(0, 0))
        return standardLocale().toString(date, QLocale::ShortFormat);
    return dateAndTime(date, time);
}

QString dateAndTime(QDate date, QTime time)
{
    static const QString dateFormat = standardLocale().dateFormat(QLocale::ShortFormat);
    static const QString timeFormat = longTimeFormat(standardLocale());
    return standardLocale().toString(date, dateFormat) + u' ' + standardLocale().toString(time, timeFormat);
}

QStringList widestDates()
{
    QStringList dates;
    // Gives 24 texts: day 28 of each month at 10:58:58 and at 22:58:58, so every month name and
    // both halves of a 12-hour clock are measured.
    for (int month = 1; month <= 12; ++month) {
        for (const QTime& time : {QTime(10, 58, 58), QTime(22, 58, 58)})
            dates << generalDate(QDate(2028, month, 28), time);
    }
    return dates;
}

QString formatCell(const CellValue& value, const QString& format)
{
    if (format == u"True/False") {
        if (value.kind() == CellValue::Kind::Bool || value.kind() == CellValue::Kind::Whole
            || value.kind() == CellValue::Kind::Real)
            return value.number() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    } else if (format == u"General Date") {
        if (value.kind() == CellValue::Kind::Date)
            return generalDate(value.date(), value.time());
    } else if (format == u"Short Date Long Time") {
        if (value.kind() == CellValue::Kind::Date)
            return dateAndTime(value.date(), value.time());
    } else if (format == u"Standard") {
        if (value.kind() == CellValue::Kind::Whole || value.kind() == CellValue::Kind::Real)
            return standardLocale().toString(value.number(), 'f', 2);
    }
    return value.toText();
}

} // namespace tracelet::grid
