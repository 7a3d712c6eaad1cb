// The README's logging examples run as a user runs them, against the real
// system on a private bus: the Python one as it stands, the C++ one built from
// a folder of its own against the package `cmake --install` put in a scratch
// prefix. Each logs an event that the tool window of the sample project
// ./scripts/run opens shows. The viewer that `cmake --install` put there runs
// from the prefix alone.
#include "BWDB/client/LogsProxy.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tracelet;

namespace {

const QString kSource = QStringLiteral(TRACELET_SOURCE_DIR);
const QString kExamples = kSource + QStringLiteral("/BWDataLog/examples");

// Runs a program to its end; why it failed, or "" when it succeeded.
QString failureOf(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return QStringLiteral("%1 %2:\n%3%4")
        .arg(program, arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardOutput()),
             QString::fromLocal8Bit(process.readAllStandardError()));
}

QString failureOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    return failureOf(process, program, arguments);
}

// The project ./scripts/run opens, as the host names it to the tool window.
QString sampleProject(const testing::TestBus& bus)
{
    QProcess prepare;
    if (const QString failure = failureOf(prepare, QStringLiteral("bash"), {kSource + QStringLiteral("/scripts/prepare-data")});
        !failure.isEmpty())
        qFatal("%s", qPrintable(failure));
    const QString data = QString::fromLocal8Bit(prepare.readAllStandardOutput()).trimmed();
    if (data != bus.dataDir())
        qFatal("prepare-data used %s", qPrintable(data));
    ide::Vbe vbe;
    return vbe.VBProjects().AddFromFile(data + QStringLiteral("/samples/Payroll/Payroll.vbp")).Name();
}

// The paths of the Logs objects the log store holds.
QStringList logsObjects(const testing::TestBus& bus)
{
    const QDBusMessage introspection = bus.connection().call(QDBusMessage::createMethodCall(
        QStringLiteral("com.brackwell.BWDB"), QStringLiteral("/Logs"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect")));
    static const QRegularExpression node(QStringLiteral("<node name=\"([^\"]+)\"/>"));
    QStringList paths;
    for (const QRegularExpressionMatch& match : node.globalMatch(introspection.arguments().value(0).toString()))
        paths.append(QStringLiteral("/Logs/") + match.captured(1));
    return paths;
}

// The files a running process has mapped: its program and the libraries it loaded.
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf(" /");
        if (at >= 0)
            files.append(QString::fromLocal8Bit(line.mid(at + 1)));
    }
    files.removeDuplicates();
    return files;
}

} // namespace

