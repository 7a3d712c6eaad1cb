/*
 * Checks that a second bus client is refused on every member of the first client's objects in both
 * servers, and that nothing the owner can see changes. initTestCase starts a private test bus,
 * sets a field on each record object as the owner and logs twelve large events, so that a paged
 * answer spans more than one page. The data function introspects every object and makes one row
 * per method, plus a row with no interface named for each Properties method. Each row sends the
 * call from a separate connection with arguments built from its introspected types. The row then
 * compares a Snapshot taken before and after the call, and checks that the owner's paged answer
 * still gives rows.
 */
#include "common/EventPack.h"
#include "common/EventRecord.h"
#include "platform/com/RemoteObject.h"
#include "platform/db/Connection.h"
#include "platform/db/RecordsetDBus.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>
#include <sys/mman.h>
#include <unistd.h>

using namespace tracelet;

namespace {

const QString kStore = QStringLiteral("com.brackwell.BWDB");
const QString kMarshal = QStringLiteral("com.brackwell.BWDataLog");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The bus signature that argumentOf matches to send an empty recordset.
const QString kRecordset = QStringLiteral("(a(si)avaaii)");

// A method of an object as its introspection tells it.
struct Method {
    QString interface;
    QString name;
    // Types of the method's arguments not marked "out", in order; an arg with no direction counts
    // as input, as the bus does for methods.
    QStringList inTypes;
};

// Walks the introspection XML as a stream; the most recent interface element names the interface
// of each method that follows it.
QList<Method> methodsOf(const QDBusConnection& connection, const QString& service, const QString& path)
{
    const QDBusMessage reply = connection.call(
        QDBusMessage::createMethodCall(service, path, kIntrospectable, QStringLiteral("Introspect")));
    // An error reply has no arguments, so the text is empty and no method is found.
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    QList<Method> methods;
    QString interface;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto attribute = [&](const char* name) { return xml.attributes().value(QLatin1String(name)).toString(); };
        if (xml.name() == u"interface")
            interface = attribute("name");
        else if (xml.name() == u"method")
            methods.append(Method{interface, attribute("name"), {}});
        else if (xml.name() == u"signal")
            methods.append(Method{}); // its arguments are no method's
        else if (xml.name() == u"arg" && !methods.isEmpty() && attribute("direction") != u"out")
            methods.last().inTypes.append(attribute("type"));
    }
    // Drops signal placeholders and any method without a name.
    methods.removeIf([](const Method& m) { return m.name.isEmpty(); });
    return methods;
}

// A memory file holding `bytes`, as a hand-over passes them.
QDBusUnixFileDescriptor memoryFile(const QByteArray& bytes)
{
    // The file is closed on exec; a failed create or a short write returns an invalid descriptor.
    const int fd = ::memfd_create("from another client", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
        return {};
    QDBusUnixFileDescriptor file(fd);
    ::close(fd);
    return file;
}

// What the object's state is, as far as its client or anyone can see it: the
// event database's every row, the files beside it (but the database's own,
// whose size moves with its pages) and the settings, the records' fields as
// their client reads them, and the servers' processes.
struct Snapshot {
    QStringList database;
    QStringList files;
    QStringList settings;
    QStringList records;
    // Process ids of the two services; a crash and restart caused by the call would change them.
    qint64 store = 0;
    qint64 marshal = 0;
    // QCOMPARE in the test compares all six fields.
    bool operator==(const Snapshot&) const = default;
};

// QTest finds this overload to print a Snapshot when a QCOMPARE fails; it frees the copy made by
// qstrdup.
char* toString(const Snapshot& s)
{
    const QStringList parts = {s.database.join(u'\n'), s.files.join(u'\n'),   s.settings.join(u'\n'),
                               s.records.join(u'\n'),  QString::number(s.store), QString::number(s.marshal)};
    return qstrdup(parts.join(QStringLiteral("\n--\n")).toUtf8().constData());
}

} // namespace

