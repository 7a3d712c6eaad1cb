#pragma once

#include "BWDB/LogStore.h"
#include "BWDB/Logs.h"
#include "BWDB/Notifier.h"
#include "platform/db/Connection.h"
#include "platform/registry/SettingsStore.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace tracelet::testing {

// The kind of the tracelet::Error that `call` throws ("none" when it throws none).
inline QString errorKind(const std::function<void()>& call)
{
    return errorOf(call).kind();
}

// The lines of a notification mail about makeRecord()'s event after its date
// line, with the variables given as "name = value".
inline QStringList notificationBody(int repetitions, const QStringList& variables)
{
    QStringList lines = {
        QStringLiteral("Application: App"),   QStringLiteral("  Project: Proj"),
        QStringLiteral("  Category: Files"),  QStringLiteral("  Function: cmdSave_Click"),
        QStringLiteral("  Description: A file was saved"), QStringLiteral("  Severity: Low"),
        QStringLiteral("  User: alice"),      QStringLiteral("  Machine: PC1"),
        QStringLiteral("  Repetitions: %1").arg(repetitions), QString(),
    };
    if (!variables.isEmpty())
        lines.append(QStringLiteral("Variables:"));
    for (const QString& variable : variables)
        lines.append(QStringLiteral("    ") + variable);
    return lines;
}

// A log store of its own (database, settings, win.ini in fresh folders) with
// one Logs object, driven in process.
struct NotifyFixture {
    QTemporaryDir config;
    QTemporaryDir data;
    QString databasePath = data.filePath(QStringLiteral("BWTracelet2000.db"));
    std::unique_ptr<bwdb::LogStore> store;
    std::unique_ptr<bwdb::Logs> logs;

    NotifyFixture()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qunsetenv("TRACELET_MAIL_PASSWORD");
        QDir().mkpath(configDir());
        start();
    }

    QString configDir() const { return config.path() + QStringLiteral("/Tracelet2000"); }

    // A new process's state on the same files.
    void start()
    {
        logs.reset();
        store.reset();
        store = std::make_unique<bwdb::LogStore>(bwdb::EventDatabase(databasePath));
        store->start();
        logs = std::make_unique<bwdb::Logs>(*store);
    }

    bwdb::Notifier& notifier() { return store->notifier(); }
    // A build pass, its turn on the database had.
    void build()
    {
        notifier().buildPass();
        store->intake().finish();
    }

    void writeWinIni(const QByteArray& text) const
    {
        QFile file(configDir() + QStringLiteral("/win.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void useMailServer(const QString& server) const
    {
        writeWinIni("[MAIL]\r\nMAPI=1\r\n");
        settings::save(QStringLiteral("Brackwell"), QStringLiteral("Mail"), QStringLiteral("Server"), server);
        settings::save(QStringLiteral("Brackwell"), QStringLiteral("Mail"), QStringLiteral("Security"), QStringLiteral("None"));
        settings::save(QStringLiteral("Brackwell"), QStringLiteral("Mail"), QStringLiteral("Sender"),
                       QStringLiteral("tracelet@example.org"));
    }

    void usePagerPort(const QString& port) const
    {
        settings::save(QStringLiteral("Brackwell"), QStringLiteral("General"), QStringLiteral("PagePort"), port);
    }

    void commit(const EventRecordList& records)
    {
        store->queue(records);
        store->engine().commitPass();
    }

    void addContact(const QString& name, const QString& email, const QString& pager = QStringLiteral("4711"))
    {
        bool success = false;
        logs->AddEmailContact(name, email, pager, QStringLiteral("5551234"), success);
        QVERIFY(success);
    }

    // Carol (carol@example.org, pager 4711) subscribes to "Saved" of "App"; a client comes.
    void notifyCarolBy(const QString& method)
    {
        addContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"));
        subscribe(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Carol"), method);
        newClient();
    }

    void subscribe(const QString& application, const QString& eventName, const QString& contact, const QString& method)
    {
        bool repeat = true;
        logs->AddToNotifications(application, eventName, contact, method, repeat);
        QVERIFY(!repeat);
    }

    // What a client does: a new Logs object, which wakes the notifier.
    void newClient() { bwdb::Logs client(*store); }

    std::unique_ptr<db::Connection> open() const { return store->database().open(); }

    QStringList states() const
    {
        QStringList states;
        const db::Recordset events = open()->select(QStringLiteral("SELECT Notified FROM Events ORDER BY EventID"));
        for (const QVariantList& row : events.rows())
            states.append(row.at(0).toString());
        return states;
    }
};

} // namespace tracelet::testing
