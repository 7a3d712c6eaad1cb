#include "platform/ide/CodeStructure.h"

#include "platform/ide/VbText.h"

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

// One statement: its physical lines and its code without comment.
struct Statement {
    int firstLine = 0;
    int lastLine = 0;
    QString code;
    QStringList words;
};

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
        s.words = s.code.simplified().split(u' ', Qt::SkipEmptyParts);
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
bool procedureStart(const Statement& s, ProcedureInfo& info)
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
        info.name = vbtext::leadingIdentifier(w[i + 1]);
    } else if (is(w[i], "Property"_L1) && i + 2 < w.size()) {
        if (is(w[i + 1], "Get"_L1))
            info.kind = ProcKindGet;
        else if (is(w[i + 1], "Let"_L1))
            info.kind = ProcKindLet;
        else if (is(w[i + 1], "Set"_L1))
            info.kind = ProcKindSet;
        else
            return false;
        info.name = vbtext::leadingIdentifier(w[i + 2]);
        info.memberType = MemberProperty;
    } else if (is(w[i], "Declare"_L1) && i + 2 < w.size()) {
        info.name = vbtext::leadingIdentifier(w[i + 2]);
        info.hasBody = false;
    } else if (is(w[i], "Event"_L1)) {
        info.name = vbtext::leadingIdentifier(w[i + 1]);
        info.memberType = MemberEvent;
        info.hasBody = false;
    } else {
        return false;
    }
    if (!info.hasBody)
        info.startLine = s.firstLine, info.endLine = s.lastLine;
    return !info.name.isEmpty();
}

bool procedureEnd(const Statement& s)
{
    return s.words.size() >= 2 && is(s.words[0], "End"_L1)
        && (is(s.words[1], "Sub"_L1) || is(s.words[1], "Function"_L1) || is(s.words[1], "Property"_L1));
}

bool blockStart(const QStringList& w, int i)
{
    return i + 1 < w.size() && (is(w[i], "Type"_L1) || is(w[i], "Enum"_L1));
}

bool blockEnd(const QStringList& w)
{
    return w.size() >= 2 && is(w[0], "End"_L1) && (is(w[1], "Type"_L1) || is(w[1], "Enum"_L1));
}

void addNames(QList<MemberInfo>& members, const QString& list, int type, int line)
{
    for (const QString& item : vbtext::splitList(list)) {
        const QString name = vbtext::leadingIdentifier(item);
        if (!name.isEmpty())
            members.append({name, type, line});
    }
}

// Variables and constants of a module-level statement; true when it opens a
// Type or Enum block.
bool declarationMembers(const Statement& s, QList<MemberInfo>& members)
{
    const QStringList& w = s.words;
    int i = 0;
    if (is(w[0], "Dim"_L1) || is(w[0], "Public"_L1) || is(w[0], "Private"_L1) || is(w[0], "Global"_L1))
        i = 1;
    if (blockStart(w, i))
        return true;
    if (i < w.size() && is(w[i], "Const"_L1)) {
        addNames(members, afterWords(s.code, i + 1), MemberConst, s.firstLine);
        return false;
    }
    if (i == 0)
        return false;
    if (i < w.size() && is(w[i], "WithEvents"_L1))
        ++i;
    addNames(members, afterWords(s.code, i), MemberVariable, s.firstLine);
    return false;
}

} // namespace

CodeStructure CodeStructure::scan(const QStringList& lines)
{
    CodeStructure result;
    QList<MemberInfo> procedureMembers;
    std::optional<ProcedureInfo> open;
    bool inBlock = false;
    for (const Statement& s : statements(lines)) {
        if (open) {
            if (procedureEnd(s)) {
                open->endLine = s.lastLine;
                result.procedures_.append(*open);
                open.reset();
            }
            continue;
        }
        if (s.words.isEmpty())
            continue;
        ProcedureInfo info;
        const bool isProcedure = !inBlock && procedureStart(s, info);
        if (isProcedure && info.hasBody) {
            const int previousEnd = [&] {
                for (auto it = result.procedures_.crbegin(); it != result.procedures_.crend(); ++it) {
                    if (it->hasBody)
                        return it->endLine;
                }
                return result.declarationLines_;
            }();
            info.startLine = previousEnd + 1;
            open = info;
            // Property Get, Let and Set share one member.
            const bool known = std::any_of(procedureMembers.cbegin(), procedureMembers.cend(), [&](const MemberInfo& m) {
                return m.type == MemberProperty && m.name.compare(info.name, Qt::CaseInsensitive) == 0;
            });
            if (info.memberType != MemberProperty || !known)
                procedureMembers.append({info.name, info.memberType, s.firstLine});
            continue;
        }
        const bool beforeProcedures = std::none_of(result.procedures_.cbegin(), result.procedures_.cend(),
                                                   [](const ProcedureInfo& p) { return p.hasBody; });
        if (!beforeProcedures)
            continue; // only comments belong after the first procedure
        result.declarationLines_ = s.lastLine;
        if (isProcedure) {
            result.procedures_.append(info);
            result.members_.append({info.name, info.memberType, s.firstLine});
        } else if (inBlock) {
            inBlock = !blockEnd(s.words);
        } else {
            inBlock = declarationMembers(s, result.members_);
        }
    }
    if (open) {
        open->endLine = int(lines.size());
        result.procedures_.append(*open);
    }
    result.members_.append(procedureMembers);
    return result;
}

const ProcedureInfo* CodeStructure::find(const QString& name, int kind) const
{
    for (const ProcedureInfo& p : procedures_) {
        if (p.kind == kind && p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

const ProcedureInfo* CodeStructure::containing(int line) const
{
    for (const ProcedureInfo& p : procedures_) {
        if (p.hasBody && p.startLine <= line && line <= p.endLine)
            return &p;
    }
    return nullptr;
}

} // namespace tracelet::ide
