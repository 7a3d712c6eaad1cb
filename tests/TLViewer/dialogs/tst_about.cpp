// The About box and the start of the system information tool named in the
// registry layer.
#include "TLViewer/dialogs/SysInfo.h"
#include "TLViewer/dialogs/frmAbout.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace tracelet;
using namespace tracelet::viewer;

namespace {

// Registry key under the local-machine hive whose PATH value names the tool program directly; the
// data rows show it is the first place looked at.
const QString kMsinfo = u"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"_qs;
// Registry key whose MSINFO value names a folder; the tool is found there only when that folder
// holds MSINFO32.EXE.
const QString kLocation = u"SOFTWARE\\Microsoft\\Shared Tools Location"_qs;
// Text of the message the About box shows when no configured place yields a program that runs.
const QString kUnavailable = u"System Information Is Unavailable At This Time"_qs;

// A configuration of its own and a folder holding a program that leaves a mark when it runs.
struct Machine {
    QTemporaryDir config;
    QTemporaryDir files;

    Machine()
    {
        // Set before anything reads the registry or settings, so each test works on a
        // configuration folder of its own that is deleted with the Machine.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // The root case hands this folder to another owner along with the hive, so it has to
        // exist.
        QDir().mkpath(config.path() + u"/Tracelet2000"_qs);
    }

    // Only a launched script creates this file, so its presence proves that the tool really ran.
    QString marker() const { return files.filePath(u"ran"_qs); }

    // A shell script at `path` that creates the marker; executable unless told otherwise.
    QString program(const QString& path, bool executable = true) const
    {
        // The parent folder is created first, so a path inside a new folder such as
        // tools/MSINFO32.EXE can be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\ntouch '" + marker().toLocal8Bit() + "'\n");
        script.close();
        // Without the owner's execute bit the file exists but cannot run, which the "cannot run"
        // row relies on.
        if (executable)
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // Polls for up to five seconds, since the tool runs as a separate process and may touch the
    // marker after the click returns; false if it never appears.
    bool ran() const { return QTest::qWaitFor([&] { return QFile::exists(marker()); }, 5000); }
};

// Runs `check` with the rights of an ordinary user: in this process, or,
// when the test runs as root (whose rights ignore file permissions), in a
// child that gives them up, `paths` made its own first.
template <typename Check>
bool asOrdinaryUser(const QStringList& paths, Check check)
{
    if (::geteuid() != 0)
        return check();
    constexpr uid_t kUser = 54321;
    // Each path is given to the id the child will take, so after giving up root the child owns
    // them and the owner bits decide; any failed chown makes the whole call false.
    for (const QString& path : paths) {
        if (::chown(QFile::encodeName(path).constData(), kUser, kUser) != 0)
            return false;
    }
    // The child's test state does not reach the parent, so it reports its verdict over this pipe
    // as one byte, 'y' or 'n'.
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, because once the user id is no longer root the
        // process may not change its group; the check runs only if both switches succeed.
        const bool passed = ::setgid(kUser) == 0 && ::setuid(kUser) == 0 && check();
        const char answer = passed ? 'y' : 'n';
        // _exit ends the child without running the exit handlers and destructors it inherited from
        // the parent.
        [[maybe_unused]] const auto written = ::write(channel[1], &answer, 1);
        ::_exit(0);
    }
    char answer = 0;
    // A failed fork returns a negative id, which skips the read and counts as a failure.
    const bool heard = child > 0 && ::read(channel[0], &answer, 1) == 1;
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    ::close(channel[0]);
    ::close(channel[1]);
    return heard && answer == 'y';
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void theBoxIsTheArtworkWithTwoButtons()
    {
        Machine machine;
        frmAbout about;
        QCOMPARE(about.windowTitle(), u"About Tracelet 2000"_qs);
        QCOMPARE(about.size(), QSize(331, 301));
        QCOMPARE(about.ArSysInfo->geometry(), QRect(111, 264, 129, 26));
        QCOMPARE(about.Ar_Ok->geometry(), QRect(246, 264, 76, 26));
        about.show();
        QVERIFY(about.isVisible());
        about.Ar_Ok->click();
        QVERIFY(!about.isVisible());
    }

