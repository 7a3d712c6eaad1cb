#include "BWDataLog/DirectChannels.h"
#include "BWDataLog/PauseFlags.h"
#include "BWDataLog/client/DirectFrames.h"
#include "BWDataLog/client/LogDataProxy.h"
#include "platform/db/Connection.h"
#include "platform/registry/SettingsStore.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/MemoryTemp.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QDBusUnixFileDescriptor>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tracelet;
using bwdatalog::LogDataProxy;

namespace {

const QString kMarshal = QStringLiteral("com.brackwell.BWDataLog");
const QString kStore = QStringLiteral("com.brackwell.BWDB");
constexpr int kHugeBytes = 127 * 512 * 1024; // 63.5 MiB

QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString databaseOf(const testing::TestBus& bus) { return bus.dataDir() + QStringLiteral("/BWTracelet2000.db"); }

// Rows of a query on the event database; empty while it does not exist.
QList<QVariantList> rowsOf(const testing::TestBus& bus, const QString& sql)
{
    try {
        return db::Connection(databaseOf(bus), db::Connection::Mode::ReadOnly).select(sql).rows();
    } catch (const std::exception&) {
        return {};
    }
}

// The names of the committed events in event-number order.
QStringList committed(const testing::TestBus& bus)
{
    QStringList names;
    for (const QVariantList& row : rowsOf(bus, QStringLiteral("SELECT t.EventTypesString FROM Events e JOIN EventTypes t "
                                                              "ON t.EventTypesID = e.EventTypesID ORDER BY e.EventID")))
        names.append(row.value(0).toString());
    return names;
}

QString log(LogDataProxy& logData, const QString& project, const QString& eventName)
{
    return logData.LogEvent(QStringLiteral("0"), QStringLiteral("App"), project, QStringLiteral("Cat"), eventName,
                            QStringLiteral("Main"), QStringLiteral("c"), QStringLiteral("Low"), QStringLiteral("1"),
                            QStringLiteral("NoFlag"));
}

// The same call made the way a plain bus client makes it, past the proxy's
// direct channel.
QString logOnTheBus(const com::RemoteObject& logData, const QString& project, const QString& eventName)
{
    return com::answer<QString>(logData.call(
        QStringLiteral("LogEvent"), {QStringLiteral("0"), QStringLiteral("App"), project, QStringLiteral("Cat"), eventName,
                                     QStringLiteral("Main"), QStringLiteral("c"), QStringLiteral("Low"), QStringLiteral("1"),
                                     QStringLiteral("NoFlag"), QVariant::fromValue(QVariantList{})}));
}

// A logging call of `eventName` with `variables`, made on the direct channel
// or, past it, on the bus.
void logVariables(LogDataProxy& program, bool onTheBus, const QString& eventName, const QVariantList& variables)
{
    const QString t[] = {QStringLiteral("0"), QStringLiteral("App"), QStringLiteral("P"),   QStringLiteral("Cat"),
                         eventName,           QStringLiteral("Main"), QStringLiteral("c"), QStringLiteral("Low"),
                         QStringLiteral("1"), QStringLiteral("NoFlag")};
    if (onTheBus)
        program.remote().call(QStringLiteral("LogEvent"), {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
                                                           QVariant::fromValue(variables)});
    else
        program.LogEvent(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], variables);
}

// The names and the values of the variables stored for event 1, in order.
std::pair<QStringList, QStringList> firstEventsVariables(const testing::TestBus& bus)
{
    std::pair<QStringList, QStringList> variables;
    for (const QVariantList& row : rowsOf(bus, QStringLiteral("SELECT VariableName, VariableValue FROM EventVariables "
                                                              "WHERE EventID = 1 ORDER BY rowid"))) {
        variables.first.append(row.value(0).toString());
        variables.second.append(row.value(1).toString());
    }
    return variables;
}

// Another client of the bus, in this process.
struct OtherClient {
    QString name;
    QDBusConnection connection;
    OtherClient(const testing::TestBus& bus, const QString& n)
        : name(n), connection(QDBusConnection::connectToBus(bus.address(), n))
    {
    }
    ~OtherClient() { QDBusConnection::disconnectFromBus(name); }
};

QDBusMessage openChannel(const QDBusConnection& connection, const QString& path)
{
    return connection.call(QDBusMessage::createMethodCall(kMarshal, path, QLatin1String(LogDataProxy::kDirectInterface),
                                                          QStringLiteral("Open")));
}

