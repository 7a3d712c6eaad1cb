#pragma once

#include "platform/db/Column.h"
#include "platform/db/DateText.h"

#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

#include <vector>

namespace tracelet::db {

struct Field {
    QString name;
    FieldType type = FieldType::Text;
    bool operator==(const Field&) const = default;
};

// A query result held as a value: field names in select-list order with their
// types, and the rows. It is what query members return, in process and across
// the bus; reading it needs no open connection. The values are held column by
// column (see Column); copies share them until one is changed.
class Recordset {
public:
    Recordset();
    explicit Recordset(QList<Field> fields, QList<QVariantList> rows = {});
    // Columns filled by the caller, one per field, of the fields' types and
    // one length; throws tracelet::Error otherwise.
    Recordset(QList<Field> fields, std::vector<Column> columns);

    const QList<Field>& fields() const { return d_->fields; }
    int fieldCount() const { return int(d_->fields.size()); }
    // The position of a field found by name without regard to case, or -1.
    int fieldIndex(QStringView name) const;
    const Column& column(int index) const { return d_->columns[size_t(index)]; }

    qsizetype recordCount() const { return d_->count; }
    bool isEmpty() const { return d_->count == 0; }
    QVariant value(qsizetype row, int column) const { return d_->columns[size_t(column)].value(row); }
    // Throws tracelet::Error when the recordset has no such field.
    QVariant value(qsizetype row, QStringView field) const;
    QVariantList row(qsizetype index) const;
    QList<QVariantList> rows() const;

    // Appends a row; values are converted to the fields' types.
    void appendRow(const QVariantList& values);
    // Appends the rows [first, first + count) of a recordset with the same
    // fields (all of them when count is negative); throws otherwise.
    void appendRows(const Recordset& other, qsizetype first = 0, qsizetype count = -1);
    // A recordset of the same fields holding the rows [first, first + count).
    Recordset rowsOf(qsizetype first, qsizetype count) const;
    // Keeps only the rows [first, first + count).
    void keepRows(qsizetype first, qsizetype count);
    // Makes room for `rows` more rows, their text weighing about as much per
    // row as in `sample` (a recordset of the same fields).
    void reserve(qsizetype rows, const Recordset& sample);

    bool operator==(const Recordset& other) const;

    // A value as the field type holds it; `raw` may be a database value (0/1
    // for a Boolean, ISO text for a DateTime). Null stays null.
    static QVariant convert(const QVariant& raw, FieldType type);

private:
    struct Data : QSharedData {
        QList<Field> fields;
        std::vector<Column> columns;
        qsizetype count = 0;
    };
    QSharedDataPointer<Data> d_;
};

} // namespace tracelet::db

Q_DECLARE_METATYPE(tracelet::db::Recordset)
