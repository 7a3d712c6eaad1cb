/*
 * Tests the notification-rule calls of bwdb::Logs against a database that NotifyFixture fills:
 * adding, listing, removing and moving rules, and listing the RestoreRequest table. Each test
 * builds a fresh fixture and fills it through populate. It then changes rules through the Logs
 * calls or the fixture's subscribe helper, and reads the result back through the rules helper or
 * direct SQL on f.open(). The tests expect names to match case-insensitively when a duplicate is
 * looked for, and a rule to keep the event type of its own application. They also expect unknown
 * names or methods to raise InvalidArgument, and the repeat flag to report whether a rule already
 * existed.
 */
#include "platform/base/Error.h"
#include "tests/BWDB/NotifyFixture.h"

#include <functional>

using namespace tracelet;
using testing::errorKind;
using testing::makeRecord;
using testing::NotifyFixture;

namespace {

// The application that most rules name; "Other" is the second application that populate gives an
// event of the same name.
const QString kApp = QStringLiteral("App");

// "application/event/contact/method" per rule, sorted.
QStringList rules(bwdb::Logs& logs)
{
    // Each row becomes one string of four named columns joined by '/', so whole rule sets compare
    // as short lists.
    const db::Recordset rs = logs.GetNotifications();
    QStringList list;
    for (qsizetype i = 0; i < rs.recordCount(); ++i)
        list.append(QStringList{rs.value(i, QStringLiteral("ApplicationName")).toString(),
                                rs.value(i, QStringLiteral("EventTypesString")).toString(),
                                rs.value(i, QStringLiteral("ContactName")).toString(),
                                rs.value(i, QStringLiteral("ContactMethod")).toString()}.join(u'/'));
    // Sorting makes the comparisons independent of the row order that GetNotifications returns.
    list.sort();
    return list;
}

// Two applications that both have an event named "Saved", and three contacts.
void populate(NotifyFixture& f)
{
    // "Saved" is committed under both App and Other, so a rule can be checked against the wrong
    // application's event type of the same name.
    f.commit({makeRecord(kApp, QStringLiteral("Saved")), makeRecord(kApp, QStringLiteral("Opened")),
              makeRecord(QStringLiteral("Other"), QStringLiteral("Saved"))});
    f.addContact(QStringLiteral("Carol"), QStringLiteral("c@example.org"));
    f.addContact(QStringLiteral("Dave"), QStringLiteral("d@example.org"));
    // A name with an apostrophe goes through every name lookup the tests make for this contact.
    f.addContact(QStringLiteral("O'Brien"), QStringLiteral("o@example.org"));
}

} // namespace

class TestNotificationRules : public QObject {
    Q_OBJECT

private slots:
    void aRuleIsAddedOncePerContactWhateverItsMethod()
    {
        NotifyFixture f;
        populate(f);
        bool repeat = true;
        // The first add of a rule finds no earlier one, so repeat is set to false.
        f.logs->AddToNotifications(kApp, QStringLiteral("Saved"), QStringLiteral("O'Brien"), QStringLiteral("Email"), repeat);
        QVERIFY(!repeat);
        // Application, event and contact are given in other letter cases and with a different
        // method, yet the call counts this as a repeat and stores no second row.
        f.logs->AddToNotifications(QStringLiteral("app"), QStringLiteral("SAVED"), QStringLiteral("o'brien"), QStringLiteral("Pager"), repeat);
        QVERIFY(repeat);
        QCOMPARE(rules(*f.logs), QStringList{QStringLiteral("App/Saved/O'Brien/Email")});

        const db::Recordset rs = f.logs->GetNotifications();
        QStringList names;
        for (const db::Field& field : rs.fields())
            names.append(field.name);
        // The test pins both the column names and the order in which GetNotifications returns
        // them.
        QCOMPARE(names, (QStringList{QStringLiteral("RestoreRequestID"), QStringLiteral("ApplicationName"),
                                     QStringLiteral("EventTypesString"), QStringLiteral("EventTypesDescription"),
                                     QStringLiteral("ContactName"), QStringLiteral("ContactMethod")}));
        // The description column carries the event type's description text, not the event name.
        QCOMPARE(rs.value(0, QStringLiteral("EventTypesDescription")).toString(), QStringLiteral("A file was saved"));
    }

