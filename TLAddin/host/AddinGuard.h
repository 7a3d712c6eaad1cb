#pragma once

#include "platform/base/RuntimeGuard.h"

#include <QString>

#include <functional>

// How every add-in procedure traps its run-time errors: its statements run
// through a guard::Procedure whose failures go to the error report
// (modVBGuard::ReportError) under the procedure's module and name, and the
// answer applies to the failing statement (see platform/base/RuntimeGuard.h).
namespace tracelet::addin {

using Body = std::function<void(guard::Procedure&)>;

// The error report every add-in procedure goes to (modVBGuard::ReportError,
// with the environment's run-time errors keeping their numbers), for a
// caller that puts its own reporter in front of it.
const guard::Reporter& errorReport();

// A procedure that add-in code or the environment calls: an aborted
// statement raises its error to the caller.
void procedure(const QString& module, const QString& name, const Body& body);

// A procedure the event loop calls (a signal, a timer, a form's event):
// nothing above it can take an error, so one that an abort raises again ends
// here (logged).
void handler(const QString& module, const QString& name, const Body& body);

} // namespace tracelet::addin
