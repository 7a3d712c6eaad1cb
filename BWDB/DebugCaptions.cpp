/*
 * Keeps the debug window's captions as text in a hash guarded by a mutex, plus a lock-free array
 * of elapsed times for "Label0" to "Label15". The commit pass writes both on its own thread.
 * caption() can run on any thread: it checks the elapsed slot first and falls back to the hash
 * text.
 */
#include "BWDB/DebugCaptions.h"

namespace tracelet::bwdb {

DebugCaptions::DebugCaptions()
{
    // -1 means no elapsed time yet, so caption() shows the hash text until setElapsed stores a
    // value of 0 or more.
    for (std::atomic<qint64>& ms : elapsed_)
        ms = -1;
    captions_.insert(QStringLiteral("lblNumEvents"), QStringLiteral("Events in Queue: "));
    captions_.insert(QStringLiteral("lblCommit"), QStringLiteral("Commit Time:"));
    captions_.insert(QStringLiteral("lblTotal"), QStringLiteral("Total Events in DB: "));
    // Label1 to Label14 start out showing their own names, and Label15 gets a fixed text.
    for (int i = 1; i <= 14; ++i)
        captions_.insert(QStringLiteral("Label%1").arg(i), QStringLiteral("Label%1").arg(i));
    captions_.insert(QStringLiteral("Label15"), QStringLiteral("Events Removed"));
}

QString DebugCaptions::caption(const QString& label) const
{
    bool numbered = false;
    // "Label7" gives 7 with numbered true. "lblCommit" never parses, and a bare "Label" fails
    // toInt, so both go to the hash.
    const int number = label.startsWith(QStringLiteral("Label")) ? label.mid(5).toInt(&numbered) : 0;
    if (numbered && number >= 0 && number < kLabels) {
        // A stored time wins over the text: after setElapsed(3, 250), "Label3" reads "250".
        if (const qint64 ms = elapsed_[number]; ms >= 0)
            return QString::number(ms);
    }
    const QMutexLocker lock(&mutex_);
    return captions_.value(label);
}

void DebugCaptions::setCaption(const QString& label, const QString& text)
{
    const QMutexLocker lock(&mutex_);
    captions_.insert(label, text);
}

void DebugCaptions::setElapsed(int labelNumber, qint64 ms)
{
    // Numbers outside 0..15 are dropped without notice.
    if (labelNumber >= 0 && labelNumber < kLabels)
        elapsed_[labelNumber].store(ms, std::memory_order_relaxed);
}

void DebugCaptions::setVisible(bool visible)
{
    // Emits only on a real change, so repeated calls do not show or hide the window again.
    if (visible_ == visible)
        return;
    visible_ = visible;
    emit visibilityChanged(visible);
}

} // namespace tracelet::bwdb
