#pragma once

#include "common/EventRecord.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tracelet::bwdb {

// One stored event a notification speaks for. The time stamp tells the event
// apart from a later one that took over its number in the event-number ring.
struct CoveredEvent {
    qint32 eventId = 0;
    QString timeStamps;
    bool operator==(const CoveredEvent&) const = default;
};

// A pending notification: one message still to send to one contact by one
// method about one event name of one application, standing for
// EventRepetitions events. Private to the log store.
struct clsNotification {
    QString Key;          // the collection key: the notifier's own running number
    EventRecord EventData; // names and description of the first event
    QString NotifyMethod; // "Pager" or "Email"
    qint32 EventRepetitions = 1;
    QString ContactEmail;
    QString PagerID;
    QString PagerAccessNumber;
    QString ContactName;
    qint32 EventID = 0;   // the first event; its variables go into the mail
    qint32 ConnectCounter = 0;

    // What the notifier adds: the contact's row, the first event's variables
    // (read when the notification was gathered), the events covered, and
    // whether a transfer is under way or the outcome is decided.
    qint64 ContactID = 0;
    QList<std::pair<QString, QString>> Variables;
    QList<CoveredEvent> Covered;
    bool inFlight = false;
    std::optional<QString> outcome;
    bool writing = false; // its outcome's write has its turn to come

    // A later row may still be folded into it: nothing sent or decided yet.
    bool takesMore() const { return !inFlight && !outcome; }
};

using NotificationPtr = std::shared_ptr<clsNotification>;

// The pending notifications in order of addition, with unique keys. Add folds
// a notification into a pending one of the same event name, application,
// contact and method, so a burst of events yields one message with a count.
class colNotifications {
public:
    // Folds `notification` into the first pending one it matches that takes
    // more (its EventRepetitions + 1, its covered events joined) and returns
    // nothing; otherwise adds it at the end, under `sKey` when that is not
    // empty, and returns it. Throws tracelet::Error "DuplicateKey" for a key
    // already present and "Overflow" past the largest count.
    NotificationPtr Add(clsNotification notification, const QString& sKey);

    // By position from 1; throws tracelet::Error "NotFound" when absent.
    NotificationPtr Item(qsizetype position) const;
    NotificationPtr Item(const QString& key) const;
    qsizetype Count() const { return items_.size(); }
    void Remove(qsizetype position);
    void Remove(const QString& key);

    // A snapshot in order of addition: removal during a walk disturbs nothing.
    QList<NotificationPtr> items() const;
    bool contains(const NotificationPtr& notification) const;

private:
    qsizetype indexOf(const QString& key) const;

    QList<std::pair<QString, NotificationPtr>> items_;
};

} // namespace tracelet::bwdb
