/*
 * Tests guard::run, which runs a procedure body as numbered statements through a Procedure. When a
 * statement throws, run gives the module, procedure and error to a reporter, and the reporter's
 * answer decides the next step: Retry runs the statement again, Ignore goes on with the next
 * statement, Abort raises the error again to the caller, and any other value leaves the procedure.
 * Script answers from a queue and records each report, while Flaky throws a set number of times.
 * Other tests cover test, ignoring, onErrorGoTo, the error readable during a report, and
 * describe's mapping of other exceptions to error numbers.
 */
#include "platform/base/RuntimeGuard.h"

#include <QTest>

#include <deque>

using namespace tracelet;
using namespace Qt::StringLiterals;
using guard::Procedure;

namespace {

// A report as the guard handed it over.
struct Report {
    QString module;
    QString procedure;
    guard::ErrorInfo error;
};

// An error report that gives scripted answers and remembers what it was shown.
class Script {
public:
    explicit Script(std::deque<qint32> answers) : answers_(std::move(answers)) {}

    guard::Reporter reporter()
    {
        // Every report is recorded before answering, so reports are counted even after the queue
        // runs out; an empty queue answers 0, which leaves the procedure.
        return [this](const QString& module, const QString& procedure, const guard::ErrorInfo& error) {
            reports.push_back({module, procedure, error});
            if (answers_.empty())
                return qint32(0);
            const qint32 answer = answers_.front();
            answers_.pop_front();
            return answer;
        };
    }

    // Reports in the order they were raised, so with nested guards the innermost comes first.
    std::vector<Report> reports;

private:
    std::deque<qint32> answers_;
};

// A statement that fails the first `failures` times it runs.
struct Flaky {
    int failures;
    int runs = 0;
    void operator()()
    {
        // Post-increment makes the first `failures` runs throw: with failures 2, runs 0 and 1
        // throw and the third run succeeds.
        if (runs++ < failures)
            throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
    }
};

} // namespace

class TestRuntimeGuard : public QObject {
    Q_OBJECT

private slots:
    void eachAnswerActsOnTheFailingStatementAlone_data()
    {
        QTest::addColumn<QList<qint32>>("answers");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<int>("reports");
        // The trace lists statement numbers in the order they ran; the last column is the expected
        // number of reports.
        QTest::newRow("retry runs it again") << QList<qint32>{guard::Retry} << "1 2 2 3" << 1;
        QTest::newRow("retry until it succeeds") << QList<qint32>{guard::Retry, guard::Retry} << "1 2 2 2 3" << 2;
        QTest::newRow("ignore goes on with the next") << QList<qint32>{guard::Ignore} << "1 2 3" << 1;
        QTest::newRow("any other answer leaves") << QList<qint32>{0} << "1 2" << 1;
        QTest::newRow("an unknown answer leaves") << QList<qint32>{7} << "1 2" << 1;
    }

    void eachAnswerActsOnTheFailingStatementAlone()
    {
        QFETCH(QList<qint32>, answers);
        QFETCH(QString, trace);
        QFETCH(int, reports);
        Script script({answers.begin(), answers.end()});
        QStringList ran;
        // With Retry answers, statement 2 fails once per answer so the last retry succeeds: two
        // Retries give failures 2 and the trace "1 2 2 2 3"; otherwise it fails once.
        Flaky flaky{answers.first() == guard::Retry ? int(answers.size()) : 1};
        guard::run(script.reporter(), u"modTest"_s, u"Work"_s, [&](Procedure& p) {
            p(1, [&] { ran << u"1"_s; });
            p(2, [&] {
                ran << u"2"_s;
                flaky();
            });
            p(3, [&] { ran << u"3"_s; });
        });
        QCOMPARE(ran.join(u' '), trace);
        QCOMPARE(int(script.reports.size()), reports);
        QCOMPARE(script.reports.front().module, u"modTest"_s);
        QCOMPARE(script.reports.front().procedure, u"Work"_s);
        // Every row's first report comes from statement 2 with error 9, "Subscript out of range".
        QCOMPARE(script.reports.front().error.number, 9);
        QCOMPARE(script.reports.front().error.description, u"Subscript out of range"_s);
        QCOMPARE(script.reports.front().error.line, 2);
    }

