/*
 * Runs one prepared SQLite statement straight on the engine, using the Qt SQL layer only to reach
 * the connection's handle. run resets, binds each value by its Qt type and steps to the first row,
 * and next steps on from there. readAll, readWhile and readRows fetch each row once into Value
 * views and append them to typed Columns. A column with no declared type takes the type of its
 * first non-NULL value, and that choice is kept in typing_ across the reads of one run until run
 * or reset clears it. Engine failures report damage to the file's watches before an EngineError is
 * thrown.
 */
#include "platform/db/Statement.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DamageReports.h"
#include "platform/db/EngineError.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace tracelet::db {

namespace {

// A statement that found its file damaged says so to the file's watches.
void noteDamage(sqlite3* db)
{
    // The extended code of the last failure on the connection decides, and the file is named by
    // the path of its main database.
    if (isDamage(sqlite3_extended_errcode(db)))
        reportDamage(QString::fromUtf8(sqlite3_db_filename(db, "main")));
}

// Substrings of the upper-cased declared type are tried in a fixed order, so the first match wins:
// "BIGINT" is Integer, "TIMESTAMP" is DateTime, "FLOAT8" is Double and "VARCHAR(20)" falls through
// to Text.
FieldType declaredType(const char* declared)
{
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("BOOL"))
        return FieldType::Boolean;
    if (type.contains("DATE") || type.contains("TIME"))
        return FieldType::DateTime;
    if (type.contains("INT"))
        return FieldType::Integer;
    if (type.contains("REAL") || type.contains("DOUB") || type.contains("FLOA"))
        return FieldType::Double;
    return FieldType::Text;
}

int bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    // The length is in bytes, two for each UTF-16 unit, and SQLITE_TRANSIENT makes the engine copy
    // the text so the QString need not outlive the call.
    return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

// Returns the engine's status for the bind, and binds NULL for an invalid or null variant.
int bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index);
    // Points at the variant's own storage; each cast below is reached only for the type its case
    // checked.
    const void* data = value.constData();
    // The common types are read in place: the commit pass binds millions.
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans are stored as the integers 0 and 1.
        return sqlite3_bind_int64(statement, index, *static_cast<const bool*>(data) ? 1 : 0);
    case QMetaType::Int:
        return sqlite3_bind_int64(statement, index, *static_cast<const int*>(data));
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, *static_cast<const qlonglong*>(data));
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::ULongLong:
        // The bits are kept, so 2^64 − 1 binds as −1.
        return sqlite3_bind_int64(statement, index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const auto& bytes = *static_cast<const QByteArray*>(data);
        // SQLITE_TRANSIENT makes the engine take its own copy of the bytes.
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime:
        // The date is bound as the text toIsoText gives, through the QString case of this
        // function.
        return bind(statement, index, toIsoText(value.toDateTime()));
    case QMetaType::QString:
        return bindText(statement, index, *static_cast<const QString*>(data));
    default:
        // Any other type is bound as its toString text.
        return bindText(statement, index, value.toString());
    }
}

} // namespace

sqlite3* nativeHandle(const Connection& connection)
{
    const QVariant handle = connection.database().driver()->handle();
    // Qt's SQLite driver hands the handle over in a QVariant typed "sqlite3*"; the type name is
    // checked before the cast, so another driver's handle is never read as an engine pointer.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    throw Error(QStringLiteral("Database"), QStringLiteral("the connection has no SQLite handle"));
}

Statement::Statement(const Connection& connection, const QString& sql)
    : Statement(nativeHandle(connection), sql)
{
}

