#pragma once

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QVariant>

// Rows as the event query hands them to a window: the 14 event fields of the
// 18-column event grid (ID to Notified), drawn from 200 applications, 2,000
// event names with 40-character descriptions, 60 categories, 20 users and
// machines, in time order.
inline QList<QVariantList> makeEventRows(int count)
{
    QRandomGenerator random(2000);
    const auto pick = [&](const QString& stem, int variety) {
        return stem + QString::number(random.bounded(variety));
    };
    QList<QString> descriptions;
    for (int i = 0; i < 2000; ++i)
        descriptions << QStringLiteral("Description of event %1 ").arg(i, 4, 10, QChar(u'0')).leftJustified(40, u'.');
    static const QString severities[] = {QStringLiteral("Low"), QStringLiteral("Moderate"), QStringLiteral("High")};
    QList<QVariantList> rows;
    rows.reserve(count);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int id = 1; id <= count; ++id) {
        const int name = int(random.bounded(2000));
        rows.append(QVariantList{
            qint64(id), random.bounded(5) == 0, severities[random.bounded(3)], start.addMSecs(qint64(id) * 1500),
            pick(QStringLiteral("Application "), 200), qint64(random.bounded(1, 61)), pick(QStringLiteral("Category "), 60),
            QStringLiteral("Event name %1").arg(name), pick(QStringLiteral("Project "), 400),
            pick(QStringLiteral("cmdFunction_Click"), 500), descriptions[name], pick(QStringLiteral("user"), 20),
            pick(QStringLiteral("MACHINE-"), 20), QStringLiteral("No")});
    }
    return rows;
}