    void abortRaisesTheSameErrorToTheCaller()
    {
        Script script({guard::Abort});
        QStringList ran;
        try {
            guard::run(script.reporter(), u"modTest"_s, u"Work"_s, [&](Procedure& p) {
                // Abort raises the same failure again with its number, description and source
                // intact, and statement 2 never runs.
                p(1, [&] { throw guard::RuntimeFailure(1004, u"Not today"_s, u"Tracelet"_s); });
                p(2, [&] { ran << u"2"_s; });
            });
            QFAIL("the error was not raised again");
        } catch (const guard::RuntimeFailure& failure) {
            QCOMPARE(failure.number(), 1004);
            QCOMPARE(failure.description(), u"Not today"_s);
            QCOMPARE(failure.info().source, u"Tracelet"_s);
        }
        QVERIFY(ran.isEmpty());
    }

    // Each guard reports the failure at its own statement line (20, then 3, then 7) and Abort
    // passes it up, giving three reports of the same error 13.
    void abortThreeLevelsDeepReportsOncePerLevel()
    {
        Script script({guard::Abort, guard::Abort, guard::Abort});
        auto inner = [&] {
            guard::run(script.reporter(), u"clsInner"_s, u"Deep"_s, [&](Procedure& p) {
                p(10, [] {});
                p(20, [] { throw guard::RuntimeFailure(guard::TypeMismatch); });
            });
        };
        auto middle = [&] {
            guard::run(script.reporter(), u"modMiddle"_s, u"Middle"_s, [&](Procedure& p) { p(3, inner); });
        };
        bool raised = false;
        try {
            guard::run(script.reporter(), u"frmOuter"_s, u"cmdGo_Click"_s, [&](Procedure& p) { p(7, middle); });
        } catch (const guard::RuntimeFailure& failure) {
            raised = failure.number() == guard::TypeMismatch;
        }
        QVERIFY(raised);
        QCOMPARE(int(script.reports.size()), 3);
        const QStringList names{u"clsInner.Deep"_s, u"modMiddle.Middle"_s, u"frmOuter.cmdGo_Click"_s};
        const QList<qint32> lines{20, 3, 7};
        for (int level = 0; level < 3; ++level) {
            const Report& report = script.reports[std::size_t(level)];
            QCOMPARE(report.module + u'.' + report.procedure, names[level]);
            QCOMPARE(report.error.number, 13);
            QCOMPARE(report.error.description, u"Type mismatch"_s);
            QCOMPARE(report.error.line, lines[level]);
        }
    }

    void anotherAnswerStopsTheChain()
    {
        Script script({guard::Abort, guard::Ignore});
        QStringList ran;
        // The inner guard's Abort raises the failure into the outer statement 1; the outer Ignore
        // then goes on with statement 2, giving two reports.
        guard::run(script.reporter(), u"modOuter"_s, u"Outer"_s, [&](Procedure& p) {
            p(1, [&] {
                guard::run(script.reporter(), u"modInner"_s, u"Inner"_s,
                           [](Procedure& q) { q(1, [] { throw guard::RuntimeFailure(guard::Overflow); }); });
            });
            p(2, [&] { ran << u"outer goes on"_s; });
        });
        QCOMPARE(ran, QStringList{u"outer goes on"_s});
        QCOMPARE(int(script.reports.size()), 2);
    }

    void leavingReturnsWhatTheResultHolds()
    {
        // Answer 0 leaves after statement 2, so result keeps the 5 set by statement 1 and
        // statement 3 never runs.
        Script script({0});
        auto function = [&] {
            int result = 0;
            guard::run(script.reporter(), u"modTest"_s, u"Count"_s, [&](Procedure& p) {
                p(1, [&] { result = 5; });
                p(2, [] { throw guard::RuntimeFailure(guard::InvalidCall); });
                p(3, [&] { result = 9; });
            });
            return result;
        };
        QCOMPARE(function(), 5);
    }

