// Loading a project's events into the array, trimming it to the configured
// window, and reading that window.

#include "BWDB/client/LogsProxy.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "TLAddin/monitor/ConfigSettings.h"
#include "TLAddin/monitor/EventRows.h"
#include "TLAddin/monitor/docAddIn.h"
#include "TLAddin/monitor/objLogs.h"
#include "common/RuntimeGuard.h"
#include "platform/grid/GridView.h"
#include "platform/looks/StoredText.h"
#include "platform/pictures/CategoryPictures.h"
#include "platform/pictures/Pictures.h"

#include <QApplication>
#include <QProgressBar>

namespace tracelet::monitor {

namespace {

// A time as the log store takes it, to the millisecond.
QString storeTime(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

void docAddIn::GetAllEvents(const QString& ProjectName, qint32 MostRecent, const QDateTime& DateSince,
                            const QDateTime& LastDate, qint32 Offset)
{
    run(QStringLiteral("GetAllEvents"), [&](guard::Procedure& p) {
        std::optional<db::Recordset> events;
        p(1, [&] {
            bwdb::LogsProxy& logs = objLogs();
            if (LastDate.isValid())
                events = logs.ChooseEvents(ProjectName, std::nullopt, storeTime(LastDate));
            else if (MostRecent > 0)
                events = logs.ChooseEvents(ProjectName, MostRecent);
            else if (DateSince.isValid())
                events = logs.ChooseEvents(ProjectName, std::nullopt, storeTime(DateSince));
            else
                events = logs.ChooseEvents(ProjectName);
        });
        if (!events || events->recordCount() <= 0)
            return;
        const qint32 count = qint32(events->recordCount());
        p(3, [&] { addin::frmWaitRefresh::instance().ProgressBar1->setMaximum(count); });
        int first = 0;
        p(5, [&] {
            // An empty array starts at row 0 whatever the offset, so no blank row stays.
            const int last = EventArray.rowCount() - 1;
            first = EventArray.rowCount() == 0 ? 0 : std::max(last, 0) + Offset;
        });
        p(6, [&] {
            // An event already shown (a second project name differing only in
            // case, a poll's answer overlapping the rows) is not shown twice.
            const QSet<qint64> known = rows::eventNumbers(EventArray, first);
            const int written = rows::writeEvents(EventArray, *events, first, known, colMaxLen);
            // Each category of the load is looked up once.
            QSet<QString> categories;
            for (int row = first; row < first + written; ++row) {
                const QString category = EventArray.value(row, Category).toText();
                if (!categories.contains(category)) {
                    categories.insert(category);
                    setCategoryItem(row);
                }
            }
            addin::frmWaitRefresh::instance().ProgressBar1->setValue(count);
        });
        p(7, [this] { rows::sortByTime(EventArray); });
        p(8, [&] { FilterXArray(MostRecent, DateSince); });
        p(9, [this] { Autosize(QString()); });
        p(10, [&] {
            bindAgain();
            approxCount = count;
        });
        p(11, [&] { WriteSysMessage(QString::number(count) + QStringLiteral(" events retrieved.")); });
    });
}

void docAddIn::setCategoryItem(int row)
{
    const QString category = EventArray.value(row, Category).toText();
    if (InValueList(QStringLiteral("Category"), category))
        return;
    // Icon n is the picture n places after "Other" less one; a number
    // without a picture shows "Other".
    const qint64 icon = qint64(EventArray.value(row, Icon).number());
    const QString key = pictures::categoryPictureKey(CategoryIconBase - 14 + icon);
    TDBGrid1->column(QStringLiteral("Category")).addValueItem(grid::ValueItem::ofPicture(category, pictures::pixmap(key)));
}

void docAddIn::bindAgain()
{
    TDBGrid1->bind(&EventArray);
    TDBGrid1->clearCurrentRow();
    TDBGrid1->rebind();
}

void docAddIn::FilterXArray(qint32 MostRecent, const QDateTime& DateSince)
{
    run(QStringLiteral("FilterXArray"), [&](guard::Procedure& p) {
        p(1, [&] { rows::keepMostRecent(EventArray, MostRecent); });
        p(2, [&] { rows::dropOlderThan(EventArray, DateSince); });
    });
}

QDateTime docAddIn::GetDateSince()
{
    QDateTime since;
    run(QStringLiteral("GetDateSince"), [&](guard::Procedure& p) {
        QString block;
        double n = 0;
        p(1, [&] {
            block = config::get(QStringLiteral("LastTimeBlock"), QStringLiteral("Days"));
            n = looks::toSingle(config::get(QStringLiteral("LastTime"), QStringLiteral("0")));
        });
        if (n <= 0)
            return;
        const QDateTime now = QDateTime::currentDateTime();
        if (block == QStringLiteral("Days"))
            since = now.addMSecs(qint64(-n * 86400000.0));
        else if (block == QStringLiteral("Hours"))
            since = now.addMSecs(qint64(-n * 3600000.0));
        else if (block == QStringLiteral("Minutes"))
            since = now.addMSecs(qint64(-n * 60000.0));
    });
    return since;
}

qint32 docAddIn::mostRecentSetting()
{
    return looks::toLong(config::get(QStringLiteral("MostRecent"), QStringLiteral("0")));
}

} // namespace tracelet::monitor
