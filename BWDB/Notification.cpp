/*
 * Holds pending notifications as key and shared-pointer pairs, kept in order of addition. Add
 * folds a new notification into the first matching one that still takes more, or else appends it.
 * Item and Remove reach entries by 1-based position or by key, through a linear search in indexOf.
 */
#include "BWDB/Notification.h"

#include "platform/base/Error.h"

#include <limits>

namespace tracelet::bwdb {

namespace {

// Only event name, application, contact row and method decide a match; names compare exactly, and
// other event fields such as severity may differ.
bool sameSubject(const clsNotification& pending, const clsNotification& candidate)
{
    return pending.EventData.EventName == candidate.EventData.EventName
        && pending.EventData.Application == candidate.EventData.Application
        && pending.ContactID == candidate.ContactID && pending.NotifyMethod == candidate.NotifyMethod;
}

Error notFound(const QString& what)
{
    return Error(QStringLiteral("NotFound"), QStringLiteral("no pending notification %1").arg(what));
}

} // namespace

NotificationPtr colNotifications::Add(clsNotification notification, const QString& sKey)
{
    // The first match in order of addition wins, so a notification folds into at most one pending
    // entry.
    for (const auto& [key, pending] : items_) {
        if (!pending->takesMore() || !sameSubject(*pending, notification))
            continue;
        // Checked before the increment: a count already at the qint32 maximum throws and leaves
        // the entry unchanged.
        if (pending->EventRepetitions == std::numeric_limits<qint32>::max())
            throw Error(QStringLiteral("Overflow"), QStringLiteral("Overflow"));
        pending->EventRepetitions += 1;
        pending->Covered += notification.Covered;
        return nullptr;
    }
    // The key is checked only when nothing folds. An empty key is never found, so several entries
    // may share it and be reached only by position.
    if (!sKey.isEmpty() && indexOf(sKey) >= 0)
        throw Error(QStringLiteral("DuplicateKey"), QStringLiteral("a pending notification has the key '%1'").arg(sKey));
    auto added = std::make_shared<clsNotification>(std::move(notification));
    items_.append({sKey, added});
    return added;
}

// Position 1 is the first entry; 0 or Count() + 1 throws.
NotificationPtr colNotifications::Item(qsizetype position) const
{
    if (position < 1 || position > items_.size())
        throw notFound(QStringLiteral("at position %1").arg(position));
    return items_.at(position - 1).second;
}

NotificationPtr colNotifications::Item(const QString& key) const
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        throw notFound(QStringLiteral("with key '%1'").arg(key));
    return items_.at(index).second;
}

void colNotifications::Remove(qsizetype position)
{
    if (position < 1 || position > items_.size())
        throw notFound(QStringLiteral("at position %1").arg(position));
    items_.removeAt(position - 1);
}

void colNotifications::Remove(const QString& key)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        throw notFound(QStringLiteral("with key '%1'").arg(key));
    items_.removeAt(index);
}

QList<NotificationPtr> colNotifications::items() const
{
    QList<NotificationPtr> snapshot;
    snapshot.reserve(items_.size());
    for (const auto& item : items_)
        snapshot.append(item.second);
    return snapshot;
}

bool colNotifications::contains(const NotificationPtr& notification) const
{
    for (const auto& item : items_) {
        if (item.second == notification)
            return true;
    }
    return false;
}

qsizetype colNotifications::indexOf(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i].first == key)
            return i;
    }
    return -1;
}

} // namespace tracelet::bwdb
