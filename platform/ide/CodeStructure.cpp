#include "platform/ide/CodeStructure.h"

#include "platform/ide/VbText.h"

#include <QSet>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

bool is(const QString& word, QLatin1StringView keyword) { return word.compare(keyword, Qt::CaseInsensitive) == 0; }

bool isModifier(const QString& word)
{
    return is(word, "Public"_L1) || is(word, "Private"_L1) || is(word, "Friend"_L1) || is(word, "Static"_L1)
        || is(word, "Global"_L1);
}

// One statement: its physical lines, its code without comment, and the
// statements a colon separates in it.
struct Statement {
    int firstLine = 0;
    int lastLine = 0;
    QString code;
    QStringList words;  // of the first of its statements, filled where they are read
    QStringList parts;  // its statements, split at colons, filled where they are read
    bool directive() const { return code.startsWith(u'#'); } // #If, #Else, #End If, #Const
};

QStringList wordsOf(const QString& code) { return code.simplified().split(u' ', Qt::SkipEmptyParts); }

QList<Statement> statements(const QStringList& lines)
{
    QList<Statement> result;
    const int n = int(lines.size());
    for (int i = 0; i < n; ++i) {
        Statement s;
        s.firstLine = i + 1;
        QString joined = lines[i];
        while (vbtext::continues(lines[i]) && i + 1 < n) {
            joined = joined.trimmed();
            joined.chop(1); // the continuation mark
            joined += u' ' + lines[++i];
        }
        s.lastLine = i + 1;
        s.code = vbtext::stripComment(joined).trimmed();
        result.append(s);
    }
    return result;
}

// The text of the statement after its first `count` words.
QString afterWords(const QString& code, int count)
{
    qsizetype i = 0;
    for (int w = 0; w < count; ++w) {
        while (i < code.size() && code[i].isSpace())
            ++i;
        while (i < code.size() && !code[i].isSpace())
            ++i;
    }
    return code.mid(i).trimmed();
}

// A procedure or one-statement member started by this statement.
bool procedureStart(const Statement& s, ProcedureInfo& info, const CodePage& codePage)
{
    const QStringList& w = s.words;
    int i = 0;
    while (i < w.size() && isModifier(w[i]))
        ++i;
    if (i + 1 >= w.size())
        return false;
    info = ProcedureInfo{};
    info.bodyLine = s.firstLine;
    if (is(w[i], "Sub"_L1) || is(w[i], "Function"_L1)) {
        info.name = vbtext::leadingIdentifier(w[i + 1], codePage);
    } else if (is(w[i], "Property"_L1) && i + 2 < w.size()) {
        if (is(w[i + 1], "Get"_L1))
            info.kind = ProcKindGet;
        else if (is(w[i + 1], "Let"_L1))
            info.kind = ProcKindLet;
        else if (is(w[i + 1], "Set"_L1))
            info.kind = ProcKindSet;
        else
            return false;
        info.name = vbtext::leadingIdentifier(w[i + 2], codePage);
        info.memberType = MemberProperty;
    } else if (is(w[i], "Declare"_L1)) {
        // Declare [PtrSafe] Sub|Function Name Lib ...
        int k = i + 1;
        if (k < w.size() && is(w[k], "PtrSafe"_L1))
            ++k;
        if (k + 1 >= w.size() || !(is(w[k], "Sub"_L1) || is(w[k], "Function"_L1)))
            return false;
        info.name = vbtext::leadingIdentifier(w[k + 1], codePage);
        info.hasBody = false;
    } else if (is(w[i], "Event"_L1)) {
        info.name = vbtext::leadingIdentifier(w[i + 1], codePage);
        info.memberType = MemberEvent;
        info.hasBody = false;
    } else {
        return false;
    }
    if (!info.hasBody)
        info.startLine = s.firstLine, info.endLine = s.lastLine;
    return !info.name.isEmpty();
}

bool closesProcedure(const QString& statement)
{
    // Most statements do not start with the word End: they are passed over
    // without splitting them into words.
    qsizetype i = 0;
    while (i < statement.size() && statement[i].isSpace())
        ++i;
    if (!QStringView(statement).sliced(i).startsWith("End"_L1, Qt::CaseInsensitive)
        || (i + 3 < statement.size() && !statement[i + 3].isSpace()))
        return false;
    const QStringList w = wordsOf(statement);
    return w.size() >= 2 && is(w[0], "End"_L1)
        && (is(w[1], "Sub"_L1) || is(w[1], "Function"_L1) || is(w[1], "Property"_L1));
}

// Whether one of the statements from `from` on closes a procedure: an End
// line, or "End Sub" after a colon on the procedure's own line.
bool closesProcedure(const Statement& s, int from)
{
    return std::any_of(s.parts.cbegin() + qMin<qsizetype>(from, s.parts.size()), s.parts.cend(),
                       [](const QString& part) { return closesProcedure(part); });
}

// A line that is a statement of its own and does not close a procedure: its
// text is of no account inside a procedure's body.
bool plainBodyLine(const QString& line)
{
    if (vbtext::continues(line))
        return false;
    const QStringList parts = vbtext::splitStatements(vbtext::stripComment(line).trimmed());
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) { return closesProcedure(part); });
}

bool blockStart(const QStringList& w, int i)
{
    return i + 1 < w.size() && (is(w[i], "Type"_L1) || is(w[i], "Enum"_L1));
}

bool blockEnd(const QStringList& w)
{
    return w.size() >= 2 && is(w[0], "End"_L1) && (is(w[1], "Type"_L1) || is(w[1], "Enum"_L1));
}

void addNames(QList<MemberInfo>& members, const QString& list, int type, int line, const CodePage& codePage)
{
    for (const QString& item : vbtext::splitList(list)) {
        const QString name = vbtext::leadingIdentifier(item, codePage);
        if (!name.isEmpty())
            members.append({name, type, line});
    }
}

