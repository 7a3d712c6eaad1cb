/*
 * Reads and changes the categories table of TLK.db in the data directory, each function through a
 * connection of its own. load lists the named rows. contains and removeFirst locate a name through
 * rowOf, which compares case-folded names in code rather than in SQL. add appends a row.
 */
#include "TLAddin/editor/CategoryStore.h"

#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QDir>
#include <QFileInfo>

namespace tracelet::addin::categories {

QString path() { return QDir(paths::dataDir()).filePath(QStringLiteral("TLK.db")); }

bool exists() { return QFileInfo(path()).isFile(); }

QList<Category> load()
{
    const db::Connection connection(path(), db::Connection::Mode::ReadOnly);
    const db::Recordset rows = connection.select(QStringLiteral("SELECT * FROM categories"));
    QList<Category> loaded;
    for (qsizetype row = 0; row < rows.recordCount(); ++row) {
        const QVariant name = rows.value(row, 0);
        if (name.isNull())
            continue;
        // A table of one column gives icon 0, the "Other" picture.
        loaded.append({name.toString(), rows.fieldCount() > 1 ? rows.value(row, 1).toLongLong() : 0});
    }
    return loaded;
}

namespace {

// The first row whose name equals `name` without regard to case, every
// letter's (the engine's NOCASE folds ASCII letters only); an invalid
// value when none does.
QVariant rowOf(const db::Connection& connection, const QString& name)
{
    const QString folded = name.toCaseFolded();
    // Rows are read in result order and the first match wins, so with duplicate names only the
    // earliest is found.
    const db::Recordset rows = connection.select(QStringLiteral("SELECT rowid, Category FROM categories"));
    for (qsizetype row = 0; row < rows.recordCount(); ++row) {
        const QVariant stored = rows.value(row, 1);
        if (!stored.isNull() && stored.toString().toCaseFolded() == folded)
            return rows.value(row, 0);
    }
    return {};
}

} // namespace

bool contains(const QString& name)
{
    const db::Connection connection(path(), db::Connection::Mode::ReadOnly);
    return rowOf(connection, name).isValid();
}

void add(const QString& name, qint64 icon)
{
    const db::Connection connection(path());
    // No duplicate check is made here: two rows may share a name, and removeFirst then deletes
    // them one at a time.
    connection.execute(QStringLiteral("INSERT INTO categories VALUES (?, ?)"), {name, icon});
}

bool removeFirst(const QString& name)
{
    const db::Connection connection(path());
    const QVariant row = rowOf(connection, name);
    if (!row.isValid())
        return false;
    // Deleting by rowid removes exactly the row found, not every row whose name matches.
    connection.execute(QStringLiteral("DELETE FROM categories WHERE rowid = ?"), {row});
    return true;
}

} // namespace tracelet::addin::categories
