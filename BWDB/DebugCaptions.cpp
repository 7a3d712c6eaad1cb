#include "BWDB/DebugCaptions.h"

namespace tracelet::bwdb {

DebugCaptions::DebugCaptions()
{
    elapsed_.fill(-1);
    captions_.insert(QStringLiteral("lblNumEvents"), QStringLiteral("Events in Queue: "));
    captions_.insert(QStringLiteral("lblCommit"), QStringLiteral("Commit Time:"));
    captions_.insert(QStringLiteral("lblTotal"), QStringLiteral("Total Events in DB: "));
    for (int i = 1; i <= 14; ++i)
        captions_.insert(QStringLiteral("Label%1").arg(i), QStringLiteral("Label%1").arg(i));
    captions_.insert(QStringLiteral("Label15"), QStringLiteral("Events Removed"));
}

QString DebugCaptions::caption(const QString& label) const
{
    bool numbered = false;
    const int number = label.startsWith(QStringLiteral("Label")) ? label.mid(5).toInt(&numbered) : 0;
    if (numbered && number >= 0 && number < kLabels && elapsed_[number] >= 0)
        return QString::number(elapsed_[number]);
    return captions_.value(label);
}

void DebugCaptions::setElapsed(int labelNumber, qint64 ms)
{
    if (labelNumber >= 0 && labelNumber < kLabels)
        elapsed_[labelNumber] = ms;
}

void DebugCaptions::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    emit visibilityChanged(visible);
}

} // namespace tracelet::bwdb
