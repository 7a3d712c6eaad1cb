/*
 * Tests the contact members of bwdb::Logs, each test building its own NotifyFixture and reading
 * results back through the fixture's logs and its open() connection. One group of members works on
 * the fixture's Contact table, with email and two pager columns per contact. The older members
 * instead reach a separate database named by the registry data source "LogErrorDSN", where each
 * contact is stored as rows of one method and its info. Recordsets are flattened to string lists
 * so whole results, including their order, are compared in one step.
 */
#include "platform/base/Error.h"
#include "platform/registry/Registry.h"
#include "tests/BWDB/NotifyFixture.h"

#include <functional>

using namespace tracelet;
using testing::errorKind;
using testing::makeRecord;
using testing::NotifyFixture;

namespace {

using Call = std::function<void(bwdb::Logs&)>;

// Reads one field from every row in recordset order and converts it to text, so comparisons also
// check sort order; a recordset with no rows gives an empty list.
QStringList column(const db::Recordset& rs, const QString& field)
{
    QStringList values;
    for (qsizetype i = 0; i < rs.recordCount(); ++i)
        values.append(rs.value(i, field).toString());
    return values;
}

// Keeps the field order the recordset reports, so a comparison checks column order as well as
// names.
QStringList fieldNames(const db::Recordset& rs)
{
    QStringList names;
    for (const db::Field& f : rs.fields())
        names.append(f.name);
    return names;
}

// An older-layout database registered as the data source "LogErrorDSN".
QString makeOlderSource(const QString& folder)
{
    const QString path = folder + QStringLiteral("/LogError.db");
    // The caller reuses the returned path to open its own connection, so it can inspect and seed
    // these tables directly.
    const db::Connection c(path);
    // Contact keeps one ContactMethod/ContactInfo pair per row rather than separate email and
    // pager columns; AUTOINCREMENT numbers the rows 1, 2, … in insertion order, which the event
    // rows seeded by olderContactsLiveInTheOlderSource rely on.
    for (const char* sql : {
             "CREATE TABLE Contact (ContactID INTEGER PRIMARY KEY AUTOINCREMENT, ContactName TEXT, ContactMethod TEXT, "
             "ContactInfo TEXT)",
             "CREATE TABLE RestoreRequest (RestoreRequestID INTEGER PRIMARY KEY, ApplicationID INTEGER, "
             "EventTypesID INTEGER, ContactID INTEGER)",
             "CREATE TABLE Events (EventID INTEGER PRIMARY KEY, EventTypesID INTEGER)",
             "CREATE TABLE ContactsMade (EventID INTEGER)",
         })
        c.execute(QString::fromLatin1(sql));
    // The DBQ value under this data source's key is how the older members find the file; without
    // it they raise DataSourceNotFound, as olderMembersNeedTheirDataSource checks.
    registry::write(registry::Hive::CurrentUser, QStringLiteral("Software\\ODBC\\ODBC.INI\\LogErrorDSN"),
                    QStringLiteral("DBQ"), path);
    return path;
}

} // namespace

class TestContacts : public QObject {
    Q_OBJECT

private slots:
    // The expected order holds whether or not the sort ignores case, since z, O and A fall in the
    // same order either way.
    void contactsAreListedByNameDescending()
    {
        NotifyFixture f;
        f.addContact(QStringLiteral("Adam"), QStringLiteral("adam@example.org"));
        f.addContact(QStringLiteral("zed"), QStringLiteral("zed@example.org"));
        // The apostrophe checks that the name reaches the table and comes back unaltered.
        f.addContact(QStringLiteral("O'Brien"), QStringLiteral("ob@example.org"));
        const db::Recordset rs = f.logs->GetContact();
        QCOMPARE(fieldNames(rs), (QStringList{QStringLiteral("ContactID"), QStringLiteral("ContactName"),
                                             QStringLiteral("ContactPager"), QStringLiteral("ContactEmail")}));
        QCOMPARE(column(rs, QStringLiteral("ContactName")),
                 (QStringList{QStringLiteral("zed"), QStringLiteral("O'Brien"), QStringLiteral("Adam")}));
    }