// Variables and constants of a module-level statement; true when it opens a
// Type or Enum block.
bool declarationMembers(const Statement& s, QList<MemberInfo>& members, const CodePage& codePage)
{
    const QStringList& w = s.words;
    int i = 0;
    if (is(w[0], "Dim"_L1) || is(w[0], "Public"_L1) || is(w[0], "Private"_L1) || is(w[0], "Global"_L1))
        i = 1;
    if (blockStart(w, i))
        return true;
    const QString first = s.parts.value(0);
    if (i < w.size() && is(w[i], "Const"_L1)) {
        addNames(members, afterWords(first, i + 1), MemberConst, s.firstLine, codePage);
        return false;
    }
    if (i == 0)
        return false;
    if (i < w.size() && is(w[i], "WithEvents"_L1))
        ++i;
    addNames(members, afterWords(first, i), MemberVariable, s.firstLine, codePage);
    return false;
}

} // namespace

CodeStructure CodeStructure::scan(const QStringList& lines, const CodePage& codePage)
{
    CodeStructure result;
    result.codePage_ = codePage;
    std::optional<ProcedureInfo> open;
    bool inBlock = false;
    bool pastDeclarations = false;
    QSet<QString> properties; // the names (nameKey) of the property members so far
    // The last line that no later procedure's lines may take in: an End
    // line, a module-level statement or a compiler directive. Only blank and
    // comment lines before a procedure belong to it.
    int barrier = 0;
    auto close = [&](ProcedureInfo info, int endLine) {
        info.endLine = endLine;
        result.procedures_.append(info);
        barrier = endLine;
    };
    QList<Statement> all = statements(lines);
    for (Statement& s : all) {
        if (open) {
            // Only a statement holding the letters "End" can close the procedure.
            if (!s.code.contains("End"_L1, Qt::CaseInsensitive))
                continue;
            s.parts = vbtext::splitStatements(s.code);
            if (closesProcedure(s, 0)) {
                close(*open, s.lastLine);
                open.reset();
            }
            continue;
        }
        s.parts = vbtext::splitStatements(s.code);
        // A line of empty statements (":") counts as a blank line.
        if (s.parts.isEmpty())
            continue;
        s.words = wordsOf(s.parts.value(0));
        ProcedureInfo info;
        const bool isProcedure = !inBlock && !s.directive() && procedureStart(s, info, codePage);
        if (isProcedure && info.hasBody) {
            pastDeclarations = true;
            info.startLine = barrier + 1;
            // Property Get, Let and Set share one member.
            const QString key = vbtext::nameKey(info.name, codePage);
            if (info.memberType != MemberProperty || !properties.contains(key)) {
                result.members_.append({info.name, info.memberType, s.firstLine});
                if (info.memberType == MemberProperty)
                    properties.insert(key);
            }
            if (closesProcedure(s, 1))
                close(info, s.lastLine); // a procedure on one line
            else
                open = info;
            continue;
        }
        barrier = s.lastLine;
        if (!pastDeclarations)
            result.declarationLines_ = s.lastLine;
        if (s.directive())
            continue;
        if (isProcedure) {
            result.procedures_.append(info);
            result.members_.append({info.name, info.memberType, s.firstLine});
        } else if (inBlock) {
            inBlock = !blockEnd(s.words);
        } else {
            inBlock = declarationMembers(s, result.members_, codePage);
        }
    }
    if (open)
        close(*open, int(lines.size()));
    for (qsizetype i = 0; i < result.procedures_.size(); ++i)
        result.byName_[vbtext::nameKey(result.procedures_[i].name, codePage)].append(i);
    return result;
}

const ProcedureInfo* CodeStructure::find(const QString& name, int kind) const
{
    // A procedure with a body answers before a Declare of the same name; an
    // Event declares an event, never a procedure.
    const ProcedureInfo* declared = nullptr;
    for (qsizetype i : byName_.value(vbtext::nameKey(name, codePage_))) {
        const ProcedureInfo& p = procedures_[i];
        if (p.kind != kind || p.memberType == MemberEvent)
            continue;
        if (p.hasBody)
            return &p;
        if (!declared)
            declared = &p;
    }
    return declared;
}

const ProcedureInfo* CodeStructure::containing(int line) const
{
    for (const ProcedureInfo& p : procedures_) {
        if (p.hasBody && p.startLine <= line && line <= p.endLine)
            return &p;
    }
    return nullptr;
}

bool CodeStructure::followEdit(int line, const QStringList& removed, const QStringList& inserted,
                               const QString& above)
{
    // Inside a body the scan looks at nothing but the statement that closes
    // it; the line above must not carry a statement into the edited lines.
    if (vbtext::continues(above) || !std::all_of(removed.cbegin(), removed.cend(), plainBodyLine)
        || !std::all_of(inserted.cbegin(), inserted.cend(), plainBodyLine))
        return false;
    const int after = line + int(removed.size()); // the first line kept below the edit
    const bool inBody = std::any_of(procedures_.cbegin(), procedures_.cend(), [&](const ProcedureInfo& p) {
        return p.hasBody && p.bodyLine < line && after <= p.endLine;
    });
    if (!inBody)
        return false;
    const int shift = int(inserted.size() - removed.size());
    const auto move = [&](int& n) {
        if (n >= after)
            n += shift;
    };
    move(declarationLines_);
    for (ProcedureInfo& p : procedures_) {
        move(p.startLine);
        move(p.bodyLine);
        move(p.endLine);
    }
    for (MemberInfo& m : members_)
        move(m.line);
    return true;
}

} // namespace tracelet::ide
