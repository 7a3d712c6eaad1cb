#pragma once

#include "TLAddin/instrument/Notices.h"
#include "platform/ide/CodePage.h"

#include <QString>

#include <optional>

namespace tracelet::guard {
class Procedure;
}

namespace tracelet::ide {
class CodeModule;
class VBComponent;
} // namespace tracelet::ide

// An event's logging line in a code module: located, deleted and inserted.
// The functions that take a guard::Procedure run their statements as the
// numbered statements of the calling procedure, so its error report keeps
// its own name and numbers.
namespace tracelet::addin::eventlines {

// A logging line a removal deleted; `component` is valid only for the
// insertion that follows the removal straight away.
struct RemovedLine {
    ide::VBComponent* component = nullptr;
    qint32 line = 0;
    QString text;
};

// The component of an open project (lookup failures pass to the caller).
ide::VBComponent& componentOf(const QString& project, const QString& component);
// The code page a logging line of the component is written and read in:
// its module's; the environment's while no open project has the component
// (the lookup that follows fails on its own).
ide::CodePage codePageOf(const QString& project, const QString& component);

// Whether the line of `module` is the strictly readable logging call of that
// application's event.
bool isEventLine(const ide::CodeModule& module, const QString& line, const QString& application,
                 const QString& eventName);

// GetTrueEventLine: the line of the event's logging line (by its application
// and event name) in the component, or -1. The procedure must exist; an
// empty name stands for a line outside every procedure.
qint32 locate(const QString& ProjectName, const QString& ComponentName, const QString& MethodName,
              const QString& EventName, const QString& Application);
// What the user is told when locate() found no line.
Notice notLocated(const QString& EventName);
// What the user is told when a logging line has no place to go.
Notice invalidInsertPoint();

// Deletes the line; what stood there.
RemovedLine remove(ide::VBComponent& component, qint32 line);

// Statements 5 to 8 of RemoveEventFromCode: deletes the logging line of the
// event (`application`, `eventName`) at `line` (from 1) of `module`, which
// lies in the record's procedure; anything else there stays, and `notices`
// tells so.
std::optional<RemovedLine> removeEventLine(guard::Procedure& p, ide::CodeModule& module, qint32 line,
                                           const QString& methodName, const QString& application,
                                           const QString& eventName, QList<Notice>& notices);

// Statements 2 to 7, 10 and 11 of AddEventToTree: inserts `text` at `line`
// of the record's procedure, indented like the line above; `component` is
// the record's component when null. A line outside the procedure's body is
// refused (invalidInsertPoint), unless it is the place of the line it
// replaces. When the new line takes the place of `replacing`, a line built
// by the caller (`built`) keeps that line's trailing comment, and the old
// line goes back when none goes in. True when the line went in.
bool insertEventLine(guard::Procedure& p, qint32 line, QString text, bool built, const QString& projectName,
                     const QString& componentName, const QString& methodName, ide::VBComponent* component,
                     const RemovedLine* replacing, QList<Notice>& notices);

} // namespace tracelet::addin::eventlines
