#include "BWDB/WaitingFile.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

const char* const kTables[] = {
    "CREATE TABLE CommitQueue (Seq INTEGER PRIMARY KEY, Events INTEGER, Token TEXT NOT NULL, Record BLOB NOT NULL)",
    "CREATE TABLE HandOvers (HandOverKey TEXT PRIMARY KEY, Received DATETIME)",
    "CREATE TABLE WaitingFile (Id TEXT NOT NULL, Events INTEGER, Source TEXT)",
};

constexpr QLatin1StringView kRemoved(" (deleted)"); // how the system names a file removed

Error writeError(const QString& path, const QString& why)
{
    return Error(QStringLiteral("File"), QStringLiteral("cannot write the waiting file '%1': %2").arg(path, why));
}

// Makes what was renamed in `folder` last through a crash.
void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

WaitingFile::WaitingFile(const QString& path, qsizetype events, const QString& source)
    : path_(path), temporary_(path + QLatin1String(kUnfinished))
{
    try {
        QFile::remove(temporary_); // left by a process that died writing it
        paths::createPrivateFile(temporary_);
        connection_ = std::make_unique<db::Connection>(temporary_);
        db::Transaction what(*connection_);
        for (const char* sql : kTables)
            connection_->execute(QString::fromLatin1(sql));
        connection_->execute(QStringLiteral("INSERT INTO WaitingFile (Id, Events, Source) VALUES (?, ?, ?)"),
                             {QUuid::createUuid().toString(QUuid::WithoutBraces), events, source});
        what.commit();
        connection_->execute(QStringLiteral("BEGIN"));
    } catch (const Error& error) {
        remove();
        throw writeError(path_, error.message());
    }
}

WaitingFile::~WaitingFile()
{
    if (connection_)
        remove();
}

void WaitingFile::remove()
{
    connection_.reset();
    for (const QString& file : {temporary_, temporary_ + QStringLiteral("-journal")})
        QFile::remove(file);
}

void WaitingFile::add(qint64 row, const QString& token, qsizetype events, const QByteArray& list)
{
    write(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Token, Record) VALUES (?, ?, ?, ?)"),
          {row, events, token, list});
}

void WaitingFile::addKey(const QString& key, const QVariant& received)
{
    write(QStringLiteral("INSERT OR IGNORE INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"), {key, received});
}

void WaitingFile::write(const QString& sql, const QVariantList& values)
{
    try {
        connection_->execute(sql, values);
    } catch (const Error& error) {
        throw writeError(path_, error.message());
    }
    empty_ = false;
}

void WaitingFile::finish()
{
    try {
        connection_->execute(QStringLiteral("COMMIT")); // synced: the file is whole on disk
        connection_.reset();
    } catch (const Error& error) {
        remove();
        throw writeError(path_, error.message());
    }
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(path_).constData()) != 0) {
        const Error error = writeError(path_, qt_error_string(errno));
        remove();
        throw error;
    }
    syncFolder(QFileInfo(path_).absolutePath());
}

QString WaitingFile::leftUnfinished(const QString& part)
{
    QString said;
    try {
        // Opened to write, so its journal rolls back what was not committed.
        const db::Connection file(part);
        const db::Recordset what = file.select(QStringLiteral("SELECT Events, Source FROM WaitingFile"));
        if (what.isEmpty())
            throw Error(QStringLiteral("File"), QStringLiteral("it holds nothing"));
        const qint64 events = what.value(0, 0).toLongLong();
        const QString source = what.value(0, 1).toString();
        said = source.endsWith(kRemoved)
                   ? QStringLiteral("its %1 events waited in '%2', which was removed: they are lost")
                         .arg(events).arg(source.chopped(kRemoved.size()))
                   : QStringLiteral("its %1 events still wait in the spool of '%2'").arg(events).arg(source);
    } catch (const Error& error) {
        said = QStringLiteral("what it was to hold cannot be read (%1)").arg(error.message());
    }
    for (const QString& file : {part, part + QStringLiteral("-journal")})
        QFile::remove(file);
    return QStringLiteral("a log store ended while it wrote the waiting file '%1': %2").arg(part, said);
}

} // namespace tracelet::bwdb
