/*
 * Qt tests for the pieces of the data-logging marshal: conversion of the logging call's texts,
 * machine facts checked against shell commands, merging facts with caller variables, measuring
 * variable bytes against the event limit, the packed event queue and spool, project pause flags,
 * and the reader's backoff when looking for the other end of a channel. Before each test, init
 * gives the test a fresh configuration folder through XDG_CONFIG_HOME, so pause flags stored by
 * one test are gone in the next. Data-driven tests pair a _data slot with rows read back by
 * QFETCH. errorKind turns a thrown tracelet::Error into its kind text, so that success and each
 * failure are checked by one QCOMPARE.
 */
#include "BWDataLog/Conversions.h"
#include "BWDataLog/EventSpool.h"
#include "BWDataLog/MachineFacts.h"
#include "BWDataLog/NameValueArrays.h"
#include "BWDataLog/PackedEvents.h"
#include "BWDataLog/PauseFlags.h"
#include "BWDataLog/VariableBytes.h"
#include "BWDataLog/EventQueue.h"
#include "BWDataLog/client/DirectFrames.h"
#include "BWDataLog/client/StayAwake.h"
#include "common/EventPack.h"
#include "common/SystemOptions.h"
#include "platform/base/Error.h"
#include "platform/registry/SettingsStore.h"

#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace tracelet;
using namespace tracelet::bwdatalog;

namespace {

// Runs a program and returns its trimmed standard output, decoded as local 8-bit text. It waits at
// most ten seconds, and a program that fails yields whatever output was read, possibly none. Its
// output is the reference the machine facts are compared with.
QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The kind of tracelet::Error that `work` throws, or empty.
template <typename Work>
QString errorKind(Work work)
{
    // Only tracelet::Error is caught, so any other exception escapes and fails the test. A work
    // that returns normally gives the empty kind.
    try {
        work();
    } catch (const Error& e) {
        return e.kind();
    }
    return QString();
}

// Expected names when every fact is selected, in mask bit order. The leading empty entry is the
// slot that every facts table in these tests starts with.
const QStringList kAllRows = {QString(),
                              QStringLiteral("Operating System"),
                              QStringLiteral("OS Version"),
                              QStringLiteral("Processor Type"),
                              QStringLiteral("Number of Processors"),
                              QStringLiteral("Free Drive Space"),
                              QStringLiteral("File System Type"),
                              QStringLiteral("Total Virtual Memory"),
                              QStringLiteral("Available Virtual Memory"),
                              QStringLiteral("Total Physical Memory"),
                              QStringLiteral("Available Physical Memory"),
                              QStringLiteral("Total Pagefile"),
                              QStringLiteral("Available Pagefile")};

// Application and section under which PauseFlags keeps its flags. settings::all reads the raw keys
// stored there.
const QString kApp = QLatin1String(PauseFlags::kApplication);
const QString kSection = QLatin1String(PauseFlags::kSection);

} // namespace

class TestMarshalParts : public QObject {
    Q_OBJECT

private slots:
    // Qt calls init before each test function. emplace destroys the previous temporary folder and
    // its files, so no flag carries over.
    void init()
    {
        config_.emplace();
        // Settings are read and written below this folder; flagsWrittenElsewhereAreSeen relies on
        // it by writing an ini file there itself.
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    }

    // Conversions of the logging call's texts.