// A second client calls every member of the first client's objects in both
// servers, with arguments that would change something if they were taken
// (a property named by its interface, or with none named, as the bus
// allows): each is refused AccessDenied, and nothing of the first client's
// changes, not its paged answer waiting, nor anything it or anyone can see.
// What an object is (its introspection, the bus's Peer members) anyone may
// ask.
class TestObjectOwners : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Marshalling types are registered before any call sends or receives them.
        db::registerRecordsetType();
        registerEventRecordTypes();
        bus_ = std::make_unique<testing::TestBus>(testing::TestBus::Options{.timerScale = 0.05});
        VERIFY_STARTED(*bus_);
        logs_ = std::make_unique<com::RemoteObject>(bus_->connection(), kStore, QStringLiteral("Logs"),
                                                    QStringLiteral("com.brackwell.BWDB.Logs"));
        // objects_ starts with the Logs object and then gains one object per entry below.
        objects_ = {{kStore, logs_->path()}};
        for (const auto& [service, className] : {std::pair{kStore, QStringLiteral("clsEventType")},
                                                 std::pair{kStore, QStringLiteral("Page")},
                                                 std::pair{kMarshal, QStringLiteral("LogData")},
                                                 std::pair{kMarshal, QStringLiteral("clsEvent")}}) {
            // Each object is reached through Properties, so the owner can call Set and GetAll on
            // it.
            others_.push_back(std::make_unique<com::RemoteObject>(bus_->connection(), service, className, kProperties));
            objects_.append({service, others_.back()->path()});
        }
        // The owner sets a field on every record (the LogData object aside), so that a Set by the
        // other client would show in the snapshot's records.
        for (const auto& record : others_)
            if (!record->path().startsWith(u"/LogData/"))
                record->call(QStringLiteral("Set"), {interfaceOf(*record), fieldOf(record->path()),
                                                     QVariant::fromValue(QDBusVariant(QStringLiteral("the owner's")))});

        // Enough of a log for a paged answer of more than one page.
        EventRecordList events;
        for (int i = 0; i < 12; ++i) {
            events.append(testing::makeRecord(QStringLiteral("App"), QStringLiteral("Owned %1").arg(i)));
            // Each comment is 100,000 characters of its own letter ('a' for event 0, 'b' for event
            // 1), so the answer needs more than one page.
            events.last().Comment = QString(100'000, QChar(u'a' + i));
        }
        logs_->call(QStringLiteral("LogEvents"), {QVariant::fromValue(events)});
        // Waits until the store has written all twelve events, so later snapshots do not catch a
        // commit still under way.
        QTRY_COMPARE(database().scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 12);
        // A connection of its own has a different unique bus name, so the servers see it as
        // another client.
        other_ = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("other"));
        QVERIFY(other_.isConnected());
    }

    void cleanupTestCase()
    {
        // The QDBusConnection handle is released before the named connection is closed.
        other_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        // Remote objects use the bus's connection, so they go before the bus.
        others_.clear();
        logs_.reset();
        bus_.reset();
    }

    void anotherClientReachesNothingOfTheObjects_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("inTypes");
        QTest::addColumn<bool>("interfaceNamed");
        for (const auto& [service, path] : std::as_const(objects_))
            for (const Method& method : methodsOf(bus_->connection(), service, path))
                for (const bool interfaceNamed : {true, false}) {
                    // Only Properties calls are also sent with an empty interface name.
                    if (!interfaceNamed && method.interface != kProperties)
                        continue;
                    // The row name uses the path's first segment, for example "Page" from a path
                    // under "/Page/".
                    QTest::addRow("%s %s.%s%s", qPrintable(path.section(u'/', 1, 1)), qPrintable(method.interface),
                                  qPrintable(method.name), interfaceNamed ? "" : ", no interface named")
                        << service << path << method.interface << method.name << method.inTypes << interfaceNamed;
                }
    }

    void anotherClientReachesNothingOfTheObjects()
    {
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QStringList, inTypes);
        QFETCH(bool, interfaceNamed);
        // A fresh paged query per row; answer 2 must be above 1 (more than one page), and answer 3
        // is the result id that the other client's calls aim at.
        const QDBusMessage first = logs_->call(QStringLiteral("ChooseEventsPaged"),
                                               {false, QString(), false, 0, false, QString()});
        QVERIFY(com::answer<qint32>(first, 2) > 1);
        const quint32 resultId = com::answer<quint32>(first, 3);
        const Snapshot before = snapshot();

        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, member);
        // A property named by its class's interface and name, else arguments by their type.
        const QStringList property = {interfaceNamed ? interfaceOf(service, path) : QString(), fieldOf(path)};
        for (const QString& type : std::as_const(inTypes)) {
            // The argument's position is the count of arguments already appended.
            const qsizetype at = call.arguments().size();
            const QVariant argument = interface == kProperties && at < property.size() ? property.at(at)
                : type == u"u"                                                      ? QVariant::fromValue(resultId)
                                                                                    : argumentOf(type);
            // A type that argumentOf does not know fails the row instead of sending a short call.
            QVERIFY2(argument.isValid(), qPrintable(QStringLiteral("no argument of bus type %1 to send").arg(type)));
            call << argument;
        }
        const QDBusMessage reply = other_.call(call, QDBus::Block, 60000);
        if (interface == kIntrospectable || interface == kPeer) {
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        } else {
            // The error name's last segment must be AccessDenied, and the name must come from the
            // servers' own error names, not the bus's generic ones.
            QCOMPARE(reply.errorName().section(u'.', -1), QStringLiteral("AccessDenied"));
            QVERIFY2(reply.errorName().startsWith(u"com.brackwell."), qPrintable(reply.errorName()));
        }

        QCOMPARE(snapshot(), before);
        // The owner's next page is still there, so the refused call did not drop or consume it.
        const db::Recordset next = com::answer<db::Recordset>(logs_->call(QStringLiteral("NextRows"), {resultId}));
        QVERIFY(next.recordCount() > 0);
    }

