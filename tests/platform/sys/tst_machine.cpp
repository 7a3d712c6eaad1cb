/*
 * Checks the sys machine queries against what the system reports by other routes. The commands
 * uname, getconf, id and findmnt run through a helper that returns their trimmed output. Memory
 * figures are compared with sysinfo, /proc/meminfo, /proc/self/statm and the address space limit.
 * The release parser is driven from a data table. Tests that need root or a high hard limit skip
 * themselves, and the test that lowers the address space limit restores it before any check can
 * return early.
 */
#include "platform/sys/Machine.h"
#include "platform/sys/Volume.h"

#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tracelet;

namespace {

// What a command prints, without the line end; empty when it cannot run.
QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A process that cannot start also fails waitForFinished, so a missing command, a run longer
    // than 10 seconds and a nonzero exit all give the empty string.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A /proc/meminfo field in bytes, read here independently.
quint64 meminfoBytes(const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Matching the name together with its colon keeps a field from matching a longer one that
    // starts the same way. The value is in kilobytes: "MemTotal:  2048 kB" leaves the text 2048,
    // giving 2048 * 1024 = 2097152 bytes. A missing field or an unreadable file gives 0.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toULongLong() * 1024;
    return 0;
}

} // namespace

class TestMachine : public QObject {
    Q_OBJECT

private slots:
    void kernelNamesMatchUname()
    {
        const std::optional<sys::Kernel> kernel = sys::kernel();
        // The optional is checked first, so the dereferences below never touch an empty value.
        QVERIFY(kernel);
        QCOMPARE(kernel->name, commandOutput(QStringLiteral("uname"), {QStringLiteral("-s")}));
        QCOMPARE(kernel->release, commandOutput(QStringLiteral("uname"), {QStringLiteral("-r")}));
        QCOMPARE(kernel->machine, commandOutput(QStringLiteral("uname"), {QStringLiteral("-m")}));
    }

    void releasesParse_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<quint64>("major");
        QTest::addColumn<quint64>("minor");
        QTest::addColumn<quint64>("patch");
        // Each part takes the digits it starts with and stops at the first other character, so
        // "0-18-amd64" gives patch 0 and "9-rc1" gives minor 9. Parts that are missing come out as
        // 0.
        QTest::newRow("debian") << "6.1.0-18-amd64" << quint64(6) << quint64(1) << quint64(0);
        QTest::newRow("three parts") << "6.18.44-fc-v1607" << quint64(6) << quint64(18) << quint64(44);
        QTest::newRow("two parts") << "5.15" << quint64(5) << quint64(15) << quint64(0);
        QTest::newRow("suffix on minor") << "4.9-rc1" << quint64(4) << quint64(9) << quint64(0);
        // A release with no leading number gives all zeros instead of failing.
        QTest::newRow("no number") << "custom" << quint64(0) << quint64(0) << quint64(0);
        // A major part too large for 64 bits is held at the largest quint64, and the later parts
        // still parse.
        QTest::newRow("huge") << "99999999999999999999999.1.2" << std::numeric_limits<quint64>::max() << quint64(1)
                              << quint64(2);
    }

    void releasesParse()
    {
        QFETCH(QString, release);
        QFETCH(quint64, major);
        QFETCH(quint64, minor);
        QFETCH(quint64, patch);
        const sys::KernelVersion v = sys::parseRelease(release);
        QCOMPARE(v.major, major);
        QCOMPARE(v.minor, minor);
        QCOMPARE(v.patch, patch);
    }

    void processorsAreThoseOnline()
    {
        // getconf prints the number of processors online, so the query must count online
        // processors, not configured ones. The counts are compared as text.
        QCOMPARE(QString::number(sys::processorCount()),
                 commandOutput(QStringLiteral("getconf"), {QStringLiteral("_NPROCESSORS_ONLN")}));
    }

    void memoryIsTheMachinesInBytes()
    {
        const std::optional<sys::MemoryStatus> m = sys::memoryStatus();
        QVERIFY(m);
        struct sysinfo info {};
        // sysinfo gives sizes in units of mem_unit bytes, so each total is multiplied by mem_unit
        // before comparing.
        QCOMPARE(::sysinfo(&info), 0);
        QCOMPARE(m->totalPhysical, quint64(info.totalram) * info.mem_unit);
        QCOMPARE(m->totalPageFile, quint64(info.totalswap) * info.mem_unit);
        // MemTotal from /proc/meminfo is a second, separate source, and it must agree to the byte.
        QCOMPARE(m->totalPhysical, meminfoBytes("MemTotal"));
        // Available figures move while the test runs, so they can only be bounded, not matched.
        QVERIFY(m->availablePhysical > 0 && m->availablePhysical <= m->totalPhysical);
        QVERIFY(m->availablePageFile <= m->totalPageFile);
        QVERIFY(m->availableVirtual < m->totalVirtual);
#if defined(__x86_64__)
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_AS, &limit), 0);
        // On x86_64 the virtual total is the soft address space limit, or a fixed value when that
        // limit is unlimited.
        QCOMPARE(m->totalVirtual, limit.rlim_cur == RLIM_INFINITY ? quint64(0x7FFFFFFFF000) : quint64(limit.rlim_cur));
