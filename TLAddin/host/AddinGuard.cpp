/*
 * Routes every add-in procedure's errors to modVBGuard::ReportError, adding a translator that
 * keeps the environment's error numbers and texts. procedure raises an aborted statement's error
 * to its caller; handler is the last stop for errors that reach the event loop.
 */
#include "TLAddin/host/AddinGuard.h"

#include "TLAddin/host/modVBGuard.h"
#include "platform/ide/RuntimeError.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAddinGuard, "tracelet.addin.guard")

namespace tracelet::addin {

namespace {

// The environment's run-time errors keep their numbers and texts.
std::optional<guard::ErrorInfo> fromEnvironment(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ide::RuntimeError& e) {
        return guard::ErrorInfo{e.number(), e.description(), {}, 0};
    } catch (...) {
        // nullopt leaves the error to the guard's other translations.
        return std::nullopt;
    }
}

} // namespace

const guard::Reporter& errorReport()
{
    // Function-local static: the translator is registered only once, on the first call, before the
    // reporter is built.
    static const guard::Reporter report = [] {
        guard::addTranslator(&fromEnvironment);
        return guard::Reporter(&modVBGuard::ReportError);
    }();
    return report;
}

void procedure(const QString& module, const QString& name, const Body& body)
{
    guard::run(errorReport(), module, name, body);
}

void handler(const QString& module, const QString& name, const Body& body)
{
    try {
        procedure(module, name, body);
    } catch (const std::exception& e) {
        // Only std::exception is caught here.
        qCWarning(lcAddinGuard).noquote() << "an error left" << module + u'.' + name << "unhandled:" << e.what();
    }
}

} // namespace tracelet::addin
