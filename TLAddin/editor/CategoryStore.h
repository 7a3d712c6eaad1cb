#pragma once

#include <QList>
#include <QString>

// The category database "TLK.db" in the data directory: table `categories`
// of one row per category, its name (compared without regard to the case of
// any letter) and
// its icon value (0 the picture "Other", v the v-th category picture).
// Every operation opens its own connection; failures (no database, no
// table, a file that cannot be written) throw tracelet::Error.
namespace tracelet::addin::categories {

struct Category {
    QString name;
    qint64 icon = 0;
};

QString path();
bool exists();
// The rows in stored order, those without a name left out.
QList<Category> load();
bool contains(const QString& name);
void add(const QString& name, qint64 icon);
// Deletes the first row of that name; false when there is none.
bool removeFirst(const QString& name);

} // namespace tracelet::addin::categories