Statement::Statement(sqlite3* db, const QString& sql)
    : db_(db)
{
    // A constructor that throws runs no destructor, so the statement is finalized here. The
    // message and code are read before that call, and finalize accepts the null a failed prepare
    // leaves.
    if (sqlite3_prepare16_v2(db_, sql.utf16(), int(sql.size() * sizeof(char16_t)), &statement_, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        const int code = sqlite3_extended_errcode(db_);
        noteDamage(db_);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw EngineError(QStringLiteral("cannot prepare \"%1\": %2").arg(sql, message), code);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

// The source's statement is nulled so its destructor finalizes nothing; both objects keep the same
// connection handle.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), hasRow_(other.hasRow_),
      typing_(std::move(other.typing_))
{
}

void Statement::fail(const char* what) const
{
    // The text reads as the caller's phrase, the statement's SQL in quotes, then the engine's
    // message.
    const QString message = QStringLiteral("%1 \"%2\": %3")
                                .arg(QLatin1String(what), QString::fromUtf8(sqlite3_sql(statement_)),
                                     QString::fromUtf8(sqlite3_errmsg(db_)));
    noteDamage(db_);
    throw EngineError(message, sqlite3_extended_errcode(db_));
}

bool Statement::run(const QVariantList& values)
{
    // Reset and cleared bindings keep a half-read earlier run and its values from carrying over,
    // and clearing typing_ lets the new run type its computed columns afresh.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    typing_.reset();
    // The engine counts parameters by their highest index, so "?1, ?3" needs three values.
    if (values.size() != sqlite3_bind_parameter_count(statement_))
        throw Error(QStringLiteral("Database"), QStringLiteral("\"%1\" takes %2 values, not %3")
                                                    .arg(QString::fromUtf8(sqlite3_sql(statement_)))
                                                    .arg(sqlite3_bind_parameter_count(statement_))
                                                    .arg(values.size()));
    // Engine parameters are numbered from 1.
    for (int i = 0; i < values.size(); ++i)
        if (bind(statement_, i + 1, values[i]) != SQLITE_OK)
            fail("cannot bind a value of");
    return next();
}

bool Statement::next()
{
    const int status = sqlite3_step(statement_);
    // Anything but a row or the end throws, and hasRow_ is cleared first so that a caught failure
    // leaves no row that looks readable.
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        hasRow_ = false;
        fail("statement failed");
    }
    hasRow_ = status == SQLITE_ROW;
    return hasRow_;
}

void Statement::reset()
{
    // Bindings stay in place; only run clears them.
    sqlite3_reset(statement_);
    hasRow_ = false;
    typing_.reset();
}

int Statement::columnCount() const
{
    return sqlite3_column_count(statement_);
}

QVariant Statement::value(int column) const
{
    // The engine's storage class of the value decides the variant type. The engine gives text as
    // UTF-16 here, so the byte count halved is the QChar count.
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement_, column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(statement_, column)));
    }
    default: {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
        return QVariant(QString(reinterpret_cast<const QChar*>(text), sqlite3_column_bytes16(statement_, column) / 2));
    }
    }
}

qint64 Statement::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Statement::changes() const
{
    return sqlite3_changes(db_);
}

QList<Field> Statement::declaredFields(QList<bool>* computed) const
{
    QList<Field> fields;
    for (int i = 0; i < columnCount(); ++i) {
        // The engine has no declared type for an expression, so such a column reads as Text and is
        // marked computed.
        const char* declared = sqlite3_column_decltype(statement_, i);
        const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(statement_, i));
        fields.append({QString::fromUtf16(name), declared ? declaredType(declared) : FieldType::Text});
        if (computed)
            computed->append(declared == nullptr);
    }
    return fields;
}

FieldType Statement::Value::fieldType() const
{
    switch (kind) {
    case Kind::Integer:
        return FieldType::Integer;
    case Kind::Real:
        return FieldType::Double;
    // Blob and NULL values make a computed column Text.
    default:
        return FieldType::Text;
    }
}

void Statement::fetchRow(std::vector<Value>& values) const
{
    // One call into the engine for each value, then its parts straight from
    // the value: each sqlite3_column_* call costs a lookup of its own, and a
    // large answer makes tens of millions. The value is the statement's
    // own, read here on the statement's one thread only.
    const int count = columnCount();
    // The vector is reused from row to row. Its text and blob views point into the engine's copy
    // of the row, so they last only until the statement steps or resets.
    values.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        sqlite3_value* stored = sqlite3_column_value(statement_, i);
        Value& value = values[size_t(i)];
        switch (sqlite3_value_type(stored)) {
        case SQLITE_NULL:
            value.kind = Value::Kind::Null;
            break;
        case SQLITE_INTEGER:
            value.kind = Value::Kind::Integer;
            value.integer = sqlite3_value_int64(stored);
            break;
        case SQLITE_FLOAT:
            value.kind = Value::Kind::Real;
            value.real = sqlite3_value_double(stored);
            break;
        case SQLITE_BLOB: {
            value.kind = Value::Kind::Blob;
            const auto* data = static_cast<const char*>(sqlite3_value_blob(stored));
            value.bytes = QByteArrayView(data, sqlite3_value_bytes(stored));
            break;
        }
        default: {
            value.kind = Value::Kind::Text;
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
            value.bytes = QByteArrayView(text, sqlite3_value_bytes(stored));
            break;
        }
        }
    }
}

