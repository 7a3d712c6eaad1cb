#pragma once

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
// Property) or a one-statement member that the procedure lookups also answer
// for (Declare, Event). Lines are the code window's, counted from 1.
struct ProcedureInfo {
    QString name;
    int kind = ProcKindProc;
    int memberType = MemberMethod; // MemberMethod, MemberProperty or MemberEvent
    bool hasBody = true;
    int startLine = 0; // after the previous procedure's End line, or after the declarations
    int bodyLine = 0;  // the declaration line
    int endLine = 0;   // the End line (the statement's last line for Declare and Event)
};

struct MemberInfo {
    QString name;
    int type = MemberMethod;
    int line = 0;
};

// What a code module's lines declare, worked out from the text alone: the
// declarations section, procedures and members. Statements continued with " _"
// count as one; comments and strings are respected; names compare without
// regard to case.
class CodeStructure {
public:
    static CodeStructure scan(const QStringList& lines);

    // The last line of the last module-level statement before the first
    // procedure; 0 when there is none.
    int declarationLines() const { return declarationLines_; }
    const QList<ProcedureInfo>& procedures() const { return procedures_; }
    const QList<MemberInfo>& members() const { return members_; }

    // The procedure of that name and kind (kind 0 also answers for Declare and
    // Event statements); nullptr when there is none.
    const ProcedureInfo* find(const QString& name, int kind) const;
    // The procedure whose lines (start to End) hold `line`; nullptr for the
    // declarations section and the lines after the last procedure.
    const ProcedureInfo* containing(int line) const;

private:
    int declarationLines_ = 0;
    QList<ProcedureInfo> procedures_;
    QList<MemberInfo> members_;
};

} // namespace tracelet::ide