#endif
    }

    // Sizes past 4 GiB come out whole: the address space limit of this process.
    void anAddressSpaceLimitIsTheTotalVirtualMemory()
    {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_AS, &saved), 0);
        // 64 << 30 is 68719476736 bytes, 64 GiB, well beyond what 32 bits can hold.
        const quint64 limit = quint64(64) << 30;
        // The soft limit cannot exceed the hard limit, so a hard limit below 64 GiB would make the
        // setrlimit below fail.
        if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit)
            QSKIP("the hard address space limit is below 64 GiB");
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        QCOMPARE(::setrlimit(RLIMIT_AS, &lowered), 0);
        // The limit is put back right after this read, before any QVERIFY. A failing check returns
        // from the slot and would otherwise leave the process limited for the tests after it.
        const std::optional<sys::MemoryStatus> m = sys::memoryStatus();
        ::setrlimit(RLIMIT_AS, &saved);
        QVERIFY(m);
        QCOMPARE(m->totalVirtual, limit);

        QFile statm(QStringLiteral("/proc/self/statm"));
        QVERIFY(statm.open(QIODevice::ReadOnly));
        // The first field of statm is the program's total size in pages. Multiplied by the page
        // size, it gives the mapped bytes, which should equal the limit minus the available
        // virtual memory.
        const quint64 mapped = statm.readAll().split(' ').first().toULongLong() * quint64(::sysconf(_SC_PAGESIZE));
        // What is mapped moves a little between the two reads.
        QVERIFY(qAbs(qint64(limit - m->availableVirtual) - qint64(mapped)) < (qint64(64) << 20));
    }

    void theUserIsTheLoginName()
    {
        // value_or turns a missing name into an empty string, so a failure still shows both sides.
        QCOMPARE(sys::currentUserName().value_or(QString()), commandOutput(QStringLiteral("id"), {QStringLiteral("-un")}));
    }

    void aUserWithoutPasswordEntryHasNoName()
    {
        // Only root may switch to any user id. The switch happens in a forked child so that this
        // process keeps its own id.
        if (::geteuid() != 0)
            QSKIP("needs root to take a user id that has no entry");
        int channel[2];
        QCOMPARE(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // A failed setuid counts as named, so the test cannot pass unless the child really
            // runs as that id.
            const bool named = ::setuid(54321) != 0 || sys::currentUserName().has_value();
            const char answer = named ? 'n' : 'e';
            // The one byte is written before _exit, which ends the child without running the exit
            // handlers and destructors it copied from this process.
            [[maybe_unused]] const auto written = ::write(channel[1], &answer, 1);
            ::_exit(0);
        }
        char answer = 0;
        // The read blocks until the child has written its byte. waitpid then reaps the child so
        // that no zombie is left.
        QCOMPARE(::read(channel[0], &answer, 1), ssize_t(1));
        ::waitpid(child, nullptr, 0);
        ::close(channel[0]);
        ::close(channel[1]);
        QCOMPARE(answer, 'e');
    }

    void aVolumeIsTheMountTablesFileSystem()
    {
        QTemporaryDir dir;
        const std::optional<sys::VolumeInfo> volume = sys::volumeInfo(dir.path());
        QVERIFY(volume);
        // findmnt -T names the file system of the mount that holds the path. When findmnt cannot
        // run, its empty output makes the check fall back to QStorageInfo's type.
        const QString fromMounts = commandOutput(QStringLiteral("findmnt"),
                                                 {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("FSTYPE"),
                                                  QStringLiteral("-T"), dir.path()});
        QCOMPARE(volume->fileSystemName,
                 fromMounts.isEmpty() ? QString::fromLocal8Bit(QStorageInfo(dir.path()).fileSystemType()) : fromMounts);
        const qint64 available = QStorageInfo(dir.path()).bytesAvailable();
        // Free space is compared within 256 << 20 bytes (256 MiB) because other writers change it
        // between the two reads.
        QVERIFY2(qAbs(qint64(volume->freeBytes) - available) < (qint64(256) << 20),
                 qPrintable(QStringLiteral("%1 against %2").arg(volume->freeBytes).arg(available)));
        // value_or turns a missing /proc volume into an empty name, so the compare fails instead
        // of dereferencing an empty optional.
        QCOMPARE(sys::volumeInfo(QStringLiteral("/proc")).value_or(sys::VolumeInfo{}).fileSystemName, QStringLiteral("proc"));
    }

    void aMissingPathHasNoVolume()
    {
        // A path that does not exist and the empty path must both yield no volume.
        QVERIFY(!sys::volumeInfo(QStringLiteral("/no/such/folder/here")));
        QVERIFY(!sys::volumeInfo(QString()));
    }

    void theProgramDirHoldsThisTest()
    {
        // The program directory must be the one that holds the running test executable, named
        // tst_machine.
        QVERIFY(QFile::exists(sys::programDir() + QStringLiteral("/tst_machine")));
    }
};

QTEST_GUILESS_MAIN(TestMachine)
#include "tst_machine.moc"