    void addingUnderAnExistingNameUpdatesThatContact()
    {
        NotifyFixture f;
        bool success = false;
        f.logs->AddEmailContact(QStringLiteral("Carol"), QStringLiteral("c@example.org"), QStringLiteral("11"),
                                QStringLiteral("22"), success);
        QVERIFY(success);
        // The name matches the first contact only when case is ignored; the row at 83 shows the
        // stored spelling is kept while email and both pagers are replaced.
        f.logs->AddEmailContact(QStringLiteral("CAROL"), QStringLiteral("new@example.org"), QStringLiteral("33"),
                                QStringLiteral("44"), success);
        QVERIFY(success);
        db::Recordset rows = f.open()->select(QStringLiteral("SELECT ContactName, ContactEmail, ContactPager, ContactPager2 FROM Contact"));
        QCOMPARE(rows.recordCount(), 1);
        QCOMPARE(rows.row(0), (QVariantList{QStringLiteral("Carol"), QStringLiteral("new@example.org"),
                                            QStringLiteral("33"), QStringLiteral("44")}));

        // A second raw row under the same name makes the name match two contacts; the add then
        // reports failure and writes no row with the new email.
        f.open()->execute(QStringLiteral("INSERT INTO Contact (ContactName) VALUES ('Carol')"));
        f.logs->AddEmailContact(QStringLiteral("Carol"), QStringLiteral("x@example.org"), QString(), QString(), success);
        QVERIFY(!success);
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactEmail = 'x@example.org'")).toInt(), 0);
    }

    void aContactNamedByARuleIsNotDeleted()
    {
        NotifyFixture f;
        f.commit({makeRecord()});
        f.addContact(QStringLiteral("Carol"), QStringLiteral("c@example.org"));
        f.addContact(QStringLiteral("Dave"), QStringLiteral("d@example.org"));
        f.subscribe(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        // Starts true so the false at 101 proves DeleteContact set it.
        bool success = true;
        // Refused while a notification rule names Carol; both contacts remain.
        f.logs->DeleteContact(QStringLiteral("Carol"), success);
        QVERIFY(!success);
        QCOMPARE(f.logs->GetContact().recordCount(), 2);

        // With no application or event type given, Carol's rule is removed, after which the delete
        // succeeds.
        f.logs->RemoveNotification(QStringLiteral("Carol"), std::nullopt, std::nullopt);
        f.logs->DeleteContact(QStringLiteral("Carol"), success);
        QVERIFY(success);
        QCOMPARE(column(f.logs->GetContact(), QStringLiteral("ContactName")), QStringList{QStringLiteral("Dave")});

        // An unknown name reports success and removes nothing.
        f.logs->DeleteContact(QStringLiteral("Nobody"), success);
        QVERIFY(success);
        QCOMPARE(f.logs->GetContact().recordCount(), 1);
    }

    // Expected names are in GetContact's descending order. A rename that differs only in case
    // succeeds and stores the new spelling; renaming onto "dave" fails because it matches Dave
    // ignoring case; an unknown old name fails. Every failing row leaves both names unchanged.
    void modifyingAContact_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("same name, new addresses") << QStringLiteral("Carol") << QStringLiteral("Carol") << true
                                                  << QStringList{QStringLiteral("Dave"), QStringLiteral("Carol")};
        QTest::newRow("renamed") << QStringLiteral("Carol") << QStringLiteral("Caroline") << true
                                 << QStringList{QStringLiteral("Dave"), QStringLiteral("Caroline")};
        QTest::newRow("case only") << QStringLiteral("Carol") << QStringLiteral("CAROL") << true
                                   << QStringList{QStringLiteral("Dave"), QStringLiteral("CAROL")};
        QTest::newRow("unknown old name") << QStringLiteral("Nobody") << QStringLiteral("Eve") << false
                                          << QStringList{QStringLiteral("Dave"), QStringLiteral("Carol")};
        QTest::newRow("onto another contact's name") << QStringLiteral("Carol") << QStringLiteral("dave") << false
                                                     << QStringList{QStringLiteral("Dave"), QStringLiteral("Carol")};
    }

