#include "BWDB/WaitingFile.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"

#include <QFile>
#include <QUuid>

#include <cstdio>

namespace tracelet::bwdb {

namespace {

const char* const kTables[] = {
    "CREATE TABLE CommitQueue (Seq INTEGER PRIMARY KEY, Events INTEGER, Record BLOB NOT NULL)",
    "CREATE TABLE HandOvers (HandOverKey TEXT PRIMARY KEY, Received DATETIME)",
    "CREATE TABLE SpoolLineage (Lineage TEXT NOT NULL)",
    "CREATE TABLE WaitingFile (Id TEXT NOT NULL)",
};

} // namespace

WaitingFile::WaitingFile(const QString& path)
    : path_(path), temporary_(path + QStringLiteral(".part"))
{
    QFile::remove(temporary_); // left by a process that died writing it
    paths::createPrivateFile(temporary_);
    connection_ = std::make_unique<db::Connection>(temporary_);
    connection_->execute(QStringLiteral("BEGIN"));
    for (const char* sql : kTables)
        connection_->execute(QString::fromLatin1(sql));
    connection_->execute(QStringLiteral("INSERT INTO WaitingFile (Id) VALUES (?)"),
                         {QUuid::createUuid().toString(QUuid::WithoutBraces)});
}

WaitingFile::~WaitingFile()
{
    if (!connection_)
        return;
    connection_.reset();
    for (const QString& file : {temporary_, temporary_ + QStringLiteral("-journal")})
        QFile::remove(file);
}

void WaitingFile::setLineage(const QString& lineage)
{
    connection_->execute(QStringLiteral("INSERT INTO SpoolLineage (Lineage) VALUES (?)"), {lineage});
}

void WaitingFile::add(qint64 row, qsizetype events, const QByteArray& list)
{
    connection_->execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Record) VALUES (?, ?, ?)"),
                         {row, events, list});
    empty_ = false;
}

void WaitingFile::addKey(const QString& key, const QVariant& received)
{
    connection_->execute(QStringLiteral("INSERT OR IGNORE INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"),
                         {key, received});
    empty_ = false;
}

void WaitingFile::finish()
{
    connection_->execute(QStringLiteral("COMMIT"));
    connection_.reset();
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(path_).constData()) != 0) {
        const Error error(QStringLiteral("File"), QStringLiteral("cannot put '%1' in place: %2")
                                                      .arg(path_, qt_error_string(errno)));
        QFile::remove(temporary_);
        throw error;
    }
}

} // namespace tracelet::bwdb