    void aRuleNamesTheEventTypeOfItsOwnApplication()
    {
        NotifyFixture f;
        populate(f);
        f.subscribe(QStringLiteral("Other"), QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Pager"));
        // Other's own Saved type id is looked up directly, so the stored rule can be shown to
        // point at it rather than at App's Saved type.
        const qint64 otherType = f.open()->scalar(QStringLiteral(
            "SELECT EventTypesID FROM EventTypes, Application WHERE EventTypes.ApplicationID = Application.ApplicationID "
            "AND ApplicationName = 'Other'")).toLongLong();
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT EventTypesID FROM Notifications")).toLongLong(), otherType);
    }

    void unknownNamesAndMethodsStoreNothing_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("method");
        QTest::newRow("unknown application") << QStringLiteral("Nope") << QStringLiteral("Saved") << QStringLiteral("Carol") << QStringLiteral("Email");
        // "Closed" exists only under Other (committed in the test below), so this name is known
        // but belongs to another application.
        QTest::newRow("event of another application") << kApp << QStringLiteral("Closed") << QStringLiteral("Carol") << QStringLiteral("Email");
        QTest::newRow("unknown contact") << kApp << QStringLiteral("Saved") << QStringLiteral("Eve") << QStringLiteral("Email");
        // Unlike names, the method must match exactly: "pager" is refused although "Pager" is
        // accepted elsewhere.
        QTest::newRow("lower-case method") << kApp << QStringLiteral("Saved") << QStringLiteral("Carol") << QStringLiteral("pager");
        QTest::newRow("other method") << kApp << QStringLiteral("Saved") << QStringLiteral("Carol") << QStringLiteral("Fax");
        QTest::newRow("empty method") << kApp << QStringLiteral("Saved") << QStringLiteral("Carol") << QString();
    }

    void unknownNamesAndMethodsStoreNothing()
    {
        QFETCH(QString, application);
        QFETCH(QString, event);
        QFETCH(QString, contact);
        QFETCH(QString, method);
        NotifyFixture f;
        populate(f);
        // Adds the event that the "event of another application" row relies on.
        f.commit({makeRecord(QStringLiteral("Other"), QStringLiteral("Closed"))});
        bool repeat = true;
        QCOMPARE(errorKind([&] { f.logs->AddToNotifications(application, event, contact, method, repeat); }),
                 QStringLiteral("InvalidArgument"));
        // A refused call leaves the repeat flag at the value it had before the call.
        QVERIFY(repeat); // untouched
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM Notifications")).toInt(), 0);
    }

