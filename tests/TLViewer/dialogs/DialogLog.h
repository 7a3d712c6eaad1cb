#pragma once

#include "BWDB/client/LogsProxy.h"
#include "TLViewer/dialogs/MailSettings.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

#include <optional>

namespace tracelet::testing {

using Shown = dialogs::ScriptedDialogService::Shown;

// What a dialog test starts from: a private bus whose log store the viewer's
// objLogs talks to, a dialog script, and the mail flags read from win.ini
// ("[MAIL] MAPI=1" when `mail`). Check that it came up with VERIFY_STARTED.
struct DialogLog {
    TestBus bus{{.timerScale = 0.01}};
    dialogs::ScriptedDialogService script;

    explicit DialogLog(bool mail = true)
    {
        if (!bus.startFailure().isEmpty())
            return;
        try {
            store_.emplace(bus.connection()); // starts the log store
        } catch (const Error& e) {
            startFailure_ = QStringLiteral("the log store did not answer: %1: %2").arg(e.kind(), e.message());
            return;
        }
        QDir().mkpath(bus.configDir());
        QFile winIni(bus.configDir() + QStringLiteral("/win.ini"));
        if (winIni.open(QIODevice::WriteOnly))
            winIni.write(mail ? "[MAIL]\r\nMAPI=1\r\n" : "[MAIL]\r\n");
        winIni.close();
        viewer::loadMailSettings();
        viewer::objLogs().setConnection(bus.connection());
    }

    ~DialogLog() { viewer::objLogs().setConnection(QDBusConnection::sessionBus()); }

    const QString& startFailure() const { return bus.startFailure().isEmpty() ? startFailure_ : bus.startFailure(); }

    // Reads back what the dialogs stored.
    bwdb::LogsProxy& store() { return *store_; }

    // Hands `records` over and waits until the log store has committed them.
    bool commit(const EventRecordList& records) const
    {
        const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM Events"));
        bwdb::LogsProxy(bus.connection()).LogEvents(records);
        return QTest::qWaitFor(
            [&] { return count(QStringLiteral("SELECT COUNT(*) FROM Events")) == before + records.size(); }, 30000);
    }

    db::Connection database() const { return db::Connection(bus.dataDir() + QStringLiteral("/BWTracelet2000.db")); }
    qint64 count(const QString& sql) const { return database().scalar(sql).toLongLong(); }

    void addContact(const QString& name, const QString& email)
    {
        bool success = false;
        store().AddEmailContact(name, email, QString(), QString(), success);
        QVERIFY(success);
    }

    void addRule(const QString& application, const QString& eventName, const QString& contact)
    {
        bool repeat = true;
        store().AddToNotifications(application, eventName, contact, QStringLiteral("Email"), repeat);
        QVERIFY(!repeat);
    }

    // "name|email" of every stored contact, in the log store's order.
    QStringList contacts()
    {
        QStringList rows;
        const db::Recordset rs = store().GetContact();
        for (qsizetype i = 0; i < rs.recordCount(); ++i)
            rows << rs.value(i, u"ContactName").toString() + u'|' + rs.value(i, u"ContactEmail").toString();
        return rows;
    }

    // "application|event|contact|method" of every stored rule, sorted.
    QStringList rules()
    {
        QStringList rows;
        const db::Recordset rs = store().GetNotifications();
        for (qsizetype i = 0; i < rs.recordCount(); ++i)
            rows << QStringList{rs.value(i, u"ApplicationName").toString(), rs.value(i, u"EventTypesString").toString(),
                                rs.value(i, u"ContactName").toString(), rs.value(i, u"ContactMethod").toString()}
                        .join(u'|');
        rows.sort();
        return rows;
    }

private:
    std::optional<bwdb::LogsProxy> store_;
    QString startFailure_;
};

// The texts of a list's rows, each row's columns joined with "|".
inline QStringList rowsOf(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

// "title|text|style" of a message box shown.
inline QString box(const Shown& shown)
{
    return shown.title + u'|' + shown.text + u'|' + QString::number(shown.style);
}

inline QStringList boxes(const QList<Shown>& shown)
{
    QStringList list;
    for (const Shown& s : shown)
        list << (s.kind == dialogs::ScriptedDialogService::Kind::Message ? box(s) : QStringLiteral("form ") + s.text);
    return list;
}

} // namespace tracelet::testing
