#pragma once
// Hand-overs as the data marshal makes them, for the benchmarks of the log
// store: lists of events of about 300 bytes, handed over in memory files by
// clients of their own.
#include "BWDB/client/LogsProxy.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>

#include <unistd.h>

namespace tracelet::bench {

// `count` events numbered from `first` (variable "n"), each about 300 bytes
// packed; `fileName` is a value of each (a marker to find them by).
inline QByteArray eventList(int first, int count, const QString& fileName = QStringLiteral("april.csv"))
{
    EventRecordList records;
    records.reserve(count);
    for (int i = first; i < first + count; ++i) {
        EventRecord r;
        r.ComputerName = QStringLiteral("BENCH-PC-01");
        r.ProjectName = QStringLiteral("PayCalc");
        r.Application = QStringLiteral("Payroll");
        r.Category = QStringLiteral("Files");
        r.EventName = QStringLiteral("Saved");
        r.MethodName = QStringLiteral("cmdSave_Click");
        r.Comment = QStringLiteral("A file was saved");
        r.Severity = QStringLiteral("Low");
        r.Icon = QStringLiteral("1");
        r.User = QStringLiteral("alice");
        r.Names = {QString(), QStringLiteral("n"), QStringLiteral("FileName"), QStringLiteral("Path")};
        r.Values = {QString(), QString::number(i), fileName, QStringLiteral("/home/alice/payroll/2026")};
        records.append(std::move(r));
    }
    return eventpack::list(records);
}

// A client of its own, with a Logs object of the log store.
struct StoreClient {
    QDBusConnection connection;
    QString path;

    StoreClient(const QString& address, const QString& name)
        : connection(QDBusConnection::connectToBus(address, name))
    {
        QDBusMessage create = QDBusMessage::createMethodCall(QStringLiteral("com.brackwell.BWDB"), QStringLiteral("/"),
                                                             QStringLiteral("com.brackwell.ComponentServer"),
                                                             QStringLiteral("CreateObject"));
        create << QStringLiteral("Logs");
        path = qdbus_cast<QDBusObjectPath>(connection.call(create, QDBus::Block, 60000).arguments().value(0)).path();
    }

    // LogEventsPackedFile of `list` under `key`, answered later.
    QDBusPendingCall handOver(const QString& key, const QByteArray& list) const
    {
        const int file = packedfile::create(list);
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.brackwell.BWDB"), path,
                                                           QStringLiteral("com.brackwell.BWDB.Logs"),
                                                           QStringLiteral("LogEventsPackedFile"));
        call << key << QVariant::fromValue(QDBusUnixFileDescriptor(file));
        ::close(file);
        return connection.asyncCall(call, 600000);
    }
};

// How long a new client of the log store on `connection` takes to be served
// (its object made, a member answered), in ms; -1 when it was not.
inline double msUntilServed(const QDBusConnection& connection)
{
    QElapsedTimer clock;
    clock.start();
    try {
        bwdb::LogsProxy client(connection);
        qint16 out = 0;
        client.testfunction1(1, out);
    } catch (const Error&) {
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

// The events waiting in the spool of the database at `file`.
inline qint64 spooledEvents(const QString& file)
{
    const db::Connection connection(file, db::Connection::Mode::ReadOnly);
    db::Statement rows(connection, QStringLiteral("SELECT Record FROM CommitQueue"));
    qint64 events = 0;
    for (bool row = rows.run(); row; row = rows.next())
        events += eventpack::count(rows.value(0).toByteArray());
    return events;
}

} // namespace tracelet::bench
