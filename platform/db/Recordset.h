#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace tracelet::db {

// How a field's values are held: Integer as qlonglong, Double as double, Text
// as QString, Boolean as bool, DateTime as a local QDateTime. A NULL is an
// invalid QVariant whatever the type.
enum class FieldType : int { Integer = 0, Double = 1, Text = 2, Boolean = 3, DateTime = 4 };

struct Field {
    QString name;
    FieldType type = FieldType::Text;
    bool operator==(const Field&) const = default;
};

// A query result held as a value: field names in select-list order with their
// types, and the rows. It is what query members return, in process and across
// the bus; reading it needs no open connection.
class Recordset {
public:
    Recordset() = default;
    explicit Recordset(QList<Field> fields, QList<QVariantList> rows = {});

    const QList<Field>& fields() const { return fields_; }
    int fieldCount() const { return int(fields_.size()); }
    // The position of a field found by name without regard to case, or -1.
    int fieldIndex(QStringView name) const;

    qsizetype recordCount() const { return rows_.size(); }
    bool isEmpty() const { return rows_.isEmpty(); }
    const QList<QVariantList>& rows() const { return rows_; }
    const QVariantList& row(qsizetype index) const { return rows_.at(index); }
    const QVariant& value(qsizetype row, int column) const { return rows_.at(row).at(column); }
    // Throws tracelet::Error when the recordset has no such field.
    const QVariant& value(qsizetype row, QStringView field) const;

    // Appends a row; values are converted to the fields' types.
    void appendRow(QVariantList values);
    // Keeps only the rows [first, first + count).
    void keepRows(qsizetype first, qsizetype count);

    bool operator==(const Recordset&) const = default;

    // A value as the field type holds it; `raw` may be a database value (0/1
    // for a Boolean, ISO text for a DateTime). Null stays null.
    static QVariant convert(const QVariant& raw, FieldType type);

private:
    friend class Statement;
    // Rows whose values already have their fields' types (the engine's reader).
    struct Typed {};
    Recordset(Typed, QList<Field> fields, QList<QVariantList> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)) {}

    QList<Field> fields_;
    QList<QVariantList> rows_;
};

// Dates are stored and sent as local-time ISO-8601 text with milliseconds.
QString toIsoText(const QDateTime& when);
QDateTime fromIsoText(const QString& text);
// The same from UTF-8 bytes, as the database hands them out.
QDateTime fromIsoText(QByteArrayView text);

} // namespace tracelet::db

Q_DECLARE_METATYPE(tracelet::db::Recordset)
