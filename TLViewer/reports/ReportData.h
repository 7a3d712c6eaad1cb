#pragma once

#include "platform/db/Recordset.h"

#include <QList>
#include <QString>

#include <vector>

namespace tracelet::viewer {

// The rows of a report bound by field name and grouped by its topic field.
// Groups follow each other in ascending order of their names without regard
// to case; values that differ only in case form one group, named as its first
// row has it. Rows without a topic value (NULL or empty) form the last group,
// "Others". Within a group rows keep the order of the recordset.
class ReportData {
public:
    struct Group {
        QString name;
        qsizetype first = 0; // position of its first row in the grouped order
        qsizetype count = 0;
    };

    // Throws tracelet::Error when the recordset lacks one of the report fields.
    ReportData(db::Recordset rows, const QString& topicField);

    const QList<Group>& groups() const { return groups_; }
    qsizetype total() const { return rows_.recordCount(); }

    // The position in the recordset of the `index`-th row of `group`.
    qsizetype row(const Group& group, qsizetype index) const { return order_[std::size_t(group.first + index)]; }
    // A field's value as a report shows it; `column` is fieldIndex()'s answer.
    QString text(qsizetype row, int column) const;
    // The position of a bound field; throws tracelet::Error for another name.
    int fieldIndex(const QString& field) const;

private:
    void group(int topic);

    db::Recordset rows_;
    QList<Group> groups_;
    std::vector<qsizetype> order_;
};

// The report form of a date: month first, 12-hour clock.
QString reportDateTime(const QDateTime& when);

} // namespace tracelet::viewer