    void ignoringAFailedTestTakesTheBranch()
    {
        Script script({guard::Ignore});
        QStringList ran;
        guard::run(script.reporter(), u"modTest"_s, u"Branch"_s, [&](Procedure& p) {
            // A condition that throws and is answered with Ignore counts as true, so the then
            // branch runs.
            if (p.test(1, []() -> bool { throw guard::RuntimeFailure(guard::NoObject); }))
                p(2, [&] { ran << u"then"_s; });
            else
                p(3, [&] { ran << u"else"_s; });
        });
        QCOMPARE(ran, QStringList{u"then"_s});
    }

    void aStatementRunWithErrorsIgnoredIsNotReported()
    {
        Script script({});
        bool done = true;
        guard::run(script.reporter(), u"modTest"_s, u"Quiet"_s, [&](Procedure& p) {
            // ignoring returns false when its statement threw, and makes no report.
            done = p.ignoring(1, [] { throw guard::RuntimeFailure(guard::InvalidCall); });
        });
        QVERIFY(!done);
        QVERIFY(script.reports.empty());
    }

    void onErrorGoToSkipsToItsHandlerWithoutAReport()
    {
        Script script({});
        QStringList ran;
        guard::run(script.reporter(), u"modTest"_s, u"Jump"_s, [&](Procedure& p) {
            // The handler is registered before the failing statement; the failure runs it without
            // a report, and statement 2 is skipped.
            p.onErrorGoTo([&] { ran << u"handler"_s; });
            p(1, [] { throw guard::RuntimeFailure(guard::InvalidCall); });
            p(2, [&] { ran << u"2"_s; });
        });
        QCOMPARE(ran, QStringList{u"handler"_s});
        QVERIFY(script.reports.empty());
    }

    void theErrorInHandIsKnownOnlyWhileItIsReported()
    {
        guard::ErrorInfo during;
        Procedure* self = nullptr;
        // Constructed directly from a reporter, module and procedure name; self is set afterwards
        // because the reporter needs the Procedure it belongs to.
        Procedure procedure(
            [&](const QString&, const QString&, const guard::ErrorInfo&) {
                during = self->error();
                return qint32(guard::Ignore);
            },
            u"modTest"_s, u"Err"_s);
        self = &procedure;
        guard::run(procedure, [](Procedure& p) { p(4, [] { throw guard::RuntimeFailure(guard::Overflow); }); });
        QCOMPARE(during.number, 6);
        QCOMPARE(during.line, 4);
        QCOMPARE(procedure.error().number, 0);
    }

    void otherExceptionsBecomeRunTimeErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QString>("description");
        // Rows: an Error gives 440 with its message, bad_alloc gives 7 "Out of memory", and any
        // other exception gives 51 with its what() text.
        QTest::newRow("a layer's error") << 0 << qint32(440) << u"database is locked"_s;
        QTest::newRow("memory") << 1 << qint32(7) << u"Out of memory"_s;
        QTest::newRow("anything else") << 2 << qint32(51) << u"vector::at"_s;
    }

    void otherExceptionsBecomeRunTimeErrors()
    {
        QFETCH(int, kind);
        QFETCH(qint32, number);
        QFETCH(QString, description);
        std::exception_ptr error;
        try {
            if (kind == 0)
                throw Error(u"Database"_s, u"database is locked"_s);
            if (kind == 1)
                throw std::bad_alloc();
            throw std::out_of_range("vector::at");
        } catch (...) {
            // The exception is kept in an exception_ptr so describe can examine it after the catch
            // block ends.
            error = std::current_exception();
        }
        const guard::ErrorInfo info = guard::describe(error);
        QCOMPARE(info.number, number);
        QCOMPARE(info.description, description);
    }
};

QTEST_GUILESS_MAIN(TestRuntimeGuard)
#include "tst_runtimeguard.moc"
