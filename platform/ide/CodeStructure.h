#pragma once

#include "platform/ide/CodePage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tracelet::ide {

// The environment's kinds of procedure, as ProcStartLine and friends take them.
enum ProcKind : int { ProcKindProc = 0, ProcKindLet = 1, ProcKindSet = 2, ProcKindGet = 3 };

// The environment's kinds of member.
enum MemberType : int {
    MemberMethod = 1,
    MemberProperty = 2,
    MemberVariable = 3,
    MemberEvent = 4,
    MemberConst = 5,
};

// A named statement of a code module: a procedure with a body (Sub, Function,
// Property), or a one-statement declaration (Declare, Event). Lines are the
// code window's, counted from 1.
struct ProcedureInfo {
    QString name;
    int kind = ProcKindProc;
    int memberType = MemberMethod; // MemberMethod, MemberProperty or MemberEvent
    bool hasBody = true;
    // The first of the blank and comment lines right above the declaration
    // line: after the previous End line, module-level statement or compiler
    // directive (#If, #Else, #End If).
    int startLine = 0;
    int bodyLine = 0;  // the declaration line
    // The End line: the declaration line itself for a procedure written on
    // one line ("Sub X(): Y: End Sub"); the statement's last line for Declare
    // and Event.
    int endLine = 0;
};

struct MemberInfo {
    QString name;
    int type = MemberMethod;
    int line = 0;
};

// What a code module's lines declare, worked out from the text alone: the
// declarations section, procedures and members. Statements continued with " _"
// count as one; comments and strings are respected; names are read and
// compare as the code page's identifiers do (vbtext::nameKey). Both branches
// of a conditional (#If ... #Else) are read: a procedure defined in each is
// two procedures and two members, each with its own lines.
class CodeStructure {
public:
    static CodeStructure scan(const QStringList& lines, const CodePage& codePage = CodePage());

    // The last line of the last module-level statement before the first
    // procedure; 0 when there is none.
    int declarationLines() const { return declarationLines_; }
    const QList<ProcedureInfo>& procedures() const { return procedures_; }
    const QList<MemberInfo>& members() const { return members_; }

    // The first procedure of that name and kind; for kind 0 a Declare
    // statement when no procedure has the name. An Event never answers.
    // nullptr when there is none.
    const ProcedureInfo* find(const QString& name, int kind) const;
    // The procedure whose lines (start to End) hold `line`; nullptr for the
    // declarations section, directives and statements between procedures,
    // and the lines after the last procedure.
    const ProcedureInfo* containing(int line) const;

    // Follows an edit that put `inserted` where the lines `removed` stood,
    // from `line` on; `above` is the line before them ("" for none). Answers
    // true when the edit touched only whole statements inside one
    // procedure's body, none of them continued or ending a procedure: later
    // lines then move by the change in count and nothing else changes. False,
    // with nothing changed, when the lines must be scanned again.
    bool followEdit(int line, const QStringList& removed, const QStringList& inserted, const QString& above);

private:
    int declarationLines_ = 0;
    QList<ProcedureInfo> procedures_;
    QList<MemberInfo> members_;
    // The positions in procedures_ of each name (vbtext::nameKey), in order.
    QHash<QString, QList<qsizetype>> byName_;
    CodePage codePage_;
};

} // namespace tracelet::ide