    void modifyingAContact()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(bool, success);
        QFETCH(QStringList, names);
        NotifyFixture f;
        f.addContact(QStringLiteral("Carol"), QStringLiteral("c@example.org"));
        f.addContact(QStringLiteral("Dave"), QStringLiteral("d@example.org"));
        // Starts as the opposite of the expected outcome so the comparison at 144 proves
        // ModifyContact wrote it.
        bool result = !success;
        // Every row passes the same "ignored" values as the second and third arguments, so only
        // the old and new names decide the outcome.
        f.logs->ModifyContact(oldName, QStringLiteral("ignored"), QStringLiteral("ignored"), newName,
                              QStringLiteral("new@example.org"), QStringLiteral("99"), QStringLiteral("98"), result);
        QCOMPARE(result, success);
        QCOMPARE(column(f.logs->GetContact(), QStringLiteral("ContactName")), names);
        // Exactly one row carries the new email and both pagers after success and none after
        // failure, so a failed modify writes nothing.
        const int changed = f.open()->scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactEmail = "
                                                            "'new@example.org' AND ContactPager = '99' AND ContactPager2 = '98'")).toInt();
        QCOMPARE(changed, success ? 1 : 0);
    }

    void removingAContactWithItsRulesKeepsTheContact()
    {
        NotifyFixture f;
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("Saved")), makeRecord(QStringLiteral("App"), QStringLiteral("Opened"))});
        f.addContact(QStringLiteral("Carol"), QStringLiteral("c@example.org"));
        f.addContact(QStringLiteral("Dave"), QStringLiteral("d@example.org"));
        f.subscribe(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Carol"), QStringLiteral("Email"));
        // Carol gets two rules with different methods; both go, while Dave's rule and both
        // contacts stay.
        f.subscribe(QStringLiteral("App"), QStringLiteral("Opened"), QStringLiteral("Carol"), QStringLiteral("Pager"));
        f.subscribe(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Dave"), QStringLiteral("Email"));
        f.logs->DeleteContactNotifications(QStringLiteral("Carol"));
        QCOMPARE(column(f.logs->GetNotifications(), QStringLiteral("ContactName")), QStringList{QStringLiteral("Dave")});
        QCOMPARE(f.logs->GetContact().recordCount(), 2); // its older method column does not say "Email"
    }

    void olderMembersNeedTheirDataSource_data()
    {
        QTest::addColumn<Call>("call");
        bool success = false;
        // Each lambda holds its own copy of the out-flag and is mutable so the member can write
        // it; the test checks only the kind of error thrown.
        QTest::newRow("AddContact") << Call([success](bwdb::Logs& l) mutable {
            l.AddContact(QStringLiteral("Carol"), success);
        });
        QTest::newRow("AddPagerContact") << Call([success](bwdb::Logs& l) mutable {
            l.AddPagerContact(QStringLiteral("Carol"), QStringLiteral("1"), QString(), success);
        });
        QTest::newRow("DeletePagerContact") << Call([success](bwdb::Logs& l) mutable {
            l.DeletePagerContact(QStringLiteral("Carol"), success);
        });
        QTest::newRow("ModifyPagerContact") << Call([](bwdb::Logs& l) {
            l.ModifyPagerContact(QStringLiteral("Carol"), QStringLiteral("2"));
        });
        QTest::newRow("NotifyOfEvent") << Call([](bwdb::Logs& l) { l.NotifyOfEvent(); });
        QTest::newRow("CheckNotification") << Call([](bwdb::Logs& l) { l.CheckNotification(1); });
    }

    void olderMembersNeedTheirDataSource()
    {
        QFETCH(Call, call);
        NotifyFixture f;
        // Runs the call once before the test writes any DBQ entry, and again after pointing DBQ at
        // a file that does not exist; both calls must report DataSourceNotFound.
        QCOMPARE(errorKind([&] { call(*f.logs); }), QStringLiteral("DataSourceNotFound"));
        registry::write(registry::Hive::CurrentUser, QStringLiteral("Software\\ODBC\\ODBC.INI\\LogErrorDSN"),
                        QStringLiteral("DBQ"), f.config.filePath(QStringLiteral("missing.db")));
        QCOMPARE(errorKind([&] { call(*f.logs); }), QStringLiteral("DataSourceNotFound"));
        // The member must not create the missing file while looking for its data source.
        QVERIFY(!QFile::exists(f.config.filePath(QStringLiteral("missing.db"))));
    }

    void olderContactsLiveInTheOlderSource()
    {
        NotifyFixture f;
        const db::Connection older(makeOlderSource(f.config.path()));
        bool success = false;
        // One older contact becomes two rows, an invalid email and an invalid pager with empty
        // info, as 210 shows; the lower-case repeat at 203 fails as a duplicate.
        f.logs->AddContact(QStringLiteral("O'Brien"), success);
        QVERIFY(success);
        f.logs->AddContact(QStringLiteral("o'brien"), success);
        QVERIFY(!success);
        // Lists each older Contact row as "method:info" in ContactID order, so the email row comes
        // first and the pager row second.
        auto methods = [&] {
            return column(older.select(QStringLiteral("SELECT ContactMethod || ':' || ContactInfo AS m FROM Contact "
                                                      "ORDER BY ContactID")),
                          QStringLiteral("m"));
        };
        QCOMPARE(methods(), (QStringList{QStringLiteral("EmailInvalid:"), QStringLiteral("PagerInValid:")}));

        for (const bool passed : {true, false}) { // Success reports nothing: it stays as passed
            success = passed;
            // An upper-case name still finds the contact: the pager row turns valid with info 555,
            // and the third argument does not appear in any row.
            f.logs->AddPagerContact(QStringLiteral("O'BRIEN"), QStringLiteral("555"), QStringLiteral("ignored"), success);
            QCOMPARE(success, passed);
        }
        QCOMPARE(methods(), (QStringList{QStringLiteral("EmailInvalid:"), QStringLiteral("Pager:555")}));
        f.logs->ModifyPagerContact(QStringLiteral("O'Brien"), QStringLiteral("777"));
        QCOMPARE(methods(), (QStringList{QStringLiteral("EmailInvalid:"), QStringLiteral("Pager:777")}));

        older.execute(QStringLiteral("INSERT INTO Events VALUES (10, 3)"));
        // Links application 1 and event type 3 to ContactID 2, the pager row, so event 10 of type
        // 3 pairs with info 777.
        older.execute(QStringLiteral("INSERT INTO RestoreRequest VALUES (1, 1, 3, 2)"));
        older.execute(QStringLiteral("INSERT INTO ContactsMade VALUES (10)"));
        const db::Recordset pairs = f.logs->NotifyOfEvent();
        QCOMPARE(fieldNames(pairs), (QStringList{QStringLiteral("EventID"), QStringLiteral("ContactID"), QStringLiteral("ContactInfo"),
                                                QStringLiteral("ContactMethod"), QStringLiteral("ContactName")}));
        QCOMPARE(pairs.recordCount(), 1);
        QCOMPARE(pairs.value(0, QStringLiteral("ContactInfo")).toString(), QStringLiteral("777"));
        // CheckNotification finds the ContactsMade row only for event 10.
        QCOMPARE(f.logs->CheckNotification(10).recordCount(), 1);
        QCOMPARE(f.logs->CheckNotification(11).recordCount(), 0);

        success = true;
        // Deletes only the pager row, leaving the invalid email row.
        f.logs->DeletePagerContact(QStringLiteral("o'brien"), success);
        QVERIFY(success);
        QCOMPARE(methods(), QStringList{QStringLiteral("EmailInvalid:")});
    }
};

// Runs every private slot; the moc include below is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
