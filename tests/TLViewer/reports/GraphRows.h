#pragma once

#include "TLViewer/reports/ReportDefinition.h"
#include "platform/db/Recordset.h"

namespace tracelet::testing {

// One row of the log store's report answer; the topic of the user report is
// the last value.
struct GraphRow {
    QVariant user = QStringLiteral("alice");
    QString machine = QStringLiteral("PC1");
    QString application = QStringLiteral("App");
    QString event = QStringLiteral("Saved");
    QString severity = QStringLiteral("Low");
    QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
};

// The rows as the log store answers them, fields in its order.
inline db::Recordset graphRows(const QList<GraphRow>& rows)
{
    QList<db::Field> fields;
    for (const char16_t* name : viewer::kReportFields)
        fields.append({QString::fromUtf16(name), name == QStringView(u"TimeStamps") ? db::FieldType::DateTime
                                                                                   : db::FieldType::Text});
    db::Recordset rs(fields);
    for (const GraphRow& r : rows)
        rs.appendRow({r.when, r.machine, r.application, r.event, r.severity, r.user});
    return rs;
}

} // namespace tracelet::testing