private:
    db::Connection database() const
    {
        // Opened read-only on each use, so the test never holds the store's file between checks.
        return db::Connection(bus_->dataDir() + QStringLiteral("/BWTracelet2000.db"), db::Connection::Mode::ReadOnly);
    }

    static QString interfaceOf(const QString& service, const QString& path)
    {
        // The second part of the name is the path's first segment, so records under "/Page/" get
        // the store's Page interface.
        return QStringLiteral("com.brackwell.%1.%2")
            .arg(service == kStore ? QStringLiteral("BWDB") : QStringLiteral("BWDataLog"), path.section(u'/', 1, 1));
    }
    static QString interfaceOf(const com::RemoteObject& object) { return interfaceOf(object.service(), object.path()); }
    // The field of a record its client sets.
    static QString fieldOf(const QString& path)
    {
        // Page records keep the text in Description; every other record uses Comment.
        return path.startsWith(u"/Page/") ? QStringLiteral("Description") : QStringLiteral("Comment");
    }

    // An argument of bus type `type` that would do something if it were
    // taken: a text that is a number and a path in the data folder, a true
    // flag, an event to log, the number of a logged event.
    QVariant argumentOf(const QString& type) const
    {
        // Only the ay, h and event-array types use this event; it is built on every call.
        EventRecord event = testing::makeRecord(QStringLiteral("App"), QStringLiteral("From another client"));
        if (type == u"s")
            return QStringLiteral("1");
        if (type == u"b")
            return true;
        if (type == u"n")
            return QVariant::fromValue(qint16(1));
        if (type == u"i")
            return 1;
        if (type == u"v")
            return QVariant::fromValue(QDBusVariant(QStringLiteral("another client's")));
        if (type == u"av")
            return QVariant::fromValue(QVariantList{QStringLiteral("name"), QStringLiteral("value")});
        if (type == u"ai")
            return QVariant::fromValue(QList<qint32>{1});
        if (type == u"ay")
            return eventpack::list(EventRecordList{event});
        if (type == u"h")
            return QVariant::fromValue(memoryFile(eventpack::list(EventRecordList{event})));
        if (type == u"a(sssssssssbsasas)")
            return QVariant::fromValue(EventRecordList{event});
        if (type == kRecordset)
            return QVariant::fromValue(db::Recordset());
        return {};
    }

    Snapshot snapshot() const
    {
        Snapshot s;
        s.database = databaseRows();
        s.files = filesIn(bus_->dataDir(), false);
        s.settings = filesIn(bus_->configDir(), true);
        for (const auto& record : others_)
            if (!record->path().startsWith(u"/LogData/"))
                s.records += fieldsOf(*record);
        s.store = bus_->pidOf(kStore);
        s.marshal = bus_->pidOf(kMarshal);
        return s;
    }

    QStringList databaseRows() const
    {
        QStringList rows;
        const db::Connection db = database();
        // Internal sqlite tables are skipped, and tables are read in name order so the lists
        // compare row for row.
        const db::Recordset tables = db.select(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
        for (const QVariantList& table : tables.rows()) {
            const QString name = table.value(0).toString();
            for (const QVariantList& row : db.select(QStringLiteral("SELECT * FROM \"%1\"").arg(name)).rows()) {
                QStringList fields{name};
                for (const QVariant& field : row)
                    fields.append(field.isNull() ? QStringLiteral("NULL") : field.toString().left(40));
                rows.append(fields.join(u'|'));
            }
        }
        return rows;
    }

    // Each file's name with its size or (`withText`) its text; the event
    // database's own files aside.
    static QStringList filesIn(const QString& folder, bool withText)
    {
        QStringList files;
        // Hidden files and subfolders are walked too.
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            // The prefix skips the database and every file whose name starts with it.
            if (QFileInfo(file).fileName().startsWith(u"BWTracelet2000.db"))
                continue;
            file.open(QIODevice::ReadOnly);
            files.append(file.fileName() + u' '
                         + (withText ? QString::fromUtf8(file.readAll()) : QString::number(file.size())));
        }
        // Sorted, because the directory iterator's order is not fixed.
        files.sort();
        return files;
    }

    static QStringList fieldsOf(const com::RemoteObject& record)
    {
        QStringList fields;
        // GetAll on the record's own interface lists every property the client can read.
        const QVariantMap all = com::answer<QVariantMap>(record.call(QStringLiteral("GetAll"), {interfaceOf(record)}));
        for (auto it = all.begin(); it != all.end(); ++it)
            fields.append(it.key() + u'=' + it.value().toStringList().join(u',') + it.value().toString());
        return fields;
    }

    std::unique_ptr<testing::TestBus> bus_;
    std::unique_ptr<com::RemoteObject> logs_;
    std::vector<std::unique_ptr<com::RemoteObject>> others_; // its records and its LogData object
    QList<std::pair<QString, QString>> objects_;             // (service, path)
    // Stays unconnected until initTestCase connects it under the name "other".
    QDBusConnection other_{QString()};
};

QTEST_GUILESS_MAIN(TestObjectOwners)
#include "tst_objectowners.moc"