    void removingRules()
    {
        NotifyFixture f;
        populate(f);
        f.subscribe(kApp, QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        f.subscribe(kApp, QStringLiteral("Opened"), QStringLiteral("Carol"), QStringLiteral("Pager"));
        f.subscribe(QStringLiteral("Other"), QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        f.subscribe(kApp, QStringLiteral("Saved"), QStringLiteral("Dave"), QStringLiteral("Email"));

        // An event without an application raises TypeMismatch, and the check that follows shows
        // all four rules are still there.
        QCOMPARE(errorKind([&] { f.logs->RemoveNotification(QStringLiteral("Carol"), QStringLiteral("Saved"), std::nullopt); }),
                 QStringLiteral("TypeMismatch"));
        QCOMPARE(rules(*f.logs).size(), 4);

        // Only the rule whose contact, event and application all match goes; Carol's App rules
        // stay.
        f.logs->RemoveNotification(QStringLiteral("Carol"), QStringLiteral("Saved"), QStringLiteral("Other"));
        QCOMPARE(rules(*f.logs), (QStringList{QStringLiteral("App/Opened/Carol/Pager"), QStringLiteral("App/Saved/Carol/Email"),
                                              QStringLiteral("App/Saved/Dave/Email")}));
        // A contact with no rules is not an error: nothing is removed.
        f.logs->RemoveNotification(QStringLiteral("Nobody"), QStringLiteral("Saved"), kApp);
        // With only the contact given, every remaining rule of that contact goes, leaving Dave's.
        f.logs->RemoveNotification(QStringLiteral("Carol"), std::nullopt, std::nullopt);
        QCOMPARE(rules(*f.logs), QStringList{QStringLiteral("App/Saved/Dave/Email")});
    }

    void aRuleMovesToAnotherContactByName()
    {
        NotifyFixture f;
        populate(f);
        f.subscribe(kApp, QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        f.subscribe(kApp, QStringLiteral("Opened"), QStringLiteral("Dave"), QStringLiteral("Pager"));
        bool repeat = true;
        // The target contact has no such rule yet, so the move reports no repeat.
        f.logs->ModifyNotifications(kApp, QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"),
                                    QStringLiteral("O'Brien"), QStringLiteral("Pager"), repeat);
        QVERIFY(!repeat);
        QCOMPARE(rules(*f.logs), (QStringList{QStringLiteral("App/Opened/Dave/Pager"), QStringLiteral("App/Saved/O'Brien/Email")}));

        // onto a contact that has that rule already, its own one included
        f.logs->ModifyNotifications(kApp, QStringLiteral("Saved"), QStringLiteral("O'Brien"), QStringLiteral("Email"),
                                    QStringLiteral("O'Brien"), QStringLiteral("Email"), repeat);
        // Moving a rule onto the contact that already holds it counts as a repeat.
        QVERIFY(repeat);
        f.subscribe(kApp, QStringLiteral("Saved"), QStringLiteral("Dave"), QStringLiteral("Email"));
        f.logs->ModifyNotifications(kApp, QStringLiteral("Saved"), QStringLiteral("Dave"), QStringLiteral("Email"),
                                    QStringLiteral("O'Brien"), QStringLiteral("Email"), repeat);
        // Moving Dave's rule onto a contact that has the same rule is a repeat, and the count of 3
        // shows Dave's rule is left in place.
        QVERIFY(repeat);
        QCOMPARE(rules(*f.logs).size(), 3);

        // An unknown target contact raises InvalidArgument.
        QCOMPARE(errorKind([&] {
                     f.logs->ModifyNotifications(kApp, QStringLiteral("Saved"), QStringLiteral("Dave"), QStringLiteral("Email"),
                                                 QStringLiteral("Eve"), QStringLiteral("Email"), repeat);
                 }),
                 QStringLiteral("InvalidArgument"));
        // An unknown source contact is not an error: nothing moves, and repeat is false.
        f.logs->ModifyNotifications(kApp, QStringLiteral("Saved"), QStringLiteral("Eve"), QStringLiteral("Email"),
                                    QStringLiteral("Carol"), QStringLiteral("Email"), repeat);
        QVERIFY(!repeat);
        // The list is unchanged from before the two failed moves.
        QCOMPARE(rules(*f.logs), (QStringList{QStringLiteral("App/Opened/Dave/Pager"), QStringLiteral("App/Saved/Dave/Email"),
                                              QStringLiteral("App/Saved/O'Brien/Email")}));
    }

    void rulesOfADeletedContactAreNotListed()
    {
        NotifyFixture f;
        populate(f);
        f.subscribe(kApp, QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        // The contact row is deleted behind the Logs calls, leaving its rule row without a
        // contact.
        f.open()->execute(QStringLiteral("DELETE FROM Contact WHERE ContactName = 'Carol'"));
        // The listing drops rules whose contact no longer exists, while the raw table at the next
        // line still holds the row.
        QCOMPARE(f.logs->GetNotifications().recordCount(), 0);
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM Notifications")).toInt(), 1);
    }

    void theOlderRuleTableIsListedWithNames()
    {
        NotifyFixture f;
        populate(f);
        f.subscribe(kApp, QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        // The contact's stored method and info are changed directly, so the listings below show
        // which values come from the Contact row.
        f.open()->execute(QStringLiteral("UPDATE Contact SET ContactMethod = 'Pager', ContactInfo = '555' WHERE ContactName = 'Carol'"));
        // The rule rows are copied into RestoreRequest so that the older table has one row to
        // list.
        f.open()->execute(QStringLiteral("INSERT INTO RestoreRequest (ApplicationID, EventTypesID, ContactID) "
                                         "SELECT ApplicationID, EventTypesID, ContactID FROM Notifications"));
        const db::Recordset older = f.logs->GetRestoreRequests();
        QCOMPARE(older.recordCount(), 1);
        QCOMPARE(older.value(0, QStringLiteral("ContactName")).toString(), QStringLiteral("Carol"));
        // GetRestoreRequests reports the contact's current method, Pager, from the Contact table.
        QCOMPARE(older.value(0, QStringLiteral("ContactMethod")).toString(), QStringLiteral("Pager"));

        // The RestoreRequestID column of the rule list serves as the key that
        // GetRestoreRequestsName takes.
        const QString id = f.logs->GetNotifications().value(0, QStringLiteral("RestoreRequestID")).toString();
        const db::Recordset named = f.logs->GetRestoreRequestsName(id);
        QCOMPARE(named.recordCount(), 1);
        // The named row holds the numeric id, the contact name, the rule's method Email and the
        // contact info 555 written above.
        QCOMPARE(named.row(0), (QVariantList{id.toLongLong(), QStringLiteral("Carol"), QStringLiteral("Email"), QStringLiteral("555")}));
        // An id with text after the number is refused with InvalidArgument instead of being used
        // as it stands.
        QCOMPARE(errorKind([&] { f.logs->GetRestoreRequestsName(id + QStringLiteral(" OR 1=1")); }), QStringLiteral("InvalidArgument"));
    }
};

QTEST_MAIN(TestNotificationRules)
#include "tst_notificationrules.moc"
