#include "BWDB/DebugCaptions.h"

namespace tracelet::bwdb {

DebugCaptions::DebugCaptions()
{
    captions_.insert(QStringLiteral("lblNumEvents"), QStringLiteral("Events in Queue: "));
    captions_.insert(QStringLiteral("lblCommit"), QStringLiteral("Commit Time:"));
    captions_.insert(QStringLiteral("lblTotal"), QStringLiteral("Total Events in DB: "));
    for (int i = 1; i <= 14; ++i)
        captions_.insert(QStringLiteral("Label%1").arg(i), QStringLiteral("Label%1").arg(i));
    captions_.insert(QStringLiteral("Label15"), QStringLiteral("Events Removed"));
}

void DebugCaptions::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    emit visibilityChanged(visible);
}

} // namespace tracelet::bwdb
