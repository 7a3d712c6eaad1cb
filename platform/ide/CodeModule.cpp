/*
 * Reads and edits one component's code lines through its parent, which owns the text and a version
 * number. Reads go through a cached structure of procedures and members, scanned again whenever
 * the parent's version differs from the one last scanned. Every edit is made through the parent's
 * editSource. Line edits pass through editLines, which tries to patch the cached structure in
 * place instead of marking it for a rescan. Find, Lines and the line edits check their positions
 * before any change is made.
 */
#include "platform/ide/CodeModule.h"

#include "platform/ide/EventProcedures.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/VBComponent.h"
#include "platform/ide/VbText.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

QStringList splitText(const QString& text)
{
    // CR LF comes first in the alternation so it counts as one break: "a\r\nb" gives two lines,
    // not three. An empty text gives one empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// A pattern of the environment's search (? * # [list] [!list]) as a regular expression.
QString likeToRegex(const QString& pattern)
{
    QString rx;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // Pattern characters map one to one, so "a?#*" becomes "a.\d.*".
        if (c == u'?') {
            rx += u'.';
        } else if (c == u'*') {
            rx += ".*"_L1;
        } else if (c == u'#') {
            rx += "\\d"_L1;
        } else if (c == u'[') {
            const qsizetype close = pattern.indexOf(u']', i + 1);
            // An unclosed bracket is matched as a literal "[".
            if (close < 0) {
                rx += "\\["_L1;
                continue;
            }
            QString list = pattern.mid(i + 1, close - i - 1);
            const bool negated = list.startsWith(u'!');
            if (negated)
                list.remove(0, 1);
            // Inside the class only backslash and caret are escaped, so "[!a-c]" becomes "[^a-c]"
            // and ranges keep working.
            list.replace(u'\\', "\\\\"_L1).replace(u'^', "\\^"_L1);
            rx += u'[' + QString(negated ? "^"_L1 : ""_L1) + list + u']';
            i = close;
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    return rx;
}

} // namespace

const CodeStructure& CodeModule::structure() const
{
    // scannedVersion_ starts at all ones, so the first call always scans.
    if (scannedVersion_ != parent_.version()) {
        structure_ = CodeStructure::scan(parent_.source().lines(), parent_.source().codePage());
        scannedVersion_ = parent_.version();
    }
    return structure_;
}

int CodeModule::CountOfLines() const { return parent_.source().count(); }

int CodeModule::CountOfDeclarationLines() const { return structure().declarationLines(); }

QString CodeModule::Lines(int startLine, int count) const
{
    const ModuleSource& source = parent_.source();
    if (startLine < 1 || startLine > source.count() + 1)
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("line %1").arg(startLine));
    if (count < 0)
        throw RuntimeError(InvalidCall, QStringLiteral("count %1").arg(count));
    QStringList lines;
    for (int n = startLine; n < startLine + count && n <= source.count(); ++n)
        lines.append(source.line(n));
    return lines.join("\r\n"_L1);
}

void CodeModule::InsertLines(int line, const QString& text)
{
    if (line < 1 || line > CountOfLines() + 1)
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("line %1").arg(line));
    const QStringList lines = splitText(text);
    editLines(line, 0, lines, [&](ModuleSource& source) { source.insert(line, lines); });
}

void CodeModule::DeleteLines(int startLine, int count)
{
    if (count < 1)
        throw RuntimeError(InvalidCall, QStringLiteral("count %1").arg(count));
    if (startLine < 1 || startLine + count - 1 > CountOfLines())
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("line %1").arg(startLine));
    editLines(startLine, count, {}, [&](ModuleSource& source) { source.remove(startLine, count); });
}

void CodeModule::ReplaceLine(int line, const QString& text)
{
    if (line < 1 || line > CountOfLines())
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("line %1").arg(line));
    const QStringList lines = splitText(text);
    editLines(line, 1, lines, [&](ModuleSource& source) { source.replace(line, lines); });
}

void CodeModule::editLines(int line, int count, const QStringList& lines,
                           const std::function<void(ModuleSource&)>& change)
{
    const ModuleSource& source = parent_.source();
    const quint64 before = parent_.version();
    // The old lines and the line above are only gathered when the cached structure matches the
    // text before the edit. followEdit can patch nothing else, and otherwise the next read rescans
    // anyway.
    const bool current = scannedVersion_ == before;
    QStringList removed;
    QString above;
    if (current) {
        for (int n = line; n < line + count; ++n)
            removed.append(source.line(n));
        above = line > 1 ? source.line(line - 1) : QString();
    }
    parent_.editSource(change);
    // A listener that read the module during the edit has scanned it anew.
    if (current && scannedVersion_ == before && structure_.followEdit(line, removed, lines, above))
        scannedVersion_ = parent_.version();
}

