#pragma once

#include "platform/base/RuntimeGuard.h"

#include <QString>

namespace tracelet::addin::modVBGuard {

// Shows the error report of `error`, raised in `procedure` of `module`, in a
// modal VBGuard dialog through the dialog service and returns the answer: 3
// abort, 4 retry, 5 ignore, anything else leave. A report asked for while
// another is showing (from a timer, say) waits until that one is answered;
// the event loop runs meanwhile. Reports nothing of its own failures.
qint32 ReportError(const QString& module, const QString& procedure, const guard::ErrorInfo& error);

// How many reports wait for the one showing.
int waiting();

} // namespace tracelet::addin::modVBGuard