    void numbersConvert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "8191" << 8191 << "";
        QTest::newRow("blanks") << " 12 " << 12 << "";
        QTest::newRow("negative") << "-1" << -1 << "";
        // Fractions round half to even: 2.5 goes down to 2 and 3.5 up to 4.
        QTest::newRow("half to even down") << "2.5" << 2 << "";
        QTest::newRow("half to even up") << "3.5" << 4 << "";
        QTest::newRow("exponent") << "1e3" << 1000 << "";
        QTest::newRow("largest") << "2147483647" << 2147483647 << "";
        // One past the largest 32-bit value is Overflow, not TypeMismatch.
        QTest::newRow("too large") << "2147483648" << 0 << "Overflow";
        QTest::newRow("empty") << "" << 0 << "TypeMismatch";
        QTest::newRow("word") << "all" << 0 << "TypeMismatch";
        QTest::newRow("trailing letters") << "12a" << 0 << "TypeMismatch";
    }

    void numbersConvert()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, error);
        qint32 got = 0;
        // got is only assigned when toLong returns, so it stays 0 on every failing row, which is
        // why those rows expect 0.
        QCOMPARE(errorKind([&] { got = conversions::toLong(text, QStringLiteral("SystemOpts")); }), error);
        QCOMPARE(got, number);
    }

    void booleansConvert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("True") << "True" << true << "";
        QTest::newRow("lower case") << "false" << false << "";
        QTest::newRow("upper case") << "TRUE" << true << "";
        // Numeric text counts as a boolean: zero is false and any other number, such as -1 or a
        // blank-padded 2, is true.
        QTest::newRow("zero") << "0" << false << "";
        QTest::newRow("minus one") << "-1" << true << "";
        QTest::newRow("blanks") << " 2 " << true << "";
        QTest::newRow("word") << "maybe" << false << "TypeMismatch";
        QTest::newRow("empty") << "" << false << "TypeMismatch";
    }

    void booleansConvert()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        QFETCH(QString, error);
        bool got = false;
        QCOMPARE(errorKind([&] { got = conversions::toBoolean(text, QStringLiteral("flag")); }), error);
        QCOMPARE(got, value);
    }

    // The least text a value has is counted without converting it: exact for
    // all but a fractional number, never more than the text.
    void plainValuesHaveText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("leastUnits");
        QTest::newRow("text") << QVariant(QStringLiteral("a, b")) << "a, b" << 4;
        QTest::newRow("empty text") << QVariant(QString()) << "" << 0;
        QTest::newRow("true") << QVariant(true) << "True" << 4;
        QTest::newRow("false") << QVariant(false) << "False" << 5;
        QTest::newRow("int") << QVariant(3) << "3" << 1;
        QTest::newRow("negative") << QVariant(-120) << "-120" << 4;
        QTest::newRow("byte") << QVariant::fromValue(uchar(7)) << "7" << 1;
        QTest::newRow("largest byte") << QVariant::fromValue(uchar(255)) << "255" << 3;
        // 64-bit integers come out digit for digit, and their least units equal the text length.
        QTest::newRow("64-bit") << QVariant(qint64(9007199254740993)) << "9007199254740993" << 16;
        QTest::newRow("least 64-bit") << QVariant(std::numeric_limits<qint64>::min()) << "-9223372036854775808" << 20;
        QTest::newRow("unsigned 64-bit") << QVariant(quint64(18446744073709551615ull)) << "18446744073709551615" << 20;
        // A fractional number counts only 1 unit whatever its text: "1.5E-07" has 7 units but is
        // counted as 1, a lower bound.
        QTest::newRow("double") << QVariant(0.1) << "0.1" << 1;
        // Doubles use an exponent with a sign and at least two digits once they are large or small
        // enough, as in 1E+20 and 1.5E-07.
        QTest::newRow("large double") << QVariant(1e20) << "1E+20" << 1;
        QTest::newRow("small double") << QVariant(1.5e-7) << "1.5E-07" << 1;
        // A QDBusVariant is unwrapped to the value inside it, so -5 gives "-5" with 2 units.
        QTest::newRow("wrapped twice") << QVariant::fromValue(QDBusVariant(QStringLiteral("x"))) << "x" << 1;
        QTest::newRow("wrapped number") << QVariant::fromValue(QDBusVariant(-5)) << "-5" << 2;
        // A list has no plain text: plainText gives no value and leastTextUnits gives 0.
        QTest::newRow("no plain value") << QVariant(QStringList{QStringLiteral("x")}) << "<none>" << 0;
    }

    void plainValuesHaveText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(int, leastUnits);
        QCOMPARE(conversions::plainText(value).value_or(QStringLiteral("<none>")), text);
        QCOMPARE(conversions::leastTextUnits(value), qsizetype(leastUnits));
    }

    // Machine facts.

    void aMaskSelectsRowsInBitOrder_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("user");
        // Mask 0 selects nothing, leaving only the leading empty row and no user.
        QTest::newRow("none") << 0 << QStringList{QString()} << false;
        // Bit 16 selects the user but adds no row.
        QTest::newRow("user alone") << 16 << QStringList{QString()} << true;
        // 6144 is 2048 | 4096, the last two listed bits, which select the two pagefile rows.
        QTest::newRow("page file") << 6144
                                   << QStringList{QString(), QStringLiteral("Total Pagefile"), QStringLiteral("Available Pagefile")}
                                   << false;
        // 5 is 1 | 4, which selects Operating System and Processor Type and skips OS Version at
        // bit 2.
        QTest::newRow("5") << 5 << QStringList{QString(), QStringLiteral("Operating System"), QStringLiteral("Processor Type")}
                           << false;
        QTest::newRow("all") << systemoptions::kAll << kAllRows << true;
        // 8192 and 16384 lie past the last listed bit and add nothing.
        QTest::newRow("unlisted bits ignored") << (8192 | 16384 | 1) << QStringList{QString(), QStringLiteral("Operating System")}
                                               << false;
        // -1 sets every bit, which gives the same rows as kAll.
        QTest::newRow("every bit") << -1 << kAllRows << true;
    }

    void aMaskSelectsRowsInBitOrder()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, names);
        QFETCH(bool, user);
        const FactsTable facts = GetSystemInfo(mask, QDir::tempPath());
        QCOMPARE(facts.names, names);
        // Each name has a value, and the value of the leading slot is empty.
        QCOMPARE(facts.values.size(), names.size());
        QCOMPARE(facts.values.first(), QString());
        // When the user bit is set, the user is the name `id -un` prints; otherwise it is a single
        // blank.
        QCOMPARE(facts.user, user ? commandOutput(QStringLiteral("id"), {QStringLiteral("-un")}) : QStringLiteral(" "));
    }

    void factsDescribeThisMachine()
    {
        const QString dir = QDir::tempPath();
        const FactsTable facts = GetSystemInfo(systemoptions::kAll, dir);
        auto fact = [&](const QString& name) { return facts.values.value(facts.names.indexOf(name)); };

        // Operating System is `uname -s` followed by one blank.
        QCOMPARE(fact(QStringLiteral("Operating System")), commandOutput(QStringLiteral("uname"), {QStringLiteral("-s")}) + u' ');
        // OS Version is built from the kernel release as "major.minor (Build patch)", with patch 0
        // when the release has none. For example, "6.8-rc1" gives "6.8 (Build 0)".
        const QRegularExpressionMatch release = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"))
                                                    .match(commandOutput(QStringLiteral("uname"), {QStringLiteral("-r")}));
        QVERIFY(release.hasMatch());
        QCOMPARE(fact(QStringLiteral("OS Version")),
                 QStringLiteral("%1.%2 (Build %3)")
                     .arg(release.captured(1), release.captured(2),
                          release.captured(3).isEmpty() ? QStringLiteral("0") : release.captured(3)));
        QCOMPARE(fact(QStringLiteral("Processor Type")), commandOutput(QStringLiteral("uname"), {QStringLiteral("-m")}));
        QCOMPARE(fact(QStringLiteral("Number of Processors")),
                 commandOutput(QStringLiteral("getconf"), {QStringLiteral("_NPROCESSORS_ONLN")}));
        QCOMPARE(fact(QStringLiteral("File System Type")),
                 commandOutput(QStringLiteral("findmnt"), {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("FSTYPE"),
                                                           QStringLiteral("-T"), dir}));
        const qint64 free = QStorageInfo(dir).bytesAvailable();
        // Free space may differ by less than 256 MiB, because the drive's free space can change
        // between the two reads.
        QVERIFY(qAbs(fact(QStringLiteral("Free Drive Space")).toLongLong() - free) < (qint64(256) << 20));
        // Every memory, pagefile and free-space value must be a plain unsigned integer in text.
        for (qsizetype i = 1; i < facts.names.size(); ++i) {
            if (facts.names.at(i).contains(QLatin1String("Memory")) || facts.names.at(i).contains(QLatin1String("Pagefile"))
                || facts.names.at(i) == QLatin1String("Free Drive Space")) {
                bool ok = false;
                facts.values.at(i).toULongLong(&ok);
                QVERIFY2(ok, qPrintable(facts.names.at(i) + u'=' + facts.values.at(i)));
            }
        }
        // Physical memory must exceed 2^32/64 bytes, which is 64 MiB, and virtual memory must
        // exceed 4 GiB.
        QVERIFY(fact(QStringLiteral("Total Physical Memory")).toULongLong() > (quint64(1) << 32) / 64);
        QVERIFY(fact(QStringLiteral("Total Virtual Memory")).toULongLong() > (quint64(1) << 32));
    }

    void aDriveThatCannotBeReadGivesTheFailureTexts()
    {
        const QString gone = QStringLiteral("/no/such/folder");
        // An unreadable folder gives fixed failure texts, "0" and a message, instead of throwing.
        QCOMPARE(GetFreeDriveSpace(gone), QStringLiteral("0"));
        QCOMPARE(GetVolumeInfo(gone), QStringLiteral("Unable to retrieve volume information"));
    }

    // Names and values.

    void factsAndVariablesMerge()
    {
        FactsTable facts;
        facts.names << QStringLiteral("Operating System") << QStringLiteral("Processor Type");
        facts.values << QStringLiteral("Linux ") << QStringLiteral("x86_64");
        // Variables come in name, value pairs. The 3 becomes "3", and an empty QString value is
        // kept as an empty value.
        const NameValueArrays arrays = MergeNameValueArrays(
            facts, {QStringLiteral("count"), 3, QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("empty"), QString()});
        // The result is the leading empty slot, then the facts, then the variables, each kept in
        // order.
        QCOMPARE(arrays.Names, (QStringList{QString(), QStringLiteral("Operating System"), QStringLiteral("Processor Type"),
                                            QStringLiteral("count"), QStringLiteral("name"), QStringLiteral("empty")}));
        QCOMPARE(arrays.Values, (QStringList{QString(), QStringLiteral("Linux "), QStringLiteral("x86_64"), QStringLiteral("3"),
                                             QStringLiteral("text"), QString()}));

        // With neither facts nor variables, only the leading slot remains.
        const NameValueArrays none = MergeNameValueArrays(FactsTable{}, {});
        QCOMPARE(none.Names, QStringList{QString()});
        QCOMPARE(none.Values, QStringList{QString()});
    }

    void variablesThatCannotBeLoggedAreRefused_data()
    {
        QTest::addColumn<QVariantList>("variables");
        QTest::addColumn<QString>("message");
        // An odd count is refused with the count in the message. A bad element is refused with its
        // index: an array value, a map used as a name, or a null QVariant, which unlike the empty
        // QString accepted above is no value at all.
        QTest::newRow("odd") << QVariantList{QStringLiteral("a"), 1, QStringLiteral("b")} << "3 elements";
        QTest::newRow("array value") << QVariantList{QStringLiteral("a"), QStringList{QStringLiteral("x")}} << "element 1";
        QTest::newRow("map name") << QVariantList{QVariantMap{}, 1} << "element 0";
        QTest::newRow("null value") << QVariantList{QStringLiteral("a"), QVariant()} << "element 1";
    }

    void variablesThatCannotBeLoggedAreRefused()
    {
        QFETCH(QVariantList, variables);
        QFETCH(QString, message);
        try {
            MergeNameValueArrays(FactsTable{}, variables);
            // Reached only if the merge did not throw.
            QFAIL("took variables it cannot log");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("InvalidArgument"));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // A request's variables are measured in its frame, undecoded, as they are
    // once off the bus: each at least the text it becomes, packed for the log store.
    void aRequestsVariablesAreMeasuredWithoutDecodingThem()
    {
        // Eight variables. Their least units are 4 ("name"), 0, 4 ("True"), 4 ("-120"), 3 ("255"),
        // 20, 1 (a fraction) and 0 (the list, which has no plain text).
        const QVariantList variables = {QStringLiteral("name"), QString(), true, -120, QVariant::fromValue(uchar(255)),
                                        quint64(18446744073709551615ull), 0.25, QStringList{QStringLiteral("x")}};
        const QString t = QStringLiteral("text");
        QByteArray frame;
        direct::encodeRequest(frame, {&t, &t, &t, &t, &t, &t, &t, &t, &t, &t}, variables);
        // The body starts after the frame's leading quint32.
        const QByteArrayView body = QByteArrayView(frame).sliced(sizeof(quint32));

        VariableBytes scanned;
        // scanVariables reports each variable either as a count of text units or as a decoded
        // value. Both paths must total what adding every decoded QVariant gives.
        QVERIFY(direct::scanVariables(
            body, [&](qsizetype units) { scanned.addText(units); }, [&](const QVariant& value) { scanned.add(value); }));
        VariableBytes added;
        for (const QVariant& value : variables)
            added.add(value);
        QCOMPARE(scanned.bytes(), added.bytes());
        // Each variable costs packedTextSize(0) plus 2 bytes per unit. The units from the list
        // above sum to 36, which adds 72 bytes.
        QCOMPARE(scanned.bytes(), 8 * eventpack::packedTextSize(0) + 2 * (4 + 0 + 4 + 4 + 3 + 20 + 1 + 0));

        // A body one byte short, or cut to 20 bytes, makes the scan return false instead of
        // reading past the end.
        QVERIFY(!direct::scanVariables(body.chopped(1), [](qsizetype) {}, [](const QVariant&) {}));
        QVERIFY(!direct::scanVariables(body.first(20), [](qsizetype) {}, [](const QVariant&) {}));
    }

    // Variables that alone take more than an event may are refused by the
    // name an event too large gets; up to that they are taken.
    void variablesPastWhatAnEventMayTakeAreRefused_data()
    {
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("unitsMore");
        QTest::addColumn<QString>("error");
        // The first row is tied to the limit: 8192 texts of 1022 units each fill kMaxEventBytes
        // exactly.
        static_assert(8192 * eventpack::packedTextSize(1022) == EventQueue::kMaxEventBytes);
        QTest::newRow("all an event may take") << 8192 << 1022 << 0 << "";
        // One more unit on the last text puts the total 2 bytes over the limit.
        QTest::newRow("a unit more") << 8192 << 1022 << 1 << "EventTooLarge";
        // Many small texts exceed the limit too, through the cost each text carries even at one
        // unit.
        QTest::newRow("3 million one-digit numbers") << 3'000'000 << 1 << 0 << "EventTooLarge";
    }

    void variablesPastWhatAnEventMayTakeAreRefused()
    {
        QFETCH(int, texts);
        QFETCH(int, units);
        QFETCH(int, unitsMore);
        QFETCH(QString, error);
        VariableBytes variables;
        for (int i = 0; i < texts; ++i)
            variables.addText(i + 1 < texts ? units : units + unitsMore);
        QCOMPARE(variables.bytes(), texts * eventpack::packedTextSize(units) + 2 * unitsMore);
        // fit and requireFit agree: requireFit throws EventTooLarge exactly when fit is false.
        QCOMPARE(variables.fit(), error.isEmpty());
        QCOMPARE(errorKind([&] { variables.requireFit(); }), error);
    }

    // Pause flags.

    // Records taken from the front while more are appended between finding
    // their pieces and copying them (as the queue does outside its lock), in
    // chunks they often do not fit, one larger than a chunk: every list holds
    // the records in order, as the compact form reads them back, and once all
    // is taken the chunks a backlog took are given back.
    void packedRecordsLeaveInOrderWhateverIsAppendedMeanwhile()
    {
        auto record = [](int n) {
            EventRecord r;
            r.EventName = QStringLiteral("event %1").arg(n);
            r.Names = {QStringLiteral("n")};
            // Values run from 0 to 240 characters, except record 7 with 3000, which is larger than
            // a 1024-byte chunk.
            r.Values = {QString(n == 7 ? 3000 : n % 7 * 40, QLatin1Char('x'))}; // sizes differ; one outgrows a chunk
            return r;
        };
        auto names = [](const QByteArray& list) {
            QStringList found;
            for (const EventRecord& r : eventpack::unpack(list))
                found.append(r.EventName);
            return found;
        };
        constexpr qsizetype kChunk = 1024;
        PackedEvents queue(kChunk);
        QStringList expected;
        QStringList taken;
        int next = 0;
        auto add = [&](int n) {
            for (int i = 0; i < n; ++i) {
                queue.append(record(next));
                expected.append(QStringLiteral("event %1").arg(next++));
            }
        };
        add(200); // a backlog
        // Capacity divided by the chunk size counts the chunks the backlog holds. The check that
        // this exceeds 20 makes the later capacity check show that chunks were given back.
        const qsizetype backlogChunks = queue.capacity() / kChunk;
        QVERIFY(backlogChunks > 20);
        for (int round = 0; round < 60; ++round) {
            qsizetype bytes = 0;
            // bytes must always equal the sum of the record sizes forEach visits.
            queue.forEach([&](QByteArrayView r) { bytes += r.size(); });
            QCOMPARE(queue.bytes(), bytes);
            // Each round takes 1 to 9 records, never more than are queued.
            const qsizetype count = std::min<qsizetype>(queue.count(), round % 9 + 1);
            // The pieces are found before the append below and are still read after it, so
            // appending must not disturb records already found.
            const std::vector<QByteArrayView> pieces = queue.pieces(count);
            add(round % 5); // meanwhile
            taken += names(PackedEvents::list(count, pieces));
            // Records are dropped only after they were copied into a list.
            queue.drop(count);
        }
        // takeList takes whatever the rounds left.
        taken += names(queue.takeList(queue.count()));
        QCOMPARE(taken, expected);
        QVERIFY(queue.isEmpty());
        QCOMPARE(queue.bytes(), 0);
        // Once empty, the queue keeps at most two chunks of capacity.
        QVERIFY2(queue.capacity() <= 2 * kChunk, qPrintable(QString::number(queue.capacity())));
        add(3); // and it takes records again
        // After being emptied, the queue still takes records and hands them back in order.
        QCOMPARE(names(queue.takeList(3)), expected.mid(expected.size() - 3));
    }

    // Once everything was taken, a large spool segment is replaced rather
    // than cut back while logging calls wait: a process killed before the old
    // file is removed leaves nothing to hand over again.
    void aSpoolWhoseEventsWereTakenLeavesNothingToSendAgain()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("spool"));
        const QString leftBehind = dir.filePath(QStringLiteral("left"));
        {
            EventSpool spool(folder);
            EventRecord record;
            record.Names = {QStringLiteral("v")};
            record.Values = {QString(1000, u'x')};
            PackedEvents records;
            for (int i = 0; i < 200; ++i)
                records.append(record);
            // The records exceed kCutBackBytes, so delivery goes the replacing way and not the
            // cutting way.
            QVERIFY(records.bytes() > EventSpool::kCutBackBytes);
            spool.append(records);
            spool.keyed(QStringLiteral("key"), 1, 200);
            // Delivering all 200 leaves one file no longer needed. The count of segments stays 1,
            // since a new segment takes the place of the old one.
            const std::vector<QString> unneeded = spool.delivered(200);
            QCOMPARE(unneeded.size(), std::size_t(1));
            QCOMPARE(spool.segmentCount(), 1);
            QVERIFY(QDir().mkpath(leftBehind)); // what a kill now would leave
            // Copies the spool folder as it stands before the unneeded file is removed, as a
            // killed process would leave it.
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
                QVERIFY(QFile::copy(file.filePath(), leftBehind + QLatin1Char('/') + file.fileName()));
        }
        qsizetype waiting = 0;
        // Taking over what was left must find no events waiting to be sent again.
        for (const auto& left : LeftSpool::takeOver(leftBehind, 1024 * 1024))
            waiting += left->waiting();
        QCOMPARE(waiting, 0);
    }

    void aProjectPausesAndResumes()
    {
        PauseFlags::TLPause(true, QStringLiteral("Payroll"));
        QVERIFY(PauseFlags::isPaused(QStringLiteral("Payroll")));
        QVERIFY(!PauseFlags::isPaused(QStringLiteral("Ledger")));
        PauseFlags::TLPause(false, QStringLiteral("Payroll"));
        QVERIFY(!PauseFlags::isPaused(QStringLiteral("Payroll")));
        // Resuming removes the project's key instead of storing False.
        QVERIFY(settings::all(kApp, kSection).isEmpty()); // a resumed project keeps no key
    }

    // Written by another program: the next call sees it.
    void flagsWrittenElsewhereAreSeen()
    {
        QVERIFY(!PauseFlags::isPaused(QStringLiteral("Payroll")));
        QDir(config_->path()).mkpath(QStringLiteral("Tracelet2000"));
        QFile file(config_->filePath(QStringLiteral("Tracelet2000/HKEY_CURRENT_USER.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The key is written in lower case, yet the check for "Payroll" still finds it.
        file.write("[Software\\VB and VBA Program Settings\\TL2KDataMarshall\\Pause]\npayroll=True\n");
        file.close();
        QVERIFY(PauseFlags::isPaused(QStringLiteral("Payroll")));
    }

    void allPausesEveryProjectAndItsResumeClearsEveryFlag()
    {
        PauseFlags::TLPause(true, QStringLiteral("Payroll"));
        // "All" pauses every project, including ones never paused by name.
        PauseFlags::TLPause(true, QStringLiteral("All"));
        QVERIFY(PauseFlags::isPaused(QStringLiteral("Ledger")));
        // Resuming one project does not lift "All".
        PauseFlags::TLPause(false, QStringLiteral("Ledger")); // "All" still holds it
        QVERIFY(PauseFlags::isPaused(QStringLiteral("Ledger")));
        // Resuming "All" removes every flag, including the one for Payroll.
        PauseFlags::TLPause(false, QStringLiteral("All"));
        QVERIFY(settings::all(kApp, kSection).isEmpty());
        QVERIFY(!PauseFlags::isPaused(QStringLiteral("Payroll")));
        QVERIFY(!PauseFlags::isPaused(QStringLiteral("All")));
    }

    void projectNamesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sameProject");
        QTest::addColumn<QString>("otherProject");
        // Names with slashes, backslashes, ini syntax, blanks at the ends or a percent sign are
        // stored verbatim as one key. The same name in another case is the same project; a prefix
        // of it is a different one.
        QTest::newRow("slashes") << "Tools/Import\\Old" << "tools/import\\old" << "Tools/Import";
        QTest::newRow("backslash only") << "a\\b" << "A\\B" << "a";
        QTest::newRow("ini syntax") << "[p]=x;#y" << "[P]=X;#Y" << "[p]";
        QTest::newRow("blanks at the ends") << " Payroll " << " payroll " << "Payroll";
        QTest::newRow("percent") << "100%Done" << "100%done" << "100";
        QTest::newRow("General") << "General" << "GENERAL" << "Gen";
    }

    void projectNamesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, sameProject);
        QFETCH(QString, otherProject);
        PauseFlags::TLPause(true, name);
        QVERIFY(PauseFlags::isPaused(name));
        QVERIFY(PauseFlags::isPaused(sameProject)); // keys match without regard to case
        QVERIFY(!PauseFlags::isPaused(otherProject));
        const auto flags = settings::all(kApp, kSection);
        // Exactly one key is stored, and its value is the text "True".
        QCOMPARE(flags.size(), 1);
        QCOMPARE(flags.first().first, name);
        QCOMPARE(flags.first().second, QStringLiteral("True"));
    }

    void projectNamesOfAnyUsableLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // An empty name and a name over 1024 characters are refused with InvalidArgument and store
        // nothing; 1024 characters is accepted.
        QTest::newRow("empty") << QString() << "InvalidArgument";
        QTest::newRow("1,024 characters") << QString(1024, u'p') << "";
        QTest::newRow("1,025 characters") << QString(1025, u'p') << "InvalidArgument";
    }

    void projectNamesOfAnyUsableLength()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        QCOMPARE(errorKind([&] { PauseFlags::TLPause(true, name); }), error);
        QCOMPARE(settings::all(kApp, kSection).size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(PauseFlags::isPaused(name), error.isEmpty());
    }

    void aFlagThatIsNoBooleanFailsTheCallsThatReadIt()
    {
        // A stored "maybe" makes every check of that project throw TypeMismatch, while other
        // projects are still answered.
        settings::save(kApp, kSection, QStringLiteral("Payroll"), QStringLiteral("maybe"));
        QCOMPARE(errorKind([] { PauseFlags::isPaused(QStringLiteral("Payroll")); }), QStringLiteral("TypeMismatch"));
        QVERIFY(!PauseFlags::isPaused(QStringLiteral("Ledger")));
        // "1" reads as paused, following the same rules as toBoolean.
        settings::save(kApp, kSection, QStringLiteral("Payroll"), QStringLiteral("1"));
        QVERIFY(PauseFlags::isPaused(QStringLiteral("Payroll")));
        // A bad "All" flag fails the check of every project, since "All" is read for each of them.
        settings::save(kApp, kSection, QStringLiteral("All"), QStringLiteral("perhaps"));
        QCOMPARE(errorKind([] { PauseFlags::isPaused(QStringLiteral("Ledger")); }), QStringLiteral("TypeMismatch"));
    }

    // A thread whose looks for the other end of a direct channel keep
    // finding nothing in time (the other end is slow, or a busy machine gave
    // the processor to other threads meanwhile) sleeps at once instead of
    // taking a processor to look, and looks once more after a while.
    void aReaderLooksOnlyWhileLookingPays()
    {
        std::vector<int> looks; // per wait
        // lookAwhile keeps its record per thread, so a new thread starts with no misses.
        std::thread([&] { // a thread of its own: a record of its own
            int n = 0;
            auto wait = [&](bool found) {
                n = 0;
                // n counts how many times lookAwhile calls the probe during this wait; found fixes
                // what each call answers.
                direct::lookAwhile([&] { return ++n, found; });
                looks.push_back(n);
            };
            // Nine waits that find nothing in a row. By the ninth, lookAwhile no longer probes at
            // all.
            for (int i = 0; i < 9; ++i)
                wait(false);
            // Sleeping twice kLookAgainAfter earns one more look, and the tenth wait finds on its
            // first probe.
            std::this_thread::sleep_for(2 * direct::kLookAgainAfter);
            wait(true);
        }).join();
        QCOMPARE(looks.size(), std::size_t(10));
        QVERIFY(looks.front() > 0);
        QCOMPARE(looks.at(8), 0);
        QCOMPARE(looks.at(9), 1);
    }

private:
    // Optional so that init can replace the folder before each test, which deletes the previous
    // one.
    std::optional<QTemporaryDir> config_;
};

// Runs every private slot as a test, with no GUI application.
QTEST_GUILESS_MAIN(TestMarshalParts)
#include "tst_marshalparts.moc"
