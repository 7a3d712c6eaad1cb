#pragma once

#include "platform/base/Error.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Run-time errors of the add-in and the viewer, and the guard through which
// every one of their procedures runs its statements.
//
// A procedure is written as numbered statements run through a Procedure:
//
//     guard::run(procedure, [&](guard::Procedure& p) {
//         p(1, [&] { first(); });
//         if (p.test(2, [&] { return ready(); }))
//             p(3, [&] { second(); });
//     });
//
// A failing statement is handed to the procedure's reporter (the error report)
// with the statement's number as the error's line, and the answer applies to
// that statement alone: Abort raises the same error to the caller, Retry runs
// the statement again, Ignore goes on with the next statement; any other
// answer leaves the procedure, the error dropped. All on one thread.
namespace tracelet::guard {

// What a run-time error carries. `line` is the number of the failing
// statement in the procedure that handles it (0 for none).
struct ErrorInfo {
    qint32 number = 0;
    QString description;
    QString source;
    qint32 line = 0;
};

// A run-time error raised by a procedure, or raised again to the caller after
// an abort. Its kind is "RuntimeError".
class RuntimeFailure : public Error {
public:
    explicit RuntimeFailure(ErrorInfo info);
    // The standard description of `number` when `description` is empty.
    explicit RuntimeFailure(qint32 number, const QString& description = QString(), const QString& source = QString());

    const ErrorInfo& info() const { return info_; }
    qint32 number() const { return info_.number; }
    const QString& description() const { return info_.description; }

private:
    ErrorInfo info_;
};

// Run-time error numbers the guard itself gives.
enum ErrorNumber : qint32 {
    InvalidCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    TypeMismatch = 13,
    InternalError = 51,
    NoObject = 91,
    AutomationError = 440,
    DuplicateKey = 457,
};

// The standard text of a run-time error number.
QString standardDescription(qint32 number);

// Turns a caught exception into its run-time error, or declines with nullopt.
// A deliverable registers one for the exception types of its own layers.
using Translator = std::optional<ErrorInfo> (*)(const std::exception_ptr& error);
void addTranslator(Translator translator);

// The run-time error of a caught exception: a RuntimeFailure as it is, then
// what a registered translator makes of it; any other tracelet::Error is an
// automation error with its message, std::bad_alloc is out of memory, and the
// rest is an internal error.
ErrorInfo describe(const std::exception_ptr& error);

// The error report's answers.
enum Answer : qint32 { Abort = 3, Retry = 4, Ignore = 5 };

// Shows the report of a failure of `procedure` in `module` and returns the answer.
using Reporter = std::function<qint32(const QString& module, const QString& procedure, const ErrorInfo& error)>;

class Procedure {
public:
    Procedure(Reporter reporter, QString module, QString name);

    const QString& module() const { return module_; }
    const QString& name() const { return name_; }

    // Runs statement `line`, acting on the report's answer when it fails.
    void operator()(qint32 line, const std::function<void()>& statement);
    // Runs a statement that tests a condition: its value, or true after
    // Ignore (the branch taken when the condition holds goes on).
    bool test(qint32 line, const std::function<bool()>& condition);
    // Runs a statement with errors ignored (no report); false when it failed.
    bool ignoring(qint32 line, const std::function<void()>& statement);
    // From here on a failing statement is not reported: the procedure leaves
    // its body and runs `handler` instead.
    void onErrorGoTo(std::function<void()> handler);

    // The error in hand while a failure is reported; empty otherwise.
    const ErrorInfo& error() const { return error_; }

private:
    friend void run(Procedure& procedure, const std::function<void(Procedure&)>& body);
    // Runs the statement until it succeeds or an answer says otherwise;
    // true when it succeeded, false after Ignore.
    bool attempt(qint32 line, const std::function<void()>& statement);

    Reporter reporter_;
    QString module_;
    QString name_;
    std::function<void()> goTo_;
    ErrorInfo error_;
};

// Runs `body` as the procedure; an answer that leaves the procedure, or a
// failure after onErrorGoTo, ends it here. An aborted statement's error
// passes on to the caller as a RuntimeFailure.
void run(Procedure& procedure, const std::function<void(Procedure&)>& body);

// Shorthand: a Procedure of `reporter`, `module` and `name` running `body`.
void run(const Reporter& reporter, const QString& module, const QString& name,
         const std::function<void(Procedure&)>& body);

} // namespace tracelet::guard
