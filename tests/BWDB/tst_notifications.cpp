/*
 * Tests colNotifications, the in-memory collection of pending notifications, using a helper that
 * builds one clsNotification per event. Add returns the new entry, or returns null when it folds
 * the event into an open entry of the same subject. A subject is the same event name, application,
 * contact and notify method. Item and Remove take either a one-based position or a key. The tests
 * also fix which entries may take folded events, the errors for unknown and duplicate keys, and
 * the overflow check on the repetition count.
 */
#include "BWDB/Notification.h"
#include "tests/BWDB/NotifyFixture.h"

using namespace tracelet;
using testing::errorKind;
using bwdb::clsNotification;
using bwdb::colNotifications;

namespace {

// Each notification covers exactly its own event, stamped with its id, so folding shows as growth
// of Covered; for example contact 1 is named "Contact 1".
clsNotification notification(qint32 eventId, const QString& eventName, const QString& application = QStringLiteral("App"),
                             qint64 contactId = 1, const QString& method = QStringLiteral("Email"))
{
    clsNotification n;
    n.EventData.EventName = eventName;
    n.EventData.Application = application;
    n.EventID = eventId;
    n.ContactID = contactId;
    n.ContactName = QStringLiteral("Contact %1").arg(contactId);
    n.NotifyMethod = method;
    n.Covered = {bwdb::CoveredEvent{eventId, QStringLiteral("stamp %1").arg(eventId)}};
    return n;
}

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void aBurstOfOneSubjectFoldsIntoOneNotification()
    {
        colNotifications pending;
        const bwdb::NotificationPtr x = pending.Add(notification(1, QStringLiteral("X")), QStringLiteral("1"));
        QVERIFY(x);
        QCOMPARE(x->EventRepetitions, 1);
        QCOMPARE(pending.Count(), 1);
        QVERIFY(pending.Add(notification(2, QStringLiteral("Y")), QStringLiteral("2")));
        // A second "X" folds into x: Add returns null, Count stays 2, and the next lines show the
        // repetitions, first event id and covered list.
        QVERIFY(!pending.Add(notification(3, QStringLiteral("X")), QStringLiteral("3")));
        QCOMPARE(pending.Count(), 2);
        QCOMPARE(x->EventRepetitions, 2);
        QCOMPARE(x->EventID, 1);
        QCOMPARE(x->Covered.size(), 2);
        // The folded event is appended after the original, so Covered holds events 1 and 3 in that
        // order.
        QCOMPARE(x->Covered.last().eventId, 3);
        // Positions are one-based: position 1 is the first entry added.
        QCOMPARE(pending.Item(1), x);
        QCOMPARE(pending.Item(QStringLiteral("2"))->EventData.EventName, QStringLiteral("Y"));
    }

    void onlyTheSameSubjectFolds_data()
    {
        QTest::addColumn<QString>("eventName");
        QTest::addColumn<QString>("application");
        QTest::addColumn<qint64>("contact");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("folds");
        QTest::newRow("same") << QStringLiteral("X") << QStringLiteral("App") << qint64(1) << QStringLiteral("Email") << true;
        // Event names are compared case-sensitively, so "x" does not fold into "X".
        QTest::newRow("name differs in case") << QStringLiteral("x") << QStringLiteral("App") << qint64(1) << QStringLiteral("Email") << false;
        QTest::newRow("other application") << QStringLiteral("X") << QStringLiteral("Other") << qint64(1) << QStringLiteral("Email") << false;
        QTest::newRow("other contact") << QStringLiteral("X") << QStringLiteral("App") << qint64(2) << QStringLiteral("Email") << false;
        QTest::newRow("other method") << QStringLiteral("X") << QStringLiteral("App") << qint64(1) << QStringLiteral("Pager") << false;
    }

