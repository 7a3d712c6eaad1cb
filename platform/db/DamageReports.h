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
    // A watch on whichever file `watched` says yes to, asked with the path
    // of the file a report is about (from any thread).
    DamageWatch(std::function<bool(const QString& filePath)> watched, std::function<void()> onDamage);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Whether two paths name one file, however they were written.
    static bool samePath(const QString& one, const QString& other);

private:
    friend void reportDamage(const QString& filePath);
    std::function<bool(const QString&)> watched_;
    std::function<void()> onDamage_;
};

// Tells the watches on `filePath` (the statements do this themselves).
void reportDamage(const QString& filePath);

// Whether an SQLite result code (extended or not) says the file is damaged.
bool isDamage(int resultCode);

} // namespace tracelet::db
