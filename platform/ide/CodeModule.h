#pragma once

#include "platform/ide/CodeStructure.h"
#include "platform/ide/Members.h"

#include <QString>

#include <functional>

namespace tracelet::ide {

class ModuleSource;
class VBComponent;

// The code of one component as the environment's code window shows it: lines
// counted from 1, hidden header and attribute lines left out. Every change
// stays in memory until the project is saved. Procedure kinds are ProcKind;
// lookups compare names as nameKey() does. Failures throw RuntimeError.
class CodeModule {
public:
    explicit CodeModule(VBComponent& parent) : parent_(parent) {}
    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;

    VBComponent& Parent() const { return parent_; }

    int CountOfLines() const;
    // Every line up to the last module-level statement before the first
    // procedure; worked out again after each change.
    int CountOfDeclarationLines() const;

    // `count` lines from `startLine` joined by CR LF, stopping at the last line;
    // the line after the last reads as "". 9 when startLine lies outside
    // 1..CountOfLines + 1, 5 for a negative count.
    QString Lines(int startLine, int count) const;
    // The text (one or more lines) becomes line `line`; later lines move down.
    // `line` may be CountOfLines + 1 to append; 9 outside that.
    void InsertLines(int line, const QString& text);
    // 9 when any of the lines does not exist, 5 for a count below 1.
    void DeleteLines(int startLine, int count = 1);
    void ReplaceLine(int line, const QString& text);

    // The first of the blank and comment lines above the declaration line
    // (after the previous End line, declaration or #If/#Else/#End If line),
    // the declaration line, and the count of lines from the start line
    // through the End line, which is the declaration line for a procedure
    // written on one line. When two procedures share a name (the branches of
    // an #If), the first answers. 35 for a procedure that is not there.
    // Kind 0 also answers for a Declare statement when no procedure has the
    // name: its own lines. An Event is no procedure (35).
    int ProcStartLine(const QString& procName, int procKind) const;
    int ProcBodyLine(const QString& procName, int procKind) const;
    int ProcCountLines(const QString& procName, int procKind) const;
    // The procedure whose lines hold `line`, and its kind; "" with kind 0 for
    // the declarations section, directives and declarations between
    // procedures, the lines after the last procedure and any number outside
    // the module.
    QString ProcOfLine(int line, int& procKind) const;
    // Layer internal: the procedure whose lines hold `line`, as ProcOfLine
    // finds it, with all its lines (the copy that holds the line, where both
    // branches of an #If define the name); nullptr where ProcOfLine answers
    // "". Valid until the next change.
    const ProcedureInfo* procedureAt(int line) const { return structure().containing(line); }

    // Adds the event procedure of `objectName` ("Form", "Class", a control of
    // the designer) for `eventName` at the end of the module and returns its
    // declaration line; an existing one's line is returned as it is. 5 for an
    // object or event the component does not have.
    int CreateEventProc(const QString& eventName, const QString& objectName);

    // Searches from (startLine, startColumn) to (endLine, endColumn); -1 as an
    // end means the last line or the end of the line, a start column below 1
    // the start of the line. Columns count from 1, the end column is the one
    // after the match. On a hit the four positions are set to the match and
    // the result is true; otherwise they are left as they were.
    bool Find(const QString& target, int& startLine, int& startColumn, int& endLine, int& endColumn,
              bool wholeWord = false, bool matchCase = false, bool patternSearch = false) const;

    // The members the code declares now.
    ide::Members Members();
    // A name as the lookups compare it: without regard to the case of
    // letters of one byte in the project's code page, characters of two bytes
    // exactly (vbtext::nameKey).
    QString nameKey(const QString& name) const;
    // The code page the module's file is read and written in, which also
    // says what characters a name is made of (vbtext).
    CodePage codePage() const;

private:
    const CodeStructure& structure() const;
    const ProcedureInfo& procedure(const QString& procName, int procKind) const;
    // Makes `change`, which puts `lines` where `count` lines from `line` on
    // stood; the structure follows without a new scan where the edit allows.
    void editLines(int line, int count, const QStringList& lines, const std::function<void(ModuleSource&)>& change);

    VBComponent& parent_;
    mutable CodeStructure structure_;
    mutable quint64 scannedVersion_ = ~quint64(0);
};

} // namespace tracelet::ide