class TestExamples : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString prefix() const { return scratch_.filePath(QStringLiteral("prefix")); }
    QString cppExample() const { return scratch_.filePath(QStringLiteral("build/log_event")); }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        const QString folder = scratch_.filePath(QStringLiteral("log_event"));
        const QString installed = failureOf(QStringLiteral(TRACELET_CMAKE),
                                            {QStringLiteral("--install"), QStringLiteral(TRACELET_BINARY_DIR),
                                             QStringLiteral("--prefix"), prefix()});
        QVERIFY2(installed.isEmpty(), qPrintable(installed));
        QVERIFY(QDir().mkpath(folder));
        for (const QString& file : {QStringLiteral("CMakeLists.txt"), QStringLiteral("log_event.cpp")})
            QVERIFY(QFile::copy(kExamples + u'/' + file, folder + u'/' + file));
        const QString configured = failureOf(
            QStringLiteral(TRACELET_CMAKE),
            {QStringLiteral("-S"), folder, QStringLiteral("-B"), scratch_.filePath(QStringLiteral("build")),
             QStringLiteral("-G"), QStringLiteral(TRACELET_GENERATOR),
             QStringLiteral("-DCMAKE_MAKE_PROGRAM=" TRACELET_MAKE_PROGRAM),
             QStringLiteral("-DCMAKE_CXX_COMPILER=" TRACELET_CXX_COMPILER),
             QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix()});
        QVERIFY2(configured.isEmpty(), qPrintable(configured));
        const QString built = failureOf(QStringLiteral(TRACELET_CMAKE),
                                        {QStringLiteral("--build"), scratch_.filePath(QStringLiteral("build"))});
        QVERIFY2(built.isEmpty(), qPrintable(built));
    }

    void theExampleLogsAnEventTheSampleShows_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("python") << QStringLiteral("/usr/bin/python3") << QStringList{kExamples + QStringLiteral("/log_event.py")};
        QTest::newRow("c++") << cppExample() << QStringList();
    }

    void theExampleLogsAnEventTheSampleShows()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        QProcess example;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        example.setProcessEnvironment(environment);
        const QString failure = failureOf(example, program, arguments);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(example.readAllStandardOutput().contains("comment written back as ' '"));

        // What the tool window asks the log store for each open project.
        bwdb::LogsProxy logs(bus.connection());
        const QString project = sampleProject(bus);
        QTRY_COMPARE_WITH_TIMEOUT(logs.ChooseEvents(project).recordCount(), 1, 30000);
        const db::Recordset events = logs.ChooseEvents(project);
        QCOMPARE(events.value(0, u"ProjectName").toString(), project);
        QCOMPARE(events.value(0, u"EventTypesString").toString(), QStringLiteral("Saved"));
        QCOMPARE(events.value(0, u"EventGroupsString").toString(), QStringLiteral("Files"));
        const db::Recordset variables = logs.GetVariablesForEventID(events.value(0, u"EventID").toInt());
        QStringList pairs;
        for (qsizetype row = 0; row < variables.recordCount(); ++row)
            pairs << variables.value(row, 0).toString() + u'=' + variables.value(row, 1).toString();
        QProcess uname;
        QVERIFY(failureOf(uname, QStringLiteral("uname"), {QStringLiteral("-s")}).isEmpty());
        const QString system = QString::fromLocal8Bit(uname.readAllStandardOutput()).trimmed();
        QCOMPARE(pairs, (QStringList{QStringLiteral("Operating System=") + system + u' ',
                                     QStringLiteral("FileName=april.csv"), QStringLiteral("Rows=42")}));
    }

    // The installed viewer, with no library path and none of the build tree's
    // libraries, opens its main window, which loads the live log as it opens:
    // the log store holds a Logs object for it while it runs, and none once it
    // has gone.
    void theInstalledViewerRunsFromThePrefix()
    {
        QVERIFY(QFileInfo::exists(prefix() + QStringLiteral("/bin/help/TL2000.html")));
        testing::TestBus bus({.timerScale = 0.05});
        VERIFY_STARTED(bus);
        QProcess viewer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        viewer.setProcessEnvironment(environment);
        viewer.start(prefix() + QStringLiteral("/bin/TLViewer"), {});
        QVERIFY(viewer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(viewer.state() != QProcess::Running || !logsObjects(bus).isEmpty(), 30000);
        QVERIFY2(viewer.state() == QProcess::Running, viewer.readAllStandardError().constData());

        const QString installed = QFileInfo(prefix()).canonicalFilePath() + u'/';
        const QString built = QFileInfo(QStringLiteral(TRACELET_BINARY_DIR)).canonicalFilePath() + u'/';
        const QStringList files = mappedFiles(viewer.processId());
        QVERIFY(files.contains(installed + QStringLiteral("bin/TLViewer")));
        QVERIFY2(std::ranges::any_of(files, [&](const QString& file) {
                     return file.startsWith(installed) && file.endsWith(QStringLiteral("/libtracelet_dialogs.so"));
                 }), qPrintable(files.join(u'\n')));
        for (const QString& file : files)
            QVERIFY2(!file.startsWith(built), qPrintable(file));

        viewer.terminate();
        QVERIFY(viewer.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(logsObjects(bus).isEmpty(), 10000);
    }

    // The README shows the C++ example whole, as the test builds it.
    void theReadmeShowsTheCppExampleAsItIs()
    {
        QFile readme(kSource + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        for (const QString& file : {QStringLiteral("CMakeLists.txt"), QStringLiteral("log_event.cpp")}) {
            QFile example(kExamples + u'/' + file);
            QVERIFY(example.open(QIODevice::ReadOnly));
            QString indented;
            for (const QString& line : QString::fromUtf8(example.readAll()).split(u'\n'))
                indented += line.isEmpty() ? QStringLiteral("\n") : QStringLiteral("    ") + line + u'\n';
            QVERIFY2(text.contains(indented.trimmed()), qPrintable(file + QStringLiteral(" differs in README.md")));
        }
    }
};

QTEST_MAIN(TestExamples)
#include "tst_examples.moc"
