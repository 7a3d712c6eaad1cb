#pragma once

#include <QString>

namespace tracelet::ide {
class CodeModule;
}

// Reading a module's lines: a procedure's extent, whole statements over
// continued lines, the places a logging line may go, and the lines that
// hold the logging call's target. Failures of the module's
// lookups (an unknown procedure: 35) pass to the caller.
namespace tracelet::addin::proctext {

// Moves `line` to the first line from `line` on that holds the logging
// call's target as a whole word (letter case ignored); false, `line` as it
// was, when no line does. The rescan searches this way.
bool nextMarker(const ide::CodeModule& module, int& line);
// The same for the target exactly as written (letter case included),
// anywhere in a line: how an event's own line is located.
bool nextMarkerAsWritten(const ide::CodeModule& module, int& line);

// The line of the procedure's End statement (kind Sub or Function).
int endLine(const ide::CodeModule& module, const QString& procName);

// Whether the procedure ends on its own declaration ("Sub X(): Y: End Sub"):
// it has no line a logging line could go on.
bool isOneLine(const ide::CodeModule& module, const QString& procName);

// The last physical line of the statement that starts at `line`: lines that
// end in " _" go on in the next one. Never beyond `limit` (0: the module's end).
int statementEnd(const ide::CodeModule& module, int line, int limit = 0);

// The statement from `line` to `last` as one line, its continuations joined.
QString statementText(const ide::CodeModule& module, int line, int last);

// The top insert point: the first line after the procedure's whole
// declaration that is no Dim, Static or comment statement (skipped whole,
// with their continued lines), at the latest its End line; 0 for a
// procedure on one line.
int topInsertLine(const ide::CodeModule& module, const QString& procName);

// The End Sub or End Function line, scanning back from the last of the
// procedure's lines (`extentName`'s) to the declaration of `bodyName`; 0 when
// there is none (a procedure on one line has none of its own).
int closingLine(const ide::CodeModule& module, const QString& extentName, const QString& bodyName);

// Whether a line inserted at `line` stands in the procedure's body (in the
// copy holding the line above, where an #If defines it twice): after its
// whole declaration, at the latest on its End line.
bool isPlaceIn(const ide::CodeModule& module, const QString& procName, int line);

// The text between the declaration's first "(" and the ")" that closes it,
// trimmed; empty when there is none.
QString parameterList(const QString& declaration);

} // namespace tracelet::addin::proctext
