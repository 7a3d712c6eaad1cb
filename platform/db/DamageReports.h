#pragma once

#include <QString>

#include <functional>

namespace tracelet::db {

// The engine's word that a database file is damaged: a statement on it ended
// in SQLITE_CORRUPT or SQLITE_NOTADB. A watch on a file is told of every such
// report on it, on the thread that ran the statement, for as long as it lives.
class DamageWatch {
public:
    DamageWatch(const QString& filePath, std::function<void()> onDamage);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

private:
    friend void reportDamage(const QString& filePath);
    QString filePath_;
    std::function<void()> onDamage_;
};

// Tells the watches on `filePath` (the statements do this themselves).
void reportDamage(const QString& filePath);

// Whether an SQLite result code (extended or not) says the file is damaged.
bool isDamage(int resultCode);

} // namespace tracelet::db
