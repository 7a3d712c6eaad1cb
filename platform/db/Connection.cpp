#include "platform/db/Connection.h"

#include "platform/base/Error.h"
#include "platform/db/Statement.h"

#include <QAtomicInt>
#include <QSqlError>

namespace tracelet::db {

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tracelet-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

void throwDatabaseError(const QString& what, const QSqlError& error)
{
    throw Error(QStringLiteral("Database"), QStringLiteral("%1: %2").arg(what, error.text()));
}

Connection::Connection(const QString& filePath, Mode mode)
    : name_(nextConnectionName()), filePath_(filePath)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(filePath);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    if (mode == Mode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throwDatabaseError(QStringLiteral("cannot open database '%1'").arg(filePath), error);
    }
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

void Connection::execute(const QString& sql, const QVariantList& values) const
{
    Statement(*this, sql).run(values);
}

Recordset Connection::select(const QString& sql, const QVariantList& values) const
{
    Statement statement(*this, sql);
    statement.run(values);
    return statement.readAll();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& values) const
{
    Statement statement(*this, sql);
    return statement.run(values) ? statement.value(0) : QVariant();
}

Transaction::Transaction(const Connection& connection)
    : connection_(connection)
{
    connection_.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (open_) {
        try {
            connection_.execute(QStringLiteral("ROLLBACK"));
        } catch (const Error&) {
            // Nothing to roll back: a failed statement may have ended the transaction.
        }
    }
}

void Transaction::commit()
{
    connection_.execute(QStringLiteral("COMMIT"));
    open_ = false;
}

} // namespace tracelet::db
