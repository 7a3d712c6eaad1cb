/*
 * Holds a module's members in declaration order for lookup by 1-based position or by name. Each
 * Member keeps a pointer to the parent module, and both lookups throw RuntimeError 9 on a miss.
 */
#include "platform/ide/Members.h"

#include "platform/ide/RuntimeError.h"
#include "platform/ide/VbText.h"

namespace tracelet::ide {

Members::Members(CodeModule& parent, const QList<MemberInfo>& infos, const CodePage& codePage)
    : parent_(&parent), codePage_(codePage)
{
    items_.reserve(infos.size());
    for (const MemberInfo& info : infos)
        items_.append(Member(parent, info));
}

const Member& Members::Item(int index) const
{
    if (index < 1 || index > items_.size())
        throw RuntimeError(SubscriptOutOfRange, QString::number(index));
    // Position 1 is items_[0].
    return items_[index - 1];
}

const Member& Members::Item(const QString& name) const
{
    for (const Member& member : items_) {
        // The first matching member in text order wins.
        if (vbtext::sameName(member.Name(), name, codePage_))
            return member;
    }
    throw RuntimeError(SubscriptOutOfRange, name);
}

} // namespace tracelet::ide