    // Placeholders in angle brackets are replaced with real paths in the test; any other text is
    // written to the registry as it stands.
    void theToolStartsFromTheFirstPlaceThatNamesOne_data()
    {
        QTest::addColumn<QString>("path");     // "PATH"; "<program>" a program that runs
        QTest::addColumn<QString>("location"); // "MSINFO"; "<folder>" a folder holding MSINFO32.EXE
        QTest::addColumn<bool>("starts");
        QTest::newRow("PATH names a program") << u"<program>"_qs << QString() << true;
        QTest::newRow("PATH names a missing file") << u"/nonexistent/msinfo"_qs << QString() << false;
        QTest::newRow("PATH names a folder") << u"<files>"_qs << QString() << false;
        QTest::newRow("PATH names a file that cannot run") << u"<not executable>"_qs << QString() << false;
        // An empty PATH still ends the search: the folder named under MSINFO holds the tool, yet
        // nothing starts.
        QTest::newRow("PATH empty") << u""_qs << u"<folder>"_qs << false;
        QTest::newRow("PATH not text") << u"dword:0000002a"_qs << QString() << false;
        QTest::newRow("folder holds the tool") << QString() << u"<folder>"_qs << true;
        QTest::newRow("folder lacks the tool") << QString() << u"<files>"_qs << false;
        QTest::newRow("nothing configured") << QString() << QString() << false;
    }

    void theToolStartsFromTheFirstPlaceThatNamesOne()
    {
        QFETCH(QString, path);
        QFETCH(QString, location);
        QFETCH(bool, starts);
        Machine machine;
        const QString folder = machine.files.filePath(u"tools"_qs);
        // Every placeholder program is built for every row, but only the one the registry names is
        // started, and any of them would touch the same marker.
        const QMap<QString, QString> places{
            {u"<program>"_qs, machine.program(machine.files.filePath(u"sysinfo"_qs))},
            {u"<not executable>"_qs, machine.program(machine.files.filePath(u"plain"_qs), false)},
            {u"<files>"_qs, machine.files.path()},
            {u"<folder>"_qs, QFileInfo(machine.program(folder + u"/MSINFO32.EXE"_qs)).path()}};
        // A null string means the value is not written at all, unlike the empty string the "PATH
        // empty" row writes; places.value falls back to the text itself when it is not a
        // placeholder.
        if (!path.isNull())
            registry::write(registry::Hive::LocalMachine, kMsinfo, u"PATH"_qs, places.value(path, path));
        if (!location.isNull())
            registry::write(registry::Hive::LocalMachine, kLocation, u"MSINFO"_qs, places.value(location, location));

        dialogs::ScriptedDialogService script;
        // A failed start shows one message box, so its OK answer is queued before the click.
        if (!starts)
            script.answerMessage(dialogs::Ok);
        frmAbout about;
        about.ArSysInfo->click();
        if (starts) {
            QVERIFY(script.shown().isEmpty());
            QVERIFY(machine.ran());
            return;
        }
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().text, kUnavailable);
        QCOMPARE(script.shown().first().title, u"Tracelet 2000"_qs);
        QCOMPARE(script.shown().first().style, int(dialogs::OkOnly));
        QVERIFY(!QFile::exists(machine.marker()));
    }

    // The README's way to name a tool: the hive file written by hand.
    void aToolNamedInAHandWrittenHiveStarts()
    {
        Machine machine;
        // The hive file is written as plain text, a bracketed key path followed by a PATH= line,
        // replacing what the registry layer had stored.
        QFile hive(registry::hive(registry::Hive::LocalMachine).path());
        QVERIFY(hive.open(QIODevice::WriteOnly));
        hive.write("[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\nPATH="
                   + machine.program(machine.files.filePath(u"hardinfo"_qs)).toLocal8Bit() + "\n");
        hive.close();
        dialogs::ScriptedDialogService script;
        // Calls the start routine directly instead of going through the About box's button.
        StartSysInfo();
        QVERIFY(script.shown().isEmpty());
        QVERIFY(machine.ran());
    }

    void aKeyThatCannotBeOpenedForWritingCountsAsAbsent()
    {
        Machine machine;
        registry::write(registry::Hive::LocalMachine, kMsinfo, u"PATH"_qs, u"/bin/true"_qs);
        // Seeded with text so the later check can see a failed read empty the output.
        QString value = u"left over"_qs;
        QVERIFY(GetKeyValue(HKEY_LOCAL_MACHINE, kMsinfo, u"PATH"_qs, value));
        QCOMPARE(value, u"/bin/true"_qs);
        QFile hive(registry::hive(registry::Hive::LocalMachine).path());
        // Only the owner may read and nobody may write; the first part of the check confirms this
        // took effect for the ordinary user.
        hive.setPermissions(QFileDevice::ReadOwner);
        // Both a key in the unwritable hive and a key that exists nowhere are expected to read as
        // absent, the first leaving the value empty.
        const bool absent = asOrdinaryUser({machine.config.path(), machine.config.path() + u"/Tracelet2000"_qs,
                                            hive.fileName()},
                                           [&] {
                                               QString value = u"left over"_qs;
                                               return QFileInfo(hive).isReadable() && !QFileInfo(hive).isWritable()
                                                      && !GetKeyValue(HKEY_LOCAL_MACHINE, kMsinfo, u"PATH"_qs, value)
                                                      && value.isEmpty()
                                                      && !GetKeyValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere"_qs,
                                                                      u"PATH"_qs, value);
                                           });
        QVERIFY(absent);
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
