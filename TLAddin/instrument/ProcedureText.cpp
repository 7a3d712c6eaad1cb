/*
 * Reads procedures line by line through the CodeModule lookups without changing the module.
 * endLine() and statementEnd() are the building blocks. isOneLine(), topInsertLine() and
 * isPlaceIn() combine the declaration's last physical line with the End line to find where a
 * logging line may go. statementText() joins a continued statement into one line, and nextMarker()
 * and nextMarkerAsWritten() find the lines that hold the call.
 */
#include "TLAddin/instrument/ProcedureText.h"

#include "TLAddin/host/VbStrings.h"
#include "TLAddin/instrument/LogLine.h"
#include "platform/ide/CodeModule.h"
#include "platform/ide/VbText.h"

namespace tracelet::addin::proctext {

namespace {

bool findMarker(const ide::CodeModule& module, int& line, bool wholeWord, bool matchCase)
{
    int column = 1;
    int endLine = -1;
    int endColumn = -1;
    return module.Find(logline::kMarker, line, column, endLine, endColumn, wholeWord, matchCase, false);
}

} // namespace

bool nextMarker(const ide::CodeModule& module, int& line) { return findMarker(module, line, true, false); }

bool nextMarkerAsWritten(const ide::CodeModule& module, int& line) { return findMarker(module, line, false, true); }

int endLine(const ide::CodeModule& module, const QString& procName)
{
    return module.ProcStartLine(procName, 0) + module.ProcCountLines(procName, 0) - 1;
}

bool isOneLine(const ide::CodeModule& module, const QString& procName)
{
    const int last = endLine(module, procName);
    // The statement that starts at the body line reaches the End line only when the declaration
    // and End are one statement.
    return statementEnd(module, module.ProcBodyLine(procName, 0), last) >= last;
}

int statementEnd(const ide::CodeModule& module, int line, int limit)
{
    // A limit of 0 or less means the module's last line. The walk stops at `last` even if that
    // line still continues.
    const int last = limit > 0 ? qMin(limit, module.CountOfLines()) : module.CountOfLines();
    while (line < last && ide::vbtext::continues(module.Lines(line, 1)))
        ++line;
    return line;
}

QString statementText(const ide::CodeModule& module, int line, int last)
{
    QString text;
    for (int n = line; n <= last; ++n) {
        QString part = module.Lines(n, 1);
        if (n < last) {
            // Drop the continuation mark.
            part = part.trimmed();
            part.chop(1);
        }
        text += (n == line ? part : QStringLiteral(" ") + part.trimmed());
    }
    return text;
}

int topInsertLine(const ide::CodeModule& module, const QString& procName)
{
    if (isOneLine(module, procName))
        return 0;
    const int last = endLine(module, procName);
    // Starts on the line after the declaration's last physical line.
    int line = statementEnd(module, module.ProcBodyLine(procName, 0), last) + 1;
    while (line < last) {
        const QString text = vbstr::trim(module.Lines(line, 1)).toUpper();
        // Tested on the trimmed, upper-cased text, so dim and Static both count; each skipped
        // statement is passed over whole with its continuations.
        if (!text.startsWith(QLatin1String("DIM")) && !text.startsWith(QLatin1String("STATIC")) && !text.startsWith(u'\''))
            break;
        line = statementEnd(module, line, last) + 1;
    }
    // Never past the End line, so an empty body yields the End line itself.
    return qMin(line, last);
}

int closingLine(const ide::CodeModule& module, const QString& extentName, const QString& bodyName)
{
    // Not from the line after it: an End line there (one too many, where Sub
    // and End Sub do not pair) closes no procedure.
    int line = endLine(module, extentName);
    const int body = module.ProcBodyLine(bodyName, 0);
    // Matched case-sensitively on the trimmed text, as in End Sub or End Function; the declaration
    // line itself is never examined.
    while (line > body) {
        const QString text = vbstr::trim(module.Lines(line, 1));
        if (text.startsWith(QLatin1String("End ")) && (text.mid(4).startsWith(QLatin1String("Function"))
                                                       || text.mid(4).startsWith(QLatin1String("Sub"))))
            return line;
        --line;
    }
    return 0;
}

bool isPlaceIn(const ide::CodeModule& module, const QString& procName, int line)
{
    // The line goes below line - 1, which must be in the body (or the
    // declaration's last line) of the copy of the procedure that holds it.
    const ide::ProcedureInfo* above = module.procedureAt(line - 1);
    // The line above must belong to a procedure with a body whose name matches by nameKey(). A
    // line in another procedure or in the declarations section gives false.
    if (!above || !above->hasBody || module.nameKey(above->name) != module.nameKey(procName))
        return false;
    const int end = above->endLine;
    // line - 1 must be at or after the declaration's last line, and the new line at most on the
    // End line.
    return line - 1 >= statementEnd(module, above->bodyLine, end) && line <= end;
}

QString parameterList(const QString& declaration)
{
    const qsizetype open = declaration.indexOf(u'(');
    if (open < 0)
        return {};
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < declaration.size(); ++i) {
        const QChar c = declaration[i];
        // Parentheses inside quotes do not count. For Sub A(Optional s As String = "(", n) the
        // result is Optional s As String = "(", n.
        if (c == u'"')
            inString = !inString;
        else if (inString)
            continue;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return declaration.mid(open + 1, i - open - 1).trimmed();
    }
    return {};
}

} // namespace tracelet::addin::proctext
