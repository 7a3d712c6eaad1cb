#pragma once

#include "tests/BWDB/Records.h"

#include <QDateTime>

namespace tracelet::testing {

// A committed log of 15 events with known numbers and time stamps:
//   1-12  application "App", project "Proj"; odd numbers "Saved", even ones
//         "Opened"; 5 logged by "bob", 8 on "PC2", 10 in category "Net";
//   13-14 application "O'Brien's App", project "Bob's Project", "Saved";
//   15    application "App", project "Other", "Saved".
// Event n is stamped n minutes after base(), except 3 (100 minutes, the
// newest) and 7 (6 minutes, the same moment as 6). Every event has the
// variables strFile = "file<n>" and lngCount = "<n>".
struct EventLogFixture : StoreFixture {
    static QDateTime base() { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }
    static int minutesOf(int event) { return event == 3 ? 100 : event == 7 ? 6 : event; }
    static QDateTime stampOf(int event) { return base().addSecs(60 * minutesOf(event)); }
    static QString stampText(int event) { return db::toIsoText(stampOf(event)); }

    EventLogFixture()
    {
        EventRecordList records;
        for (int n = 1; n <= 15; ++n) {
            const bool obrien = n == 13 || n == 14;
            EventRecord r = makeRecord(obrien ? QStringLiteral("O'Brien's App") : QStringLiteral("App"),
                                       n <= 12 && n % 2 == 0 ? QStringLiteral("Opened") : QStringLiteral("Saved"),
                                       {{QStringLiteral("strFile"), QStringLiteral("file%1").arg(n)},
                                        {QStringLiteral("lngCount"), QString::number(n)}},
                                       obrien ? QStringLiteral("Bob's Project") : n == 15 ? QStringLiteral("Other") : QStringLiteral("Proj"));
            if (n == 5)
                r.User = QStringLiteral("bob");
            if (n == 8)
                r.ComputerName = QStringLiteral("PC2");
            if (n == 10)
                r.Category = QStringLiteral("Net");
            records.append(r);
        }
        commit(records);
        const auto c = open();
        db::Transaction transaction(*c);
        for (int n = 1; n <= 15; ++n)
            c->execute(QStringLiteral("UPDATE Events SET TimeStamps = ? WHERE EventID = ?"), {stampText(n), n});
        transaction.commit();
    }

    // The event numbers of a recordset, in its order.
    static QList<qint32> eventIds(const db::Recordset& rs)
    {
        QList<qint32> ids;
        for (qsizetype r = 0; r < rs.recordCount(); ++r)
            ids.append(qint32(rs.value(r, u"EventID").toLongLong()));
        return ids;
    }

    // The values of a field, sorted (for answers without an order).
    static QStringList sortedValues(const db::Recordset& rs, int column = 0)
    {
        QStringList values;
        for (qsizetype r = 0; r < rs.recordCount(); ++r)
            values.append(rs.value(r, column).toString());
        values.sort();
        return values;
    }

    static QStringList fieldNames(const db::Recordset& rs)
    {
        QStringList names;
        for (const db::Field& f : rs.fields())
            names.append(f.name);
        return names;
    }
};

} // namespace tracelet::testing
