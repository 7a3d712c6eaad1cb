/*
 * Binds a recordset to a report's fields and groups its rows by the topic field. The constructor
 * checks that every report field is present. group() then gives each row a group, sorts the groups
 * by name and builds order_, a list of row positions in which each group's rows lie together.
 * row() reads through it using the Group's first and count.
 */
#include "TLViewer/reports/ReportData.h"

#include "TLViewer/reports/ReportDefinition.h"
#include "platform/base/Error.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace tracelet::viewer {

ReportData::ReportData(db::Recordset rows, const QString& topicField) : rows_(std::move(rows))
{
    // Every report field must be present; a missing one throws before any grouping is done.
    for (const char16_t* field : kReportFields) {
        if (rows_.fieldIndex(field) < 0)
            throw Error(QStringLiteral("ReportData"),
                        QStringLiteral("The log store's answer has no field %1.").arg(QString::fromUtf16(field)));
    }
    group(fieldIndex(topicField));
}

int ReportData::fieldIndex(const QString& field) const
{
    const int index = rows_.fieldIndex(field);
    // A field must be both in the recordset and one of kReportFields; anything else throws.
    if (index < 0 || std::ranges::find(kReportFields, QStringView(field)) == kReportFields.end())
        throw invalidArgument(QStringLiteral("A report has no field %1.").arg(field));
    return index;
}

QString ReportData::text(qsizetype row, int column) const
{
    const QVariant& value = rows_.value(row, column);
    // Date-times take the report format; every other value uses QVariant's string conversion.
    if (value.typeId() == QMetaType::QDateTime)
        return reportDateTime(value.toDateTime());
    return value.toString();
}

// Rows are first matched by their exact value, so case folding runs once per
// distinct value, not once per row.
void ReportData::group(int topic)
{
    const qsizetype rowCount = rows_.recordCount();
    std::vector<int> groupOfRow(std::size_t(rowCount), 0);
    QHash<QString, int> byValue;
    QHash<QString, int> byFoldedValue;
    int others = -1;
    for (qsizetype r = 0; r < rowCount; ++r) {
        const QString value = rows_.value(r, topic).toString();
        // An empty value, and a NULL, which converts to empty text, goes to the single Others
        // group, created at the first such row.
        int g = others;
        if (value.isEmpty()) {
            if (others < 0) {
                g = others = int(groups_.size());
                groups_.append({QStringLiteral("Others")});
            }
        } else if (const auto known = byValue.constFind(value); known != byValue.cend()) {
            g = *known;
        } else {
            // An exact value not seen before is looked up by its case-folded form. Example:
            // "Admin" followed by "ADMIN" gives one group named "Admin". The exact value is cached
            // either way.
            const QString folded = value.toCaseFolded();
            const auto same = byFoldedValue.constFind(folded);
            g = same != byFoldedValue.cend() ? *same : int(groups_.size());
            if (g == groups_.size()) {
                groups_.append({value});
                byFoldedValue.insert(folded, g);
            }
            byValue.insert(value, g);
        }
        groupOfRow[std::size_t(r)] = g;
        ++groups_[g].count;
    }

    std::vector<int> rank(std::size_t(groups_.size()));
    std::iota(rank.begin(), rank.end(), 0);
    std::ranges::stable_sort(rank, [&](int a, int b) {
        // Others sorts after every named group. Named groups compare without regard to case, and
        // the stable sort keeps first-seen order for names that differ only in case.
        if ((a == others) != (b == others))
            return b == others;
        return QString::compare(groups_[a].name, groups_[b].name, Qt::CaseInsensitive) < 0;
    });
    QList<Group> ordered;
    std::vector<qsizetype> next(rank.size()); // where the next row of each group goes
    qsizetype first = 0;
    // Groups are laid out back to back: counts 2 and 3 give first positions 0 and 2.
    for (int g : rank) {
        ordered.append({groups_[g].name, first, groups_[g].count});
        next[std::size_t(g)] = first;
        first += groups_[g].count;
    }
    order_.resize(std::size_t(rowCount));
    // Each row goes to its group's next free slot, so rows keep recordset order within a group.
    // Example: rows A, B, A give order_ 0, 2, 1.
    for (qsizetype r = 0; r < rowCount; ++r)
        order_[std::size_t(next[std::size_t(groupOfRow[std::size_t(r)])]++)] = r;
    groups_ = std::move(ordered);
}

QString reportDateTime(const QDateTime& when)
{
    // The C locale keeps the month and AM/PM text the same whatever the user's language.
    return QLocale::c().toString(when, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

} // namespace tracelet::viewer