// The client's end of a direct channel, written and read frame by frame as a
// client of its own might.
class RawChannel {
public:
    explicit RawChannel(const QDBusMessage& opened)
        : fd_(::dup(com::answer<QDBusUnixFileDescriptor>(opened).fileDescriptor()))
    {
        // A marshal that does not answer, or reads nothing more, fails the test, not hangs it.
        const timeval wait{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    ~RawChannel() { ::close(fd_); }
    RawChannel(const RawChannel&) = delete;
    RawChannel& operator=(const RawChannel&) = delete;

    // False once the marshal has closed its end.
    bool send(QByteArrayView bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // The next answer; nothing when the channel closed or none came.
    std::optional<bwdatalog::direct::Answer> answer()
    {
        QByteArray in;
        for (;;) {
            if (const std::optional<qsizetype> length = bwdatalog::direct::frameLength(in))
                return bwdatalog::direct::decodeAnswer(in.sliced(sizeof(quint32), *length - qsizetype(sizeof(quint32))));
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            in.append(chunk, n);
        }
    }
    // Whether the marshal has closed its end: the end of the stream, or a
    // reset when it closed while bytes sent to it waited unread.
    bool closedByTheMarshal()
    {
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    int fd_;
};

// The frame of a logging call carrying one variable of `characters` characters.
QByteArray requestFrame(qsizetype characters)
{
    const QString texts[] = {QStringLiteral("0"), QStringLiteral("App"), QStringLiteral("P"), QStringLiteral("Cat"),
                             QStringLiteral("Raw"), QStringLiteral("Main"), QStringLiteral("c"), QStringLiteral("Low"),
                             QStringLiteral("1"), QStringLiteral("NoFlag")};
    QByteArray frame;
    bwdatalog::direct::encodeRequest(frame, {&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5], &texts[6],
                                             &texts[7], &texts[8], &texts[9]},
                                     {QStringLiteral("v"), QString(characters, u'x')});
    return frame;
}

// The bytes of a direct channel's request carrying `variables`.
qsizetype directFrameBytes(const QVariantList& variables)
{
    const QString t[10];
    QByteArray frame;
    bwdatalog::direct::encodeRequest(frame, {&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9]}, variables);
    return frame.size();
}

// The resident size of process `pid` in MiB; -1 when it cannot be read.
double residentMiB(qint64 pid, const QByteArray& field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& entry : status.readAll().split('\n'))
        if (entry.startsWith(field))
            return entry.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The most memory the process has held since the last resetPeak(), in MiB.
double peakResidentMiB(qint64 pid) { return residentMiB(pid, "VmHWM:"); }

// Starts the process's peak memory afresh from what it holds now.
bool resetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Counts the calls of one member that cross the bus, from its start on.
class MemberWatch {
public:
    MemberWatch(const testing::TestBus& bus, const QString& member)
        : member_(member)
    {
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--address"), bus.address(), QStringLiteral("type='method_call',member='%1'").arg(member)});
        monitor_.waitForReadyRead(10000); // it is watching once it says so
    }
    ~MemberWatch()
    {
        monitor_.terminate();
        monitor_.waitForFinished(5000);
    }
    int calls()
    {
        seen_ += QString::fromUtf8(monitor_.readAll());
        return int(seen_.count(QStringLiteral("member=") + member_));
    }

private:
    QString member_;
    QProcess monitor_;
    QString seen_;
};

} // namespace

// Hears every EventLogged signal that reaches its connection.
class Bystander : public QObject {
    Q_OBJECT

public:
    QStringList heard;

public slots:
    void hear(const QString& project) { heard.append(project); }
};

class TestLogDataBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The log stores sync at every hand-over and the marshals write their
        // spools: on a busy machine, what the tests wait for would otherwise
        // wait on a disk other programs keep busy.
        testing::keepTemporaryFilesInMemory();
    }

    // A display that cannot be opened (a closed X session) keeps neither
    // server from serving: the event reaches the database.
    void theServersServeWhenTheDisplayCannotBeOpened()
    {
        testing::TestBus bus({.timerScale = 0.05, .environment = {{QStringLiteral("DISPLAY"), QStringLiteral(":9871")}}});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        log(program, QStringLiteral("P"), QStringLiteral("Reached"));
        QTRY_COMPARE(committed(bus), QStringList{QStringLiteral("Reached")});
    }

    // A call of 63.5 MiB (more than libdbus lets wait unread, less than a
    // session bus carries; an array holds at most 64 MiB) is refused by name, and the marshal goes on
    // serving: the next event reaches the database.
    void aHugeCallIsRefusedAndTheMarshalGoesOnServing()
    {
        testing::TestBus bus({.timerScale = 0.05, .sessionLimits = true});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        const QVariantList huge = {QStringLiteral("big"), QString(kHugeBytes, u'x')};
        QCOMPARE(testing::busErrorOf([&] {
                     program.LogEvent(QStringLiteral("1"), QStringLiteral("App"), QStringLiteral("P"), QStringLiteral("Cat"),
                                      QStringLiteral("Huge"), QStringLiteral("Main"), QString(), QStringLiteral("Low"),
                                      QStringLiteral("1"), QStringLiteral("NoFlag"), huge);
                 }),
                 QStringLiteral("com.brackwell.BWDataLog.Error.EventTooLarge"));
        log(program, QStringLiteral("P"), QStringLiteral("After"));
        QTRY_COMPARE(committed(bus), QStringList{QStringLiteral("After")});
    }

    // A call refused as too large leaves the marshal about as large as it
    // was, whether it came on the direct channel or on the bus: 24 MB of
    // text, or 3 million Byte variables, refused for what they take before
    // any of them is converted. On the direct channel the marshal never holds
    // more than the call's frame meanwhile.
    void memoryGoesBackOnceAHugeCallIsRefused_data()
    {
        QTest::addColumn<bool>("onTheBus");
        QTest::addColumn<bool>("manyVariables");
        QTest::newRow("24 MB of text, direct") << false << false;
        QTest::newRow("24 MB of text, on the bus") << true << false;
        QTest::newRow("3 million variables, direct") << false << true;
        QTest::newRow("3 million variables, on the bus") << true << true;
    }

    void memoryGoesBackOnceAHugeCallIsRefused()
    {
        QFETCH(bool, onTheBus);
        QFETCH(bool, manyVariables);
        testing::TestBus bus({.timerScale = 0.05, .sessionLimits = true});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        QVERIFY(program.direct());
        log(program, QStringLiteral("P"), QStringLiteral("warm"));
        const qint64 marshal = bus.pidOf(kMarshal);
        const double before = residentMiB(marshal);
        const QVariantList huge = manyVariables ? QVariantList(3'000'000, QVariant::fromValue(uchar(7)))
                                                : QVariantList{QStringLiteral("big"), QString(12'000'000, u'x')};
        QString message;
        QVERIFY(resetPeak(marshal));
        try {
            logVariables(program, onTheBus, QStringLiteral("Huge"), huge);
            QFAIL("the call was taken");
        } catch (const com::BusError& e) {
            QCOMPARE(e.name(), QStringLiteral("com.brackwell.BWDataLog.Error.EventTooLarge"));
            message = e.message();
        }
        if (!onTheBus) { // the frame as it came, and nothing of its variables converted
            const double frame = double(directFrameBytes(huge)) / (1024 * 1024);
            QVERIFY2(peakResidentMiB(marshal) < before + 1.5 * frame,
                     qPrintable(QStringLiteral("%1 MiB at most, %2 before, for a frame of %3 MiB")
                                    .arg(peakResidentMiB(marshal)).arg(before).arg(frame)));
        }
        QTRY_VERIFY2(residentMiB(marshal) < before + 6,
                     qPrintable(QStringLiteral("%1 MiB, %2 before").arg(residentMiB(marshal)).arg(before)));
        if (manyVariables)
            QVERIFY2(message.contains(QStringLiteral("variables alone take at least")), qPrintable(message));
        QVERIFY(program.direct());
        log(program, QStringLiteral("P"), QStringLiteral("After"));
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("warm"), QStringLiteral("After")}));
    }

    // A call of many variables of every plain kind is logged whole by either
    // road, each variable as its text.
    void aCallOfManyVariablesIsLoggedWhole_data()
    {
        QTest::addColumn<bool>("onTheBus");
        QTest::newRow("direct") << false;
        QTest::newRow("on the bus") << true;
    }

    void aCallOfManyVariablesIsLoggedWhole()
    {
        QFETCH(bool, onTheBus);
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        QVariantList variables;
        QStringList names;
        QStringList values;
        for (int i = 0; i < 50'000; ++i) {
            names << QStringLiteral("v%1").arg(i);
            switch (i % 5) {
            case 0:
                variables << names.last() << QStringLiteral("t%1").arg(i);
                values << QStringLiteral("t%1").arg(i);
                break;
            case 1:
                variables << names.last() << -i;
                values << QStringLiteral("-%1").arg(i);
                break;
            case 2:
                variables << names.last() << QVariant::fromValue(uchar(i % 256));
                values << QString::number(i % 256);
                break;
            case 3:
                variables << names.last() << (i % 2 == 0);
                values << (i % 2 == 0 ? QStringLiteral("True") : QStringLiteral("False"));
                break;
            default:
                variables << names.last() << i + 0.5;
                values << QStringLiteral("%1.5").arg(i);
                break;
            }
        }
        logVariables(program, onTheBus, QStringLiteral("Many"), variables);
        QTRY_COMPARE(committed(bus), QStringList{QStringLiteral("Many")});
        QCOMPARE(firstEventsVariables(bus), std::pair(names, values));
    }

    void anEventIsCommittedWithItsFactsAndVariables()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        QVERIFY(bus.hasOwner(kMarshal));
        const QString comment = program.LogEvent(
            QStringLiteral("8191"), QStringLiteral("Payroll"), QStringLiteral("PayrollUI"), QStringLiteral("Files"),
            QStringLiteral("Saved"), QStringLiteral("cmdSave_Click"), QString(), QStringLiteral("High"),
            QStringLiteral(" 12"), QStringLiteral("Flag"),
            {QStringLiteral("FileName"), QStringLiteral("april \U0001F4C4.csv"), QStringLiteral("Rows"), 42, QStringLiteral("Posted"),
             true, QStringLiteral("Rate"), 0.5, QStringLiteral("Note"), QString()});
        QCOMPARE(comment, QStringLiteral(" "));
        program.LogEvent(QStringLiteral("0"), QStringLiteral("Payroll"), QStringLiteral("PayrollUI"), QStringLiteral("Files"),
                         QStringLiteral("Plain"), QStringLiteral("Main"), QStringLiteral("kept"), QStringLiteral("Low"),
                         QStringLiteral("1"), QStringLiteral("flag"));
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("Saved"), QStringLiteral("Plain")}));

        const QList<QVariantList> events = rowsOf(bus, QStringLiteral(
            "SELECT e.ClientMachine, e.IconID, e.ViewFlag, a.ApplicationName, p.ProjectName, g.EventGroupsString, "
            "t.EventTypesDescription, s.SeverityString, f.FunctionName, u.UserName, e.Notified FROM Events e "
            "JOIN Application a ON a.ApplicationID = e.ApplicationID JOIN Project p ON p.ProjectID = e.ProjectID "
            "JOIN EventGroups g ON g.EventGroupsID = e.EventGroupsID JOIN EventTypes t ON t.EventTypesID = e.EventTypesID "
            "JOIN Severity s ON s.SeverityID = e.SeverityID JOIN \"Function\" f ON f.FunctionID = e.FunctionID "
            "JOIN \"User\" u ON u.UserNameID = e.UserNameID ORDER BY e.EventID"));
        QCOMPARE(events.size(), 2);
        const QString user = commandOutput(QStringLiteral("id"), {QStringLiteral("-un")});
        QCOMPARE(events.at(0), (QVariantList{QSysInfo::machineHostName(), 12, 1, QStringLiteral("Payroll"),
                                             QStringLiteral("PayrollUI"), QStringLiteral("Files"), QStringLiteral(" "),
                                             QStringLiteral("High"), QStringLiteral("cmdSave_Click"), user, QStringLiteral("No")}));
        QCOMPARE(events.at(1).at(2).toInt(), 0); // "flag" is not "Flag"
        QCOMPARE(events.at(1).at(6).toString(), QStringLiteral("kept"));
        QCOMPARE(events.at(1).at(9).toString(), QStringLiteral(" ")); // no user bit

        const auto [names, values] = firstEventsVariables(bus);
        QCOMPARE(names, (QStringList{QStringLiteral("Operating System"), QStringLiteral("OS Version"),
                                     QStringLiteral("Processor Type"), QStringLiteral("Number of Processors"),
                                     QStringLiteral("Free Drive Space"), QStringLiteral("File System Type"),
                                     QStringLiteral("Total Virtual Memory"), QStringLiteral("Available Virtual Memory"),
                                     QStringLiteral("Total Physical Memory"), QStringLiteral("Available Physical Memory"),
                                     QStringLiteral("Total Pagefile"), QStringLiteral("Available Pagefile"),
                                     QStringLiteral("FileName"), QStringLiteral("Rows"), QStringLiteral("Posted"),
                                     QStringLiteral("Rate"), QStringLiteral("Note")}));
        QCOMPARE(values.at(0), commandOutput(QStringLiteral("uname"), {QStringLiteral("-s")}) + u' ');
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ \\(Build \\d+\\)$")).match(values.at(1)).hasMatch(),
                 qPrintable(values.at(1)));
        QCOMPARE(values.at(2), commandOutput(QStringLiteral("uname"), {QStringLiteral("-m")}));
        QCOMPARE(values.at(3), commandOutput(QStringLiteral("getconf"), {QStringLiteral("_NPROCESSORS_ONLN")}));
        QCOMPARE(values.at(5), commandOutput(QStringLiteral("findmnt"), {QStringLiteral("-n"), QStringLiteral("-o"),
                                                                         QStringLiteral("FSTYPE"), QStringLiteral("-T"),
                                                                         QStringLiteral(TRACELET_MARSHAL_DIR)}));
        for (int i : {4, 6, 7, 8, 9, 10, 11}) {
            bool ok = false;
            values.at(i).toULongLong(&ok);
            QVERIFY2(ok, qPrintable(names.at(i) + u'=' + values.at(i)));
        }
        QCOMPARE(values.mid(12), (QStringList{QStringLiteral("april \U0001F4C4.csv"), QStringLiteral("42"), QStringLiteral("True"),
                                              QStringLiteral("0.5"), QStringLiteral("Not Defined")}));
    }

    void pausingAProjectOrAllStopsItsEvents()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        LogDataProxy toolWindow(bus.connection());
        QSignalSpy logged(&program, &LogDataProxy::EventLogged);

        toolWindow.TLPause(true, QStringLiteral("Payroll/UI"));
        log(program, QStringLiteral("Payroll/UI"), QStringLiteral("paused one"));
        log(program, QStringLiteral("payroll/ui"), QStringLiteral("paused too"));
        log(program, QStringLiteral("Ledger"), QStringLiteral("ledger"));
        toolWindow.TLPause(true, QStringLiteral("All"));
        log(program, QStringLiteral("Ledger"), QStringLiteral("paused by All"));
        toolWindow.TLPause(false, QStringLiteral("All"));
        QVERIFY(settings::all(QLatin1String(bwdatalog::PauseFlags::kApplication),
                              QLatin1String(bwdatalog::PauseFlags::kSection)).isEmpty());
        log(program, QStringLiteral("Payroll/UI"), QStringLiteral("resumed"));

        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("ledger"), QStringLiteral("resumed")}));
        QTRY_COMPARE(logged.size(), 2);
        QCOMPARE(logged.at(0), QVariantList{QStringLiteral("Ledger")});
        QCOMPARE(logged.at(1), QVariantList{QStringLiteral("Payroll/UI")});
    }

    // Every logging call, paused or not, is followed by SetDebug(false) on the
    // log store; the calls made while one is unanswered (the log store is
    // stopped here) share the next one. How many calls close together share
    // one is bench_timelimits'. The calls go over the bus so that the monitor
    // sees each.
    void loggingCallsTurnTheLogStoresDebugOff()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        program.TLPause(true, QStringLiteral("Quiet"));
        log(program, QStringLiteral("Loud"), QStringLiteral("warm"));
        QTRY_COMPARE(committed(bus).size(), 1); // the Logs object exists

        QProcess monitor;
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--address"), bus.address(), QStringLiteral("type='method_call',member='SetDebug'"),
                       QStringLiteral("type='method_call',member='LogEvent'")});
        QVERIFY(monitor.waitForReadyRead(10000)); // it is watching once it says so
        const qint64 store = bus.pidOf(kStore);
        ::kill(pid_t(store), SIGSTOP);
        for (int i = 0; i < 20; ++i)
            logOnTheBus(program.remote(), i % 2 ? QStringLiteral("Quiet") : QStringLiteral("Loud"), QStringLiteral("e%1").arg(i));
        ::kill(pid_t(store), SIGCONT);
        QTRY_COMPARE(committed(bus).size(), 11);
        QString seen;
        QStringList members;
        const auto readMonitor = [&] {
            seen += QString::fromUtf8(monitor.readAll());
            members.clear();
            for (const QString& line : seen.split(u'\n'))
                if (line.startsWith(QLatin1String("method call")))
                    members.append(line.section(QLatin1String("member="), 1));
            return members.count(QStringLiteral("LogEvent")) == 20 && members.last() == QStringLiteral("SetDebug");
        };
        QTRY_VERIFY(readMonitor());
        monitor.terminate();
        monitor.waitForFinished(5000);
        readMonitor();
        QCOMPARE(members.count(QStringLiteral("LogEvent")), 20);
        const qsizetype setDebugs = members.count(QStringLiteral("SetDebug"));
        QCOMPARE(members.last(), QStringLiteral("SetDebug"));
        QCOMPARE(seen.count(QLatin1String("boolean false")), setDebugs);
        // One went out while the log store was stopped, one more once it answered.
        QVERIFY2(setDebugs <= 2, qPrintable(members.join(u' ')));
    }

    void eventLoggedReachesOnlyTheClientThatLogged()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        OtherClient second(bus, QStringLiteral("second"));
        OtherClient third(bus, QStringLiteral("third"));
        Bystander bystander;
        QVERIFY(third.connection.connect(QString(), QString(), QLatin1String(LogDataProxy::kInterface),
                                         QStringLiteral("EventLogged"), &bystander, SLOT(hear(QString))));
        LogDataProxy mine(bus.connection());
        LogDataProxy theirs(second.connection);
        QSignalSpy mySpy(&mine, &LogDataProxy::EventLogged);
        QSignalSpy theirSpy(&theirs, &LogDataProxy::EventLogged);

        log(mine, QStringLiteral("Mine"), QStringLiteral("one"));
        log(theirs, QStringLiteral("Theirs"), QStringLiteral("two"));
        QTRY_COMPARE(mySpy.size(), 1);
        QTRY_COMPARE(theirSpy.size(), 1);
        QCOMPARE(mySpy.first(), QVariantList{QStringLiteral("Mine")});
        QCOMPARE(theirSpy.first(), QVariantList{QStringLiteral("Theirs")});
        // A broadcast copy would have reached the bystander before this answer.
        QVERIFY(third.connection.interface()->isServiceRegistered(kMarshal).value());
        QCoreApplication::processEvents();
        QVERIFY(bystander.heard.isEmpty());
    }

    void badInputIsRefusedByNameAndNothingIsQueued()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        OtherClient other(bus, QStringLiteral("other"));
        LogDataProxy careless(bus.connection());
        LogDataProxy careful(other.connection);
        auto logWith = [&](const QString& mask, const QString& icon, const QVariantList& variables) {
            return [&careless, mask, icon, variables] {
                careless.LogEvent(mask, QStringLiteral("App"), QStringLiteral("P"), QStringLiteral("Cat"),
                                  QStringLiteral("bad"), QStringLiteral("Main"), QString(), QStringLiteral("Low"), icon,
                                  QStringLiteral("NoFlag"), variables);
            };
        };
        const QString prefix = QStringLiteral("com.brackwell.BWDataLog.Error.");
        QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("1"), QStringLiteral("1"), {QStringLiteral("a"), 1, QStringLiteral("b")})),
                 prefix + QStringLiteral("InvalidArgument"));
        QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("1"), QStringLiteral("1"), {QStringLiteral("a"), QStringList{QStringLiteral("x")}})),
                 prefix + QStringLiteral("InvalidArgument"));
        QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("all"), QStringLiteral("1"), {})), prefix + QStringLiteral("TypeMismatch"));
        QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("99999999999"), QStringLiteral("1"), {})), prefix + QStringLiteral("Overflow"));
        QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("1"), QStringLiteral("icon"), {})), prefix + QStringLiteral("TypeMismatch"));
        QCOMPARE(testing::busErrorOf([&] { careless.TLPause(true, QString()); }), prefix + QStringLiteral("InvalidArgument"));
        // Nine million characters are 18 MB in the hand-over form, beyond its 16 MiB.
        QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("1"), QStringLiteral("1"), {QStringLiteral("big"), QString(9'000'000, u'x')})),
                 prefix + QStringLiteral("EventTooLarge"));
        try {
            logWith(QStringLiteral("1"), QStringLiteral("1"), {QStringLiteral("a")})();
        } catch (const com::BusError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("pairs")), qPrintable(e.message()));
        }
        // Lone UTF-16 surrogates: stored, they would be no valid UTF-8.
        const QChar high(char16_t(0xD83D));
        const QChar low(char16_t(0xDCC4));
        for (const QString& broken : {QString(high), QStringLiteral("a") + low, QString(low) + high, QString(high) + high + low}) {
            QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("1"), QStringLiteral("1"), {broken, 1})),
                     prefix + QStringLiteral("InvalidArgument"));
            QCOMPARE(testing::busErrorOf(logWith(QStringLiteral("1"), QStringLiteral("1"), {QStringLiteral("v"), broken})),
                     prefix + QStringLiteral("InvalidArgument"));
            QCOMPARE(testing::busErrorOf([&] {
                         careless.LogEvent(QStringLiteral("0"), QStringLiteral("App"), QStringLiteral("P"), QStringLiteral("Cat"),
                                           broken, QStringLiteral("Main"), QString(), QStringLiteral("Low"),
                                           QStringLiteral("1"), QStringLiteral("NoFlag"));
                     }),
                     prefix + QStringLiteral("InvalidArgument"));
        }

        log(careful, QStringLiteral("P"), QStringLiteral("good"));
        log(careless, QStringLiteral("P"), QStringLiteral("good too"));
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("good"), QStringLiteral("good too")}));
    }

    // With timers far too slow to fire, only the end of the marshal process
    // (or of a client) can have handed the events over.
    void theEndOfTheProcessHandsOverWhatIsQueued()
    {
        testing::TestBus bus({.timerScale = 100});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        log(program, QStringLiteral("P"), QStringLiteral("last words"));
        QVERIFY(bus.stopService(kMarshal, SIGTERM));
        QVERIFY(bus.stopService(kStore, SIGTERM)); // commits what it took
        QCOMPARE(committed(bus), QStringList{QStringLiteral("last words")});
    }

    void aClientLeavingTheBusHandsOverAtOnce()
    {
        testing::TestBus bus({.timerScale = 100});
        VERIFY_STARTED(bus);
        {
            OtherClient leaving(bus, QStringLiteral("leaving"));
            LogDataProxy program(leaving.connection);
            log(program, QStringLiteral("P"), QStringLiteral("before leaving"));
        }
        // Handed over: the log store has spooled it.
        QTRY_COMPARE(rowsOf(bus, QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).value(0).value(0).toInt(), 1);
        QVERIFY(bus.stopService(kStore, SIGTERM));
        QCOMPARE(committed(bus), QStringList{QStringLiteral("before leaving")});
    }

    void theObjectDescribesItsInterface()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        LogDataProxy logData(bus.connection());
        QCOMPARE(logData.remote().path(), QStringLiteral("/LogData/0000000001"));
        QDBusMessage introspect = QDBusMessage::createMethodCall(kMarshal, logData.remote().path(),
                                                                 QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                                 QStringLiteral("Introspect"));
        const QString xml = bus.connection().call(introspect).arguments().value(0).toString();
        for (const char* part : {"<interface name=\"com.brackwell.BWDataLog.LogData\">", "<method name=\"TLPause\">",
                                 "<method name=\"LogEvent\">", "type=\"av\" direction=\"in\"", "<signal name=\"EventLogged\">",
                                 "<interface name=\"com.brackwell.BWDataLog.DirectChannel\">"})
            QVERIFY2(xml.contains(QLatin1String(part)), part);
    }

    // A plain bus client and a program on the direct channel log in turn,
    // through a kill of the log store: every event is stored once, in the
    // order of the calls. Only the object's creator may open a channel to it.
    void aBusClientAndADirectClientLogSideBySide()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        OtherClient plain(bus, QStringLiteral("plain"));
        const com::RemoteObject busClient(plain.connection, kMarshal, QStringLiteral("LogData"),
                                          QLatin1String(LogDataProxy::kInterface));
        LogDataProxy program(bus.connection());
        QVERIFY(program.direct());
        const QDBusMessage foreignOpen = plain.connection.call(QDBusMessage::createMethodCall(
            kMarshal, program.remote().path(), QLatin1String(LogDataProxy::kDirectInterface), QStringLiteral("Open")));
        QCOMPARE(foreignOpen.errorName(), QStringLiteral("com.brackwell.BWDataLog.Error.AccessDenied"));

        QStringList expected;
        for (int i = 0; i < 300; ++i) {
            if (i == 150) {
                QTRY_VERIFY(committed(bus).size() > 0);
                ::kill(pid_t(bus.pidOf(kStore)), SIGKILL);
            }
            QCOMPARE(logOnTheBus(busClient, QStringLiteral("P"), QStringLiteral("bus %1").arg(i)), QStringLiteral("c"));
            QCOMPARE(log(program, QStringLiteral("P"), QStringLiteral("direct %1").arg(i)), QStringLiteral("c"));
            expected << QStringLiteral("bus %1").arg(i) << QStringLiteral("direct %1").arg(i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(committed(bus).size(), expected.size(), 30000);
        QTest::qWait(500); // a late double would show
        QCOMPARE(committed(bus), expected);
    }

    // Programs on direct channels, each logging from a thread of its own, and
    // a plain bus client log at the same time: every event is stored once,
    // and each client's events in the order it logged them.
    void busAndDirectClientsLogAtTheSameTime()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        OtherClient plain(bus, QStringLiteral("plain"));
        const com::RemoteObject busClient(plain.connection, kMarshal, QStringLiteral("LogData"),
                                          QLatin1String(LogDataProxy::kInterface));
        constexpr int kPrograms = 4;
        constexpr int kCalls = 400;
        std::vector<std::unique_ptr<LogDataProxy>> programs;
        for (int p = 0; p < kPrograms; ++p) {
            programs.push_back(std::make_unique<LogDataProxy>(bus.connection()));
            QVERIFY(programs.back()->direct());
        }
        const QString eventName = QStringLiteral("%1 %2");
        std::atomic<int> failures = 0;
        // Joined however this function ends. A program stops at its first
        // failed call: each further one could wait out its time limit.
        std::vector<std::jthread> threads;
        for (int p = 0; p < kPrograms; ++p)
            threads.emplace_back([&, p] {
                for (int i = 0; i < kCalls; ++i) {
                    try {
                        if (log(*programs[p], QStringLiteral("P"), eventName.arg(p).arg(i)) != QLatin1String("c")) {
                            ++failures;
                            return;
                        }
                    } catch (const std::exception&) {
                        ++failures;
                        return;
                    }
                }
            });
        for (int i = 0; i < kCalls; ++i)
            QCOMPARE(logOnTheBus(busClient, QStringLiteral("P"), eventName.arg(QStringLiteral("bus")).arg(i)),
                     QStringLiteral("c"));
        threads.clear();
        QCOMPARE(failures.load(), 0);

        const qsizetype total = (kPrograms + 1) * kCalls;
        QTRY_COMPARE_WITH_TIMEOUT(committed(bus).size(), total, 30000);
        QTest::qWait(500); // a late double would show
        QHash<QString, QStringList> byClient;
        for (const QString& name : committed(bus))
            byClient[name.section(QLatin1Char(' '), 0, 0)].append(name);
        QCOMPARE(byClient.size(), kPrograms + 1);
        for (auto it = byClient.cbegin(); it != byClient.cend(); ++it) {
            QStringList expected;
            for (int i = 0; i < kCalls; ++i)
                expected.append(eventName.arg(it.key()).arg(i));
            QCOMPARE(it.value(), expected);
        }
    }

    // A killed marshal loses nothing it acknowledged: the next one hands over
    // what its spool kept, once. A call on the dead marshal's channel fails
    // as a call on the bus would, and is not stored.
    void aKilledMarshalLosesNothingItAcknowledged()
    {
        testing::TestBus bus({.timerScale = 100}); // no tick hands anything over
        VERIFY_STARTED(bus);
        {
            LogDataProxy program(bus.connection());
            QVERIFY(program.direct());
            for (const char* name : {"one", "two", "three"})
                log(program, QStringLiteral("P"), QLatin1String(name));
            QVERIFY(bus.stopService(kMarshal, SIGKILL));
            QCOMPARE(testing::busErrorOf([&] { log(program, QStringLiteral("P"), QStringLiteral("unanswered")); }),
                     QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
            QVERIFY(!program.direct());
        }
        LogDataProxy next(bus.connection()); // a new marshal takes the spool over
        log(next, QStringLiteral("P"), QStringLiteral("four"));
        QVERIFY(bus.stopService(kMarshal, SIGTERM));
        QVERIFY(bus.stopService(kStore, SIGTERM));
        QCOMPARE(committed(bus), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                              QStringLiteral("four")}));
        QVERIFY(QDir(bus.dataDir() + QStringLiteral("/spool")).entryList(QDir::Files).isEmpty());
    }

    // The marshal is killed after its hand-over reached the log store and
    // before the answer: the next marshal hands the same events over under the
    // same key, and the log store takes them once.
    void aHandOverCutOffByAKillGoesAgainUnderItsKey()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        auto program = std::make_unique<LogDataProxy>(bus.connection());
        log(*program, QStringLiteral("P"), QStringLiteral("warm"));
        QTRY_COMPARE(committed(bus), QStringList{QStringLiteral("warm")});
        const qint64 store = bus.pidOf(kStore);
        MemberWatch handOvers(bus, QStringLiteral("LogEventsPackedFile"));
        const int before = handOvers.calls();
        ::kill(pid_t(store), SIGSTOP);
        log(*program, QStringLiteral("P"), QStringLiteral("A"));
        log(*program, QStringLiteral("P"), QStringLiteral("B"));
        QTRY_VERIFY(handOvers.calls() > before); // it waits for the stopped log store
        QVERIFY(bus.stopService(kMarshal, SIGKILL));
        ::kill(pid_t(store), SIGCONT);
        program.reset();

        LogDataProxy next(bus.connection());
        log(next, QStringLiteral("P"), QStringLiteral("C"));
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("warm"), QStringLiteral("A"), QStringLiteral("B"),
                                                  QStringLiteral("C")}));
    }

    // At a stop while the log store refuses every hand-over the marshal tries
    // again after growing pauses, then leaves the events in its spool; the
    // next start hands them over.
    void aStopWhileTheLogStoreRefusesKeepsTheEventsForTheNextStart()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        const QString refuse = QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CommitQueue "
                                              "BEGIN SELECT RAISE(FAIL, 'refused by the test'); END");
        {
            LogDataProxy program(bus.connection());
            log(program, QStringLiteral("P"), QStringLiteral("warm"));
            QTRY_COMPARE(committed(bus), QStringList{QStringLiteral("warm")});
            db::Connection(databaseOf(bus)).execute(refuse);
            MemberWatch handOvers(bus, QStringLiteral("LogEventsPackedFile"));
            log(program, QStringLiteral("P"), QStringLiteral("kept"));
            QTRY_VERIFY(handOvers.calls() >= 2); // refused, and tried again
            const int beforeStop = handOvers.calls();
            QVERIFY(bus.stopService(kMarshal, SIGTERM, 30000));
            QVERIFY2(handOvers.calls() - beforeStop < 30, qPrintable(QString::number(handOvers.calls() - beforeStop)));
        }
        QVERIFY(!QDir(bus.dataDir() + QStringLiteral("/spool")).entryList(QDir::Files).isEmpty());
        db::Connection(databaseOf(bus)).execute(QStringLiteral("DROP TRIGGER refuse"));
        LogDataProxy next(bus.connection());
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("warm"), QStringLiteral("kept")}));
    }

    // Clients that open channel after channel are refused by name beyond the
    // bounds, per client and in all, and then log on the bus; the marshal
    // serves on, and a channel given back may be opened again.
    void channelsBeyondTheirBoundsAreRefusedAndTheMarshalServesOn_data()
    {
        using bwdatalog::DirectChannels;
        QTest::addColumn<int>("clients"); // each opens one channel more than its bound
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("refused");
        // Far from the bound in all: only the client's own bound refuses it.
        QTest::newRow("one client") << 1 << DirectChannels::kMaxPerClient << 1;
        // Every client's last open passes its bound, and the last client's two
        // last ones the bound in all (the program holds one channel).
        const int clients = DirectChannels::kMaxChannels / DirectChannels::kMaxPerClient;
        QTest::newRow("clients up to the bound in all") << clients << DirectChannels::kMaxChannels - 1 << clients + 1;
    }

    void channelsBeyondTheirBoundsAreRefusedAndTheMarshalServesOn()
    {
        using bwdatalog::DirectChannels;
        QFETCH(int, clients);
        QFETCH(int, opened);
        QFETCH(int, refused);
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        LogDataProxy program(bus.connection());
        QVERIFY(program.direct());
        std::vector<std::unique_ptr<OtherClient>> openers;
        std::vector<std::unique_ptr<com::RemoteObject>> objects;
        std::vector<QDBusUnixFileDescriptor> channels;
        const QString tooMany = QStringLiteral("com.brackwell.BWDataLog.Error.TooManyChannels");
        int refusals = 0;
        for (int c = 0; c < clients; ++c) {
            openers.push_back(std::make_unique<OtherClient>(bus, QStringLiteral("opener%1").arg(c)));
            objects.push_back(std::make_unique<com::RemoteObject>(openers.back()->connection, kMarshal, QStringLiteral("LogData"),
                                                                  QLatin1String(LogDataProxy::kInterface)));
            for (int i = 0; i <= DirectChannels::kMaxPerClient; ++i) {
                const QDBusMessage reply = openChannel(openers.back()->connection, objects.back()->path());
                if (reply.type() == QDBusMessage::ReplyMessage)
                    channels.push_back(com::answer<QDBusUnixFileDescriptor>(reply));
                else if (reply.errorName() == tooMany)
                    ++refusals;
                else // at once: a marshal that stopped answering would have every further open wait out its time limit
                    QFAIL(qPrintable(reply.errorName() + QStringLiteral(": ") + reply.errorMessage()));
            }
        }
        QCOMPARE(qsizetype(channels.size()), qsizetype(opened));
        QCOMPARE(refusals, refused);

        log(program, QStringLiteral("P"), QStringLiteral("direct"));
        {
            LogDataProxy late(bus.connection());
            QCOMPARE(late.direct(), opened + 1 < DirectChannels::kMaxChannels); // else it logs on the bus
            log(late, QStringLiteral("P"), QStringLiteral("late"));
        }
        channels.clear();
        objects.pop_back(); // its channels end with it
        QTRY_VERIFY(LogDataProxy(bus.connection()).direct());
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("direct"), QStringLiteral("late")}));
    }

    // The bytes held for requests not yet whole are bounded for all channels
    // together: a request that would pass the bound ends its channel with a
    // named error, which a LogDataProxy reports before it turns to the bus;
    // the other channels serve on, and a request once whole gives its bytes
    // back.
    void requestsNotYetWholeHoldBoundedMemory()
    {
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        OtherClient client(bus, QStringLiteral("raw"));
        const com::RemoteObject object(client.connection, kMarshal, QStringLiteral("LogData"),
                                       QLatin1String(LogDataProxy::kInterface));
        const QString outOfMemory = QStringLiteral("com.brackwell.BWDataLog.Error.OutOfMemory");
        const QByteArray large = requestFrame(20'000'000); // 40 MB: two are more than the bound
        const qsizetype part = 2 * 1024 * 1024;            // more than a socket takes unread

        RawChannel first(openChannel(client.connection, object.path()));
        QVERIFY(first.send(large.first(part)));
        RawChannel second(openChannel(client.connection, object.path()));
        second.send(large.first(part)); // may fail once the marshal has closed it
        std::optional<bwdatalog::direct::Answer> answer = second.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, bwdatalog::direct::Status::Ended);
        QCOMPARE(answer->errorName, outOfMemory);
        QVERIFY(second.closedByTheMarshal());

        // A declared size beyond the bound ends the channel at once.
        RawChannel beyond(openChannel(client.connection, object.path()));
        const quint32 body = bwdatalog::direct::kMaxFrameBytes;
        QVERIFY(beyond.send(QByteArrayView(reinterpret_cast<const char*>(&body), sizeof body)));
        answer = beyond.answer();
        QVERIFY(answer);
        QCOMPARE(answer->errorName, outOfMemory);

        LogDataProxy program(bus.connection());
        QVERIFY(program.direct());
        QCOMPARE(testing::busErrorOf([&] {
                     program.LogEvent(QStringLiteral("0"), QStringLiteral("App"), QStringLiteral("P"), QStringLiteral("Cat"),
                                      QStringLiteral("Large"), QStringLiteral("Main"), QString(), QStringLiteral("Low"),
                                      QStringLiteral("1"), QStringLiteral("NoFlag"), {QStringLiteral("v"), QString(15'000'000, u'x')});
                 }),
                 outOfMemory);
        QVERIFY(!program.direct());
        log(program, QStringLiteral("P"), QStringLiteral("on the bus"));

        QVERIFY(first.send(QByteArrayView(large).sliced(part)));
        answer = first.answer();
        QVERIFY(answer);
        QCOMPARE(answer->errorName, QStringLiteral("com.brackwell.BWDataLog.Error.EventTooLarge"));
        QVERIFY(first.send(requestFrame(1)));
        answer = first.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, bwdatalog::direct::Status::Queued);

        RawChannel third(openChannel(client.connection, object.path()));
        QVERIFY(third.send(large));
        answer = third.answer();
        QVERIFY(answer);
        QCOMPARE(answer->errorName, QStringLiteral("com.brackwell.BWDataLog.Error.EventTooLarge"));
        QTRY_COMPARE(committed(bus), (QStringList{QStringLiteral("on the bus"), QStringLiteral("Raw")}));
    }

    void theEventRecordClassIsCreatableWithItsFields()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString iface = QStringLiteral("com.brackwell.BWDataLog.clsEvent");
        com::RemoteObject event(bus.connection(), kMarshal, QStringLiteral("BWDataLog.clsEvent"), properties);
        QCOMPARE(event.path(), QStringLiteral("/clsEvent/0000000001"));
        event.call(QStringLiteral("Set"), {iface, QStringLiteral("Names"),
                                           QVariant::fromValue(QDBusVariant(QStringList{QString(), QStringLiteral("Rows")}))});
        const QVariantMap fields = com::answer<QVariantMap>(event.call(QStringLiteral("GetAll"), {iface}));
        QCOMPARE(fields.size(), 13);
        QCOMPARE(fields.value(QStringLiteral("Flag")), QVariant(false));
        QCOMPARE(com::argumentAs<QStringList>(fields.value(QStringLiteral("Names"))), (QStringList{QString(), QStringLiteral("Rows")}));
    }

    void versionTellsTheMarshalsIdentity()
    {
        const QString text = commandOutput(QStringLiteral(TRACELET_MARSHAL_DIR "/BWDataLog"), {QStringLiteral("--version")});
        for (const char* part : {"Tracelet 2000 Data Marshall 1.01.0005", "Brackwell Event Log",
                                 "Brackwell Software TL2000 Component 5b", "BWDataLog 1.0", "BWDataLog.exe"})
            QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestLogDataBus)
#include "tst_logdatabus.moc"
