// Loading the open projects' events into the array as the log store's
// answers come, trimming the array to the configured window, and reading
// that window.

#include "BWDB/client/LogsProxy.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "TLAddin/monitor/ConfigSettings.h"
#include "TLAddin/monitor/EventLoad.h"
#include "TLAddin/monitor/EventRows.h"
#include "TLAddin/monitor/docAddIn.h"
#include "TLAddin/monitor/objLogs.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/base/Timers.h"
#include "platform/grid/GridView.h"
#include "platform/looks/StoredText.h"
#include "platform/pictures/CategoryPictures.h"
#include "platform/pictures/Pictures.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QProgressBar>

namespace tracelet::monitor {

namespace {

// A slice of a load: rows written at a time, and how long the window writes
// before it lets the environment go on.
constexpr qsizetype kSliceRows = 500;
constexpr qint64 kSliceMs = 15;

// A time as the log store takes it, to the millisecond.
QString storeTime(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Drops an answer whose pages are no longer wanted; it may be the sender of
// the signal being handled, so it goes once that is done.
void discard(std::unique_ptr<bwdb::PagedAnswer>& answer)
{
    if (!answer)
        return;
    answer->disconnect();
    answer.release()->deleteLater();
}

} // namespace

bool docAddIn::isLoading() const { return load_ != nullptr; }

void docAddIn::startLoad(EventLoad::Kind kind, qint32 MostRecent, const QDateTime& DateSince, const QDateTime& LastDate,
                         qint32 Offset)
{
    dropLoad();
    load_ = std::make_unique<EventLoad>();
    load_->kind = kind;
    load_->projects = openProjects();
    load_->MostRecent = MostRecent;
    load_->DateSince = DateSince;
    load_->LastDate = LastDate;
    load_->Offset = Offset;
    load_->serial = ++loadSerial_;
    if (kind == EventLoad::Kind::StartUp)
        wakeStore();
    else
        askNextProject();
}

void docAddIn::wakeStore()
{
    // The bus starts the store when it is not running and answers once it
    // is; a first call to it straight away would hold the window meanwhile.
    if (wakeConnection_.isEmpty())
        wakeConnection_ = QStringLiteral("tracelet-monitor-wake-%1").arg(quintptr(this));
    QDBusMessage start = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
    start.setArguments({QString::fromLatin1(bwdb::LogsProxy::kService), 0u});
    auto* started = new QDBusPendingCallWatcher(addin::connectToSessionBus(wakeConnection_).asyncCall(start), this);
    const quint64 serial = load_->serial;
    connect(started, &QDBusPendingCallWatcher::finished, this, [this, started, serial] {
        started->deleteLater();
        // Whatever the answer: a store that cannot be reached is reported by the load.
        if (load_ && load_->serial == serial)
            askNextProject();
    });
}

void docAddIn::inLoad(const QString& name, const std::function<void(guard::Procedure&)>& body)
{
    // A poll's failures go through the poll's "report once" filter.
    const bool poll = load_ && load_->kind == EventLoad::Kind::Poll;
    const bool wasPolling = std::exchange(polling_, polling_ || poll);
    handle(name, body);
    polling_ = wasPolling;
}

void docAddIn::askNextProject()
{
    if (!load_)
        return;
    if (load_->projects.isEmpty()) {
        endLoad(false);
        return;
    }
    EventLoad& l = *load_;
    l.project = l.projects.takeFirst();
    l.pages.clear();
    l.pageRow = 0;
    l.before = EventArray.rowCount();
    l.firstRow = -1;
    l.known.clear();
    l.categories.clear();
    l.count = 0;
    l.answered = false;
    GetAllEvents(l.project, l.MostRecent, l.DateSince, l.LastDate, l.Offset);
}

void docAddIn::GetAllEvents(const QString& ProjectName, qint32 MostRecent, const QDateTime& DateSince,
                            const QDateTime& LastDate, qint32)
{
    EventLoad* const l = load_.get();
    inLoad(QStringLiteral("GetAllEvents"), [&](guard::Procedure& p) {
        p(1, [&] {
            bwdb::LogsProxy& logs = objLogs();
            if (LastDate.isValid())
                l->answer = logs.ChooseEventsAsync(ProjectName, std::nullopt, storeTime(LastDate));
            else if (MostRecent > 0)
                l->answer = logs.ChooseEventsAsync(ProjectName, MostRecent);
            else if (DateSince.isValid())
                l->answer = logs.ChooseEventsAsync(ProjectName, std::nullopt, storeTime(DateSince));
            else
                l->answer = logs.ChooseEventsAsync(ProjectName);
        });
    });
    if (load_.get() != l)
        return;
    if (!l->answer) {
        // Not asked (reported): the project shows nothing new.
        finishProject();
        return;
    }
    connect(l->answer.get(), &bwdb::PagedAnswer::pageArrived, this, &docAddIn::pageArrived);
    connect(l->answer.get(), &bwdb::PagedAnswer::finished, this, &docAddIn::answerFinished);
    connect(l->answer.get(), &bwdb::PagedAnswer::failed, this, &docAddIn::answerFailed);
}

void docAddIn::pageArrived(const db::Recordset& rows)
{
    if (!load_)
        return;
    EventLoad& l = *load_;
    if (l.count == 0 && l.answer) {
        l.count = l.answer->totalRows();
        if (l.count > 0)
            inLoad(QStringLiteral("GetAllEvents"), [&](guard::Procedure& p) {
                p(3, [&] { addin::frmWaitRefresh::instance().ProgressBar1->setMaximum(l.count); });
            });
    }
    if (rows.recordCount() > 0)
        l.pages.push_back(rows);
    if (!l.pages.empty())
        slicer_.start();
}

void docAddIn::answerFinished()
{
    if (!load_)
        return;
    load_->answered = true;
    discard(load_->answer);
    if (load_->pages.empty())
        finishProject();
}

void docAddIn::answerFailed()
{
    if (!load_ || !load_->answer)
        return;
    EventLoad* const l = load_.get();
    const std::unique_ptr<bwdb::PagedAnswer>& answer = l->answer;
    bool again = false;
    bool raised = false;
    inLoad(QStringLiteral("GetAllEvents"), [&](guard::Procedure& p) {
        // Retry asks the store again; Ignore leaves the project as it is shown.
        p(1, [&] {
            if (!std::exchange(raised, true))
                answer->rethrow();
            again = true;
        });
    });
    if (load_.get() != l)
        return;
    discard(l->answer);
    if (again) {
        l->projects.prepend(l->project);
        askNextProject();
        return;
    }
    // Rows of the answer written already stay, in order.
    l->pages.clear();
    finishProject();
}

void docAddIn::writeSlice()
{
    if (!load_)
        return;
    EventLoad* const l = load_.get();
    QElapsedTimer clock;
    clock.start();
    inLoad(QStringLiteral("GetAllEvents"), [&](guard::Procedure& p) {
        while (!l->pages.empty() && clock.elapsed() < kSliceMs) {
            const db::Recordset& page = l->pages.front();
            if (l->firstRow < 0)
                p(5, [&] {
                    // An empty array starts at row 0 whatever the offset, so no blank row stays.
                    const qint32 offset = l->kind == EventLoad::Kind::Poll ? (l->written ? 1 : l->Offset)
                                                                           : (EventArray.rowCount() == 0 ? 0 : 1);
                    const int last = EventArray.rowCount() - 1;
                    l->firstRow = EventArray.rowCount() == 0 ? 0 : std::max(last, 0) + offset;
                    // An event already shown (a second project name differing
                    // only in case, a poll's answer overlapping the rows) is
                    // not shown twice.
                    l->known = rows::eventNumbers(EventArray, l->firstRow);
                });
            const qsizetype n = std::min(kSliceRows, page.recordCount() - l->pageRow);
            p(6, [&] {
                // The first slice goes where the project's rows start, the others after it.
                const int first = std::exchange(l->wroteAny, true) ? EventArray.rowCount() : l->firstRow;
                const int written = rows::writeEvents(EventArray, page, l->pageRow, n, first, l->known, colMaxLen, l->texts);
                // Each category of the load is looked up once.
                for (int row = first; row < first + written; ++row) {
                    const QString category = EventArray.value(row, Category).toText();
                    if (!l->categories.contains(category)) {
                        l->categories.insert(category);
                        setCategoryItem(row);
                    }
                }
            });
            l->pageRow += n;
            if (l->pageRow >= page.recordCount()) {
                l->pages.pop_front();
                l->pageRow = 0;
            }
        }
        p(6, [&] { addin::frmWaitRefresh::instance().ProgressBar1->setValue(int(EventArray.rowCount() - l->before)); });
    });
    if (load_.get() != l)
        return;
    // The rows so far are shown while the rest comes.
    TDBGrid1->bind(&EventArray);
    if (!l->pages.empty())
        slicer_.start();
    else if (l->answered)
        finishProject();
}

void docAddIn::finishProject()
{
    if (!load_)
        return;
    EventLoad* const l = load_.get();
    if (l->count > 0)
        inLoad(QStringLiteral("GetAllEvents"), [&](guard::Procedure& p) {
            p(7, [this] { rows::sortByTime(EventArray); });
            p(8, [&] { FilterXArray(l->MostRecent, l->DateSince); });
            p(9, [this] { Autosize(QString()); });
            p(10, [&] {
                bindAgain();
                approxCount = l->count;
            });
            p(11, [&] { WriteSysMessage(QString::number(l->count) + QStringLiteral(" events retrieved.")); });
        });
    if (load_.get() != l)
        return;
    // A poll's later projects follow the rows written (or the one row read again).
    l->written = l->written || EventArray.rowCount() != l->before || (l->Offset == 0 && l->before == 1);
    askNextProject();
}

void docAddIn::dropLoad()
{
    if (!load_)
        return;
    EventLoad& l = *load_;
    discard(l.answer);
    slicer_.stop();
    l.pages.clear();
    l.projects.clear();
    if (l.wroteAny && !terminated_) {
        // The rows of the answer written so far stay, in order.
        handle(QStringLiteral("GetAllEvents"), [this](guard::Procedure& p) {
            p(7, [this] { rows::sortByTime(EventArray); });
            p(10, [this] { bindAgain(); });
        });
    }
    endLoad(true);
}

void docAddIn::endLoad(bool dropped)
{
    if (!load_)
        return;
    const std::unique_ptr<EventLoad> done = std::move(load_);
    slicer_.stop();
    if (terminated_)
        return;
    switch (done->kind) {
    case EventLoad::Kind::StartUp:
        handle(QStringLiteral("UserDocument_Initialize"), [this](guard::Procedure& p) {
            p(6, [this] { TDBGrid1->refresh(); });
            p(7, [this] { timers::enable(tmrCheckDB); });
            p(8, [] {
                addin::frmWaitRefresh::Unload();
                QApplication::restoreOverrideCursor();
            });
        });
        break;
    case EventLoad::Kind::Poll: {
        const bool wasPolling = std::exchange(polling_, true);
        handle(QStringLiteral("tmrCheckDB_Timer"), [this](guard::Procedure& p) {
            p(6, [this] { Autosize(QString()); });
            p(7, [] { QApplication::restoreOverrideCursor(); });
        });
        polling_ = wasPolling;
        // A poll that went through ends the quiet: the next failure is reported.
        if (!dropped && !tickFailed_)
            pollFailure_.reset();
        break;
    }
    case EventLoad::Kind::Reload:
        QApplication::restoreOverrideCursor();
        bindAgain();
        break;
    }
    emit loadEnded();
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
