#pragma once

#include "BWDB/CommitEngine.h"
#include "BWDB/LogStore.h"
#include "common/EventRecord.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QTemporaryDir>

namespace tracelet::testing {

// An event as the data marshal would hand it over; variables are given as
// (name, value) pairs after element 0.
inline EventRecord makeRecord(const QString& application = QStringLiteral("App"),
                              const QString& eventName = QStringLiteral("Saved"),
                              const QList<std::pair<QString, QString>>& variables = {},
                              const QString& project = QStringLiteral("Proj"))
{
    EventRecord r;
    r.ComputerName = QStringLiteral("PC1");
    r.ProjectName = project;
    r.Application = application;
    r.Category = QStringLiteral("Files");
    r.EventName = eventName;
    r.MethodName = QStringLiteral("cmdSave_Click");
    r.Comment = QStringLiteral("A file was saved");
    r.Severity = QStringLiteral("Low");
    r.Icon = QStringLiteral("7");
    r.Flag = false;
    r.User = QStringLiteral("alice");
    r.Names = QStringList{QString()};
    r.Values = QStringList{QString()};
    for (const auto& [name, value] : variables) {
        r.Names.append(name);
        r.Values.append(value);
    }
    return r;
}

// Exported events (fields Application, Project, EventName, Description) as
// the viewer reads them from an export file.
inline db::Recordset exportedEvents(const QList<QVariantList>& rows)
{
    return db::Recordset({{QStringLiteral("Application"), db::FieldType::Text},
                          {QStringLiteral("Project"), db::FieldType::Text},
                          {QStringLiteral("EventName"), db::FieldType::Text},
                          {QStringLiteral("Description"), db::FieldType::Text}},
                         rows);
}

// `count` exported events of new names, `prefix` and a number, of one
// application and one project.
inline db::Recordset newEventNames(int count, const QString& prefix = QStringLiteral("Name "))
{
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("App"), QStringLiteral("Proj"), prefix + QString::number(i), QStringLiteral("d")});
    return exportedEvents(rows);
}

// The events committed into the event database at `path`, read as another
// program would; none before the log store has given it its tables.
inline qint64 eventsIn(const QString& path)
{
    try {
        return db::Connection(path, db::Connection::Mode::ReadOnly)
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toLongLong();
    } catch (const Error&) {
        return 0;
    }
}

// A log store on a fresh database in a temporary folder, driven directly.
struct StoreFixture {
    QTemporaryDir dir;
    bwdb::LogStore store{bwdb::EventDatabase(dir.filePath(QStringLiteral("BWTracelet2000.db")))};

    StoreFixture() { store.start(); }

    // Queues the records and runs one commit pass at once.
    void commit(const EventRecordList& records)
    {
        store.queue(records);
        store.engine().commitPass();
    }

    std::unique_ptr<db::Connection> open() const { return store.database().open(); }

    qint64 count(const QString& sql, const QVariantList& values = {}) const
    {
        return open()->scalar(sql, values).toLongLong();
    }
};

} // namespace tracelet::testing
