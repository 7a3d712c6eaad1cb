/*
 * Runs a procedure's numbered statements and turns each failure into a run-time error for a
 * reporter, whose answer aborts, retries, skips the statement or leaves the procedure. Leaving the
 * procedure and jumping to an On Error handler travel as private exception types from attempt up
 * to run. run matches each one to its own procedure, so nested procedures pass on each other's.
 * describe maps any exception to an ErrorInfo.
 */
#include "platform/base/RuntimeGuard.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace tracelet::guard {

namespace {

// Ends a procedure from inside one of its statements; never a run-time error.
struct Leave {
    // The procedure that threw it; run rethrows it when it belongs to an outer procedure.
    const Procedure* from;
};

// Sends a failure to the procedure's On Error GoTo handler.
struct GoTo {
    const Procedure* from;
};

std::vector<Translator>& translators()
{
    static std::vector<Translator> list;
    return list;
}

ErrorInfo fallback(const std::exception_ptr& error)
{
    try {
        // Rethrowing lets the catch clauses sort the exception by type; the source is filled only
        // for tracelet::Error, from its kind.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {AutomationError, e.message(), e.kind(), 0};
    } catch (const std::bad_alloc&) {
        return {OutOfMemory, standardDescription(OutOfMemory), {}, 0};
    } catch (const std::exception& e) {
        return {InternalError, QString::fromLocal8Bit(e.what()), {}, 0};
    } catch (...) {
        return {InternalError, standardDescription(InternalError), {}, 0};
    }
}

// Runs a statement: its failure, or nullptr. Leaving or jumping out of a
// procedure is no failure and passes on.
std::exception_ptr runStatement(const std::function<void()>& statement)
{
    try {
        statement();
        return nullptr;
    } catch (const Leave&) {
        // Leave and GoTo must reach run unwrapped, because returned as failures they would be
        // reported as internal errors.
        throw;
    } catch (const GoTo&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

RuntimeFailure::RuntimeFailure(ErrorInfo info)
    : Error(QStringLiteral("RuntimeError"), info.description), info_(std::move(info))
{
}

RuntimeFailure::RuntimeFailure(qint32 number, const QString& description, const QString& source)
    : RuntimeFailure(ErrorInfo{number, description.isEmpty() ? standardDescription(number) : description, source, 0})
{
}

QString standardDescription(qint32 number)
{
    switch (number) {
    case InvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case Overflow: return QStringLiteral("Overflow");
    case OutOfMemory: return QStringLiteral("Out of memory");
    case SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case TypeMismatch: return QStringLiteral("Type mismatch");
    case InternalError: return QStringLiteral("Internal error");
    case NoObject: return QStringLiteral("Object variable or With block variable not set");
    case AutomationError: return QStringLiteral("Automation error");
    case DuplicateKey: return QStringLiteral("This key is already associated with an element of this collection");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

void addTranslator(Translator translator)
{
    auto& list = translators();
    // Registering a translator twice leaves one entry, so it is asked once per error.
    if (std::find(list.begin(), list.end(), translator) == list.end())
        list.push_back(translator);
}

ErrorInfo describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeFailure& failure) {
        return failure.info();
    } catch (...) {
    }
    // Translators are asked in the order they were registered, and the first that returns a value
    // wins.
    for (Translator translator : translators()) {
        if (std::optional<ErrorInfo> info = translator(error))
            return *info;
    }
    return fallback(error);
}

Procedure::Procedure(Reporter reporter, QString module, QString name)
    : reporter_(std::move(reporter)), module_(std::move(module)), name_(std::move(name))
{
}

bool Procedure::attempt(qint32 line, const std::function<void()>& statement)
{
    for (;;) {
        const std::exception_ptr failure = runStatement(statement);
        if (!failure)
            return true;
        // With a handler set, the failure is neither described nor reported, and error() stays
        // empty.
        if (goTo_)
            throw GoTo{this};
        error_ = describe(failure);
        error_.line = line;
        const qint32 answer = reporter_(module_, name_, error_);
        // error_ holds the error only while the reporter runs, so error() is empty again once the
        // answer is in.
        ErrorInfo reported = std::exchange(error_, ErrorInfo());
        switch (answer) {
        case Abort:
            throw RuntimeFailure(std::move(reported));
        case Retry:
            // Retry loops back to run the same statement again, and nothing limits how often.
            continue;
        case Ignore:
            return false;
        default:
            throw Leave{this};
        }
    }
}

void Procedure::operator()(qint32 line, const std::function<void()>& statement) { attempt(line, statement); }

bool Procedure::test(qint32 line, const std::function<bool()>& condition)
{
    bool holds = false;
    // After Ignore, attempt returns false and holds is still false, so test returns true and the
    // guarded branch still runs.
    if (!attempt(line, [&] { holds = condition(); }))
        return true;
    return holds;
}

bool Procedure::ignoring(qint32 line, const std::function<void()>& statement)
{
    Q_UNUSED(line)
    return !runStatement(statement);
}

void Procedure::onErrorGoTo(std::function<void()> handler) { goTo_ = std::move(handler); }

void run(Procedure& procedure, const std::function<void(Procedure&)>& body)
{
    try {
        body(procedure);
    } catch (const Leave& leave) {
        if (leave.from != &procedure)
            throw;
    } catch (const GoTo& goTo) {
        if (goTo.from != &procedure)
            throw;
        // The handler is taken out before it runs, so a failure inside it is reported normally
        // instead of jumping back into it.
        std::function<void()> handler = std::exchange(procedure.goTo_, {});
        handler();
    }
}

void run(const Reporter& reporter, const QString& module, const QString& name,
         const std::function<void(Procedure&)>& body)
{
    Procedure procedure(reporter, module, name);
    run(procedure, body);
}

} // namespace tracelet::guard
