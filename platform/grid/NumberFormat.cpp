#include "platform/grid/NumberFormat.h"

#include <QLocale>

namespace tracelet::grid {

namespace {

// The long time format without the time zone some locales add to it.
QString longTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return format.trimmed();
}

} // namespace

QString generalDate(const QDateTime& when)
{
    static const QLocale locale = QLocale::system();
    static const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    static const QString timeFormat = longTimeFormat(locale);
    const QString date = locale.toString(when.date(), dateFormat);
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(when.time(), timeFormat);
}

QString formatCell(const CellValue& value, const QString& format)
{
    if (format == u"True/False") {
        if (value.kind() == CellValue::Kind::Bool || value.kind() == CellValue::Kind::Whole
            || value.kind() == CellValue::Kind::Real)
            return value.number() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    } else if (format == u"General Date") {
        if (value.kind() == CellValue::Kind::Date)
            return generalDate(value.dateTime());
    } else if (format == u"Standard") {
        if (value.kind() == CellValue::Kind::Whole || value.kind() == CellValue::Kind::Real)
            return QLocale::system().toString(value.number(), 'f', 2);
    }
    return value.toText();
}

} // namespace tracelet::grid
