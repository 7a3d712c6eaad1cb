#pragma once

#include "platform/ide/CodeStructure.h"

#include <QList>
#include <QString>

namespace tracelet::ide {

class CodeModule;

// One member of a code module: a procedure, property, variable, event or
// constant, with its kind (MemberType).
class Member {
public:
    Member(CodeModule& parent, const MemberInfo& info) : parent_(&parent), info_(info) {}

    QString Name() const { return info_.name; }
    int Type() const { return info_.type; }
    // The line of its declaration.
    int CodeLocation() const { return info_.line; }
    CodeModule& Parent() const { return *parent_; }

private:
    CodeModule* parent_;
    MemberInfo info_;
};

// The members of a code module as its text declares them now, in text order
// (a property once, however many of Get, Let and Set it has).
class Members {
public:
    Members(CodeModule& parent, const QList<MemberInfo>& infos, const CodePage& codePage);

    int Count() const { return int(items_.size()); }
    // 1-based; RuntimeError 9 outside 1..Count.
    const Member& Item(int index) const;
    // Names compare as the code page's identifiers (vbtext::nameKey);
    // RuntimeError 9 for a name that is not declared.
    const Member& Item(const QString& name) const;
    CodeModule& Parent() const { return *parent_; }

    auto begin() const { return items_.cbegin(); }
    auto end() const { return items_.cend(); }

private:
    CodeModule* parent_;
    QList<Member> items_;
    CodePage codePage_;
};

} // namespace tracelet::ide