namespace {

QVariant variantOf(const Statement::Value& value)
{
    using Kind = Statement::Value::Kind;
    // Blobs are copied out of the engine, and text is decoded from UTF-8.
    switch (value.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QVariant(qlonglong(value.integer));
    case Kind::Real:
        return QVariant(value.real);
    case Kind::Blob:
        return QVariant(value.bytes.toByteArray());
    case Kind::Text:
        break;
    }
    return QVariant(QString::fromUtf8(value.bytes));
}

void appendValue(Column& to, const Statement::Value& value)
{
    using Kind = Statement::Value::Kind;
    // A value whose kind suits its column is appended directly: a stored 5 in a Boolean column
    // appends 1, and text in a DateTime column stays UTF-8 text. Any other pairing, such as 2.5 in
    // an Integer column or any blob, goes through Column::append of a QVariant.
    switch (value.kind) {
    case Kind::Null:
        to.appendNull();
        return;
    case Kind::Integer:
        if (to.type() == FieldType::Integer || to.type() == FieldType::Boolean) {
            to.appendInteger(to.type() == FieldType::Boolean ? value.integer != 0 : value.integer);
            return;
        }
        break;
    case Kind::Real:
        if (to.type() == FieldType::Double) {
            to.appendReal(value.real);
            return;
        }
        break;
    case Kind::Text:
        if (to.type() == FieldType::Text || to.type() == FieldType::DateTime) {
            to.appendUtf8(value.bytes);
            return;
        }
        break;
    case Kind::Blob:
        break;
    }
    to.append(variantOf(value));
}

} // namespace

void Statement::appendRow(std::vector<Column>& columns, const std::vector<Value>& values)
{
    // `values` must hold at least one entry for each column.
    for (size_t i = 0; i < columns.size(); ++i)
        appendValue(columns[i], values[i]);
}

Recordset Statement::readAll()
{
    return readWhile({});
}

Recordset Statement::readWhile(const std::function<bool(const std::vector<Value>&)>& more)
{
    const int count = columnCount();
    // Typing is built only once in a run, so reads that split the run share one set of types.
    if (!typing_) {
        typing_.emplace();
        typing_->fields = declaredFields(&typing_->computed);
    }
    QList<Field>& fields = typing_->fields;
    QList<bool>& computed = typing_->computed;
    std::vector<Column> columns;
    for (const Field& field : fields)
        columns.emplace_back(field.type);
    std::vector<Value> values;
    // Reading starts at the current row, not the next one. A row refused by `more` is neither kept
    // nor stepped past, so the next read starts with it.
    for (bool row = hasRow_; row; row = next()) {
        fetchRow(values);
        if (more && !more(values))
            break;
        for (int i = 0; i < count; ++i)
            if (computed[i] && values[size_t(i)].kind != Value::Kind::Null) {
                fields[i].type = values[size_t(i)].fieldType(); // the first value decides
                columns[size_t(i)].retypeWhileAllNull(fields[i].type);
                computed[i] = false;
            }
        appendRow(columns, values);
    }
    return Recordset(fields, std::move(columns));
}

Recordset Statement::readRows(const QList<Field>& fields, qsizetype count)
{
    // The caller's fields replace typing_ here, so this read neither sets nor reads a computed
    // column's type.
    if (fields.size() != columnCount())
        throw Error(QStringLiteral("InvalidArgument"), QStringLiteral("%1 fields for a statement of %2 columns")
                                                           .arg(fields.size())
                                                           .arg(columnCount()));
    std::vector<Column> columns;
    for (const Field& field : fields)
        columns.emplace_back(field.type);
    std::vector<Value> values;
    // The statement steps after each kept row. With count 2 over five rows it keeps rows 1 and 2
    // and stands on row 3, and with count 0 it neither reads nor moves.
    for (qsizetype read = 0; read < count && hasRow_; ++read, next()) {
        fetchRow(values);
        appendRow(columns, values);
    }
    return Recordset(fields, std::move(columns));
}

} // namespace tracelet::db