    void onlyTheSameSubjectFolds()
    {
        QFETCH(QString, eventName);
        QFETCH(QString, application);
        QFETCH(qint64, contact);
        QFETCH(QString, method);
        QFETCH(bool, folds);
        colNotifications pending;
        pending.Add(notification(1, QStringLiteral("X")), QStringLiteral("1"));
        // A non-null result means a new entry; null means the event folded.
        const bool added = pending.Add(notification(2, eventName, application, contact, method), QStringLiteral("2")) != nullptr;
        QCOMPARE(added, !folds);
        QCOMPARE(pending.Count(), folds ? 1 : 2);
    }

    void nothingFoldsIntoANotificationUnderWayOrDecided()
    {
        colNotifications pending;
        const bwdb::NotificationPtr first = pending.Add(notification(1, QStringLiteral("X")), QStringLiteral("1"));
        // An entry whose transfer is under way takes no more events, so a new entry is made.
        first->inFlight = true;
        const bwdb::NotificationPtr second = pending.Add(notification(2, QStringLiteral("X")), QStringLiteral("2"));
        QVERIFY(second);
        // An entry that has an outcome takes no more events either.
        second->outcome = QStringLiteral("Notified");
        QVERIFY(pending.Add(notification(3, QStringLiteral("X")), QStringLiteral("3")));
        first->inFlight = false;
        // With two open "X" entries, the event folds into the earlier one, first.
        QVERIFY(!pending.Add(notification(4, QStringLiteral("X")), QStringLiteral("4")));
        QCOMPARE(first->EventRepetitions, 2);
        QCOMPARE(pending.Count(), 3);
    }

    void keysAndPositions()
    {
        colNotifications pending;
        // An empty key is accepted on Add, but as the next line shows, Item cannot look it up by
        // key, so the entry is reachable by position only.
        pending.Add(notification(1, QStringLiteral("X")), QString());
        pending.Add(notification(2, QStringLiteral("Y")), QStringLiteral("7"));
        pending.Add(notification(3, QStringLiteral("Z")), QStringLiteral("8"));
        QCOMPARE(errorKind([&] { pending.Item(QString()); }), QStringLiteral("NotFound"));
        // Position 4 with three entries raises NotFound.
        QCOMPARE(errorKind([&] { pending.Item(4); }), QStringLiteral("NotFound"));
        // A key already in use raises DuplicateKey and adds nothing.
        QCOMPARE(errorKind([&] { pending.Add(notification(4, QStringLiteral("W")), QStringLiteral("7")); }),
                 QStringLiteral("DuplicateKey"));
        QCOMPARE(pending.Count(), 3);

        pending.Remove(QStringLiteral("7"));
        QCOMPARE(pending.Count(), 2);
        QCOMPARE(pending.Item(1)->EventData.EventName, QStringLiteral("X"));
        // After removal by key the positions close up: Z moves from position 3 to 2.
        QCOMPARE(pending.Item(2)->EventData.EventName, QStringLiteral("Z"));
        // items() returns a list of shared pointers, so later removals change the collection, not
        // this list.
        const QList<bwdb::NotificationPtr> walk = pending.items();
        pending.Remove(1); // removal during a walk disturbs nothing
        QCOMPARE(walk.size(), 2);
        QVERIFY(!pending.contains(walk.first()));
        QVERIFY(pending.contains(walk.last()));
    }

    void theCountStopsAtTheLargestNumber()
    {
        colNotifications pending;
        const bwdb::NotificationPtr x = pending.Add(notification(1, QStringLiteral("X")), QStringLiteral("1"));
        // At the largest qint32, one more fold would overflow.
        x->EventRepetitions = std::numeric_limits<qint32>::max();
        QCOMPARE(errorKind([&] { pending.Add(notification(2, QStringLiteral("X")), QStringLiteral("2")); }), QStringLiteral("Overflow"));
        // The overflow is raised before the covered event is appended, so the entry is unchanged.
        QCOMPARE(x->Covered.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