const ProcedureInfo& CodeModule::procedure(const QString& procName, int procKind) const
{
    // The kind must lie between ProcKindProc and ProcKindGet; anything else is an invalid call
    // rather than a missing procedure.
    if (procKind < ProcKindProc || procKind > ProcKindGet)
        throw RuntimeError(InvalidCall, QStringLiteral("procedure kind %1").arg(procKind));
    const ProcedureInfo* info = structure().find(procName, procKind);
    if (!info)
        throw RuntimeError(ProcedureNotDefined, procName);
    return *info;
}

int CodeModule::ProcStartLine(const QString& procName, int procKind) const
{
    return procedure(procName, procKind).startLine;
}

int CodeModule::ProcBodyLine(const QString& procName, int procKind) const
{
    return procedure(procName, procKind).bodyLine;
}

int CodeModule::ProcCountLines(const QString& procName, int procKind) const
{
    const ProcedureInfo& info = procedure(procName, procKind);
    // The count includes both ends: start 5 and end 12 give 8 lines.
    return info.endLine - info.startLine + 1;
}

QString CodeModule::ProcOfLine(int line, int& procKind) const
{
    const ProcedureInfo* info = procedureAt(line);
    // Outside every procedure the kind falls back to ProcKindProc, with an empty name.
    procKind = info ? info->kind : int(ProcKindProc);
    return info ? info->name : QString();
}

int CodeModule::CreateEventProc(const QString& eventName, const QString& objectName)
{
    const EventProcedure proc = eventprocs::lookup(parent_, eventName, objectName);
    if (const ProcedureInfo* existing = structure().find(proc.name, ProcKindProc))
        return existing->bodyLine;
    QStringList lines;
    const int count = CountOfLines();
    if (count > 0 && !parent_.source().line(count).trimmed().isEmpty())
        lines.append(QString());
    const int declaration = count + int(lines.size()) + 1;
    lines << QStringLiteral("Private Sub %1(%2)").arg(proc.name, proc.parameters) << QString() << u"End Sub"_s;
    parent_.editSource([&](ModuleSource& source) { source.insert(count + 1, lines); });
    return declaration;
}

bool CodeModule::Find(const QString& target, int& startLine, int& startColumn, int& endLine, int& endColumn,
                      bool wholeWord, bool matchCase, bool patternSearch) const
{
    const ModuleSource& source = parent_.source();
    const int count = source.count();
    // An end line below 1 or past the module means the last line.
    const int lastLine = (endLine < 1 || endLine > count) ? count : endLine;
    // On these early returns the four positions stay untouched.
    if (target.isEmpty() || startLine < 1)
        return false;
    const auto cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QRegularExpression regex;
    if (patternSearch) {
        regex.setPattern(likeToRegex(target));
        if (!matchCase)
            regex.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    }
    for (int n = startLine; n <= lastLine; ++n) {
        const QString& text = source.line(n);
        qsizetype from = n == startLine ? qMax(startColumn, 1) - 1 : 0;
        // limit is an exclusive index into the line, so endColumn 5 lets a match end at the fourth
        // character at most; without an end column the whole line counts.
        const qsizetype limit = (n == lastLine && endColumn >= 1) ? qMin<qsizetype>(endColumn - 1, text.size()) : text.size();
        while (from <= limit) {
            qsizetype at = -1;
            qsizetype length = target.size();
            if (patternSearch) {
                const auto match = regex.match(text, from);
                if (match.hasMatch())
                    at = match.capturedStart(), length = match.capturedLength();
            } else {
                at = text.indexOf(target, from, cs);
            }
            // A hit that runs past the limit ends the search on this line.
            if (at < 0 || at + length > limit)
                break;
            // A whole word needs a line edge or a character other than a letter, digit or
            // underscore on each side.
            const bool bounded = !wholeWord
                || ((at == 0 || !isWordChar(text[at - 1])) && (at + length >= text.size() || !isWordChar(text[at + length])));
            if (bounded) {
                startLine = endLine = n;
                startColumn = int(at) + 1;
                endColumn = int(at + length) + 1;
                return true;
            }
            // The search resumes one character after the rejected hit. For "ab" as a whole word in
            // "xab ab", the hit at column 2 is rejected and the next is reported as columns 5 to
            // 7.
            from = at + 1;
        }
    }
    return false;
}

ide::Members CodeModule::Members()
{
    // The members come from the current structure, rescanned first if the code has changed.
    return ide::Members(*this, structure().members(), parent_.source().codePage());
}

QString CodeModule::nameKey(const QString& name) const { return vbtext::nameKey(name, parent_.source().codePage()); }

CodePage CodeModule::codePage() const { return parent_.source().codePage(); }

} // namespace tracelet::ide
