/*
 * Fetches a paged answer without blocking: the constructor sends the first call, firstArrived
 * reads the total, the page count and the result id and starts asking for further pages, and
 * nextArrived hands pages out through pageArrived, one per turn of the event loop, then emits
 * finished once every page has come and the rows add up to the total. Any failure goes through
 * fail, which keeps it for rethrow, drops the pending calls and emits failed. The counters asked_
 * and arrived_, the pending_ queue and the optional memory file are shared among these steps.
 */
#include "BWDB/client/PagedAnswer.h"

#include "BWDB/client/AnswerFile.h"
#include "BWDB/client/Unavailable.h"

#include "platform/db/RecordsetDBus.h"

#include <QPointer>

namespace tracelet::bwdb {

namespace {

// Pages asked for before the one being read has arrived.
constexpr std::size_t kPagesAhead = 4;

} // namespace

PagedAnswer::PagedAnswer(const QDBusConnection& connection, QString service, QString path, QString interfaceName,
                         QString member, const QVariantList& arguments)
    : connection_(connection), service_(std::move(service)), path_(std::move(path)),
      interface_(std::move(interfaceName)), member_(std::move(member)), arguments_(arguments)
{
    askFirst();
}

void PagedAnswer::askFirst()
{
    // The watcher is a child of this object, so it is destroyed with it if no answer has come by
    // then.
    auto* first = new QDBusPendingCallWatcher(ask(member_, arguments_), this);
    connect(first, &QDBusPendingCallWatcher::finished, this, &PagedAnswer::firstArrived);
}

PagedAnswer::~PagedAnswer() = default;

QDBusPendingCall PagedAnswer::ask(const QString& member, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, interface_, member);
    message.setArguments(arguments);
    return connection_.asyncCall(message, com::RemoteObject::kDefaultTimeoutMs);
}

void PagedAnswer::rethrow() const
{
    if (error_)
        std::rethrow_exception(error_);
}

void PagedAnswer::fail(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const com::BusError& failure) {
        // A bus error is kept in plain words; any other exception is kept as it was thrown.
        error = std::make_exception_ptr(inPlainWords(failure));
    } catch (...) {
    }
    error_ = error;
    done_ = true;
    // Destroying the pending watchers drops their connections, so no later reply reaches
    // nextArrived once the answer has failed.
    pending_.clear();
    emit failed();
}

bool PagedAnswer::handOver(const db::Recordset& rows)
{
    arrived_ += qint32(rows.recordCount());
    // A receiver of pageArrived may destroy this object; the QPointer detects that, and a false
    // result means no member may be touched afterwards.
    const QPointer<PagedAnswer> alive(this);
    emit pageArrived(rows);
    return !alive.isNull();
}

void PagedAnswer::firstArrived(QDBusPendingCallWatcher* watcher)
{
    // Goes after its signal, even when the receiver destroys this object.
    watcher->setParent(nullptr);
    watcher->deleteLater();
    db::Recordset rows;
    try {
        if (askedAgain(watcher->reply()))
            return;
        const QDBusMessage& reply = com::checked(watcher->reply());
        total_ = com::answer<qint32>(reply, 1);
        pageCount_ = com::answer<qint32>(reply, 2);
        resultId_ = com::answer<quint32>(reply, 3);
        // The next pages are on their way while this one is read.
        askAhead();
        rows = com::answer<db::Recordset>(reply, 0);
        fields_ = rows.fields();
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    // nextArrived runs at once so that a single-page answer finishes without waiting for another
    // reply.
    if (handOver(rows))
        nextArrived();
}

bool PagedAnswer::askedAgain(const QDBusMessage& reply)
{
    if (!recovery_ || reply.type() != QDBusMessage::ErrorMessage)
        return false;
    // When recovery gives a new address, the query starts over from its first call there, because
    // the NextRows calls depend on the result id from a first reply.
    const std::optional<com::ObjectAddress> again = recovery_(reply, true);
    if (!again)
        return false;
    service_ = again->owner;
    path_ = again->path;
    askFirst();
    return true;
}

void PagedAnswer::askAhead()
{
    // Where the connection passes descriptors, the other pages come at once
    // in a memory file, past the bus daemon.
    if (asked_ < pageCount_ && takesAnswerFiles(connection_)) {
        // Setting asked_ to pageCount_ keeps the NextRows loop below from sending anything: this
        // one call stands for every remaining page.
        asked_ = pageCount_;
        fileAsked_ = true;
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(
            ask(QStringLiteral("NextRowsFile"), {QVariant::fromValue(resultId_)}));
        connect(watcher.get(), &QDBusPendingCallWatcher::finished, this, &PagedAnswer::nextArrived);
        pending_.push_back(std::move(watcher));
    }
    // With 10 pages and no descriptor passing, asked_ goes from 1 to 5 on the first pass; each
    // page later taken in arrivedPage lets one more call go out.
    for (; asked_ < pageCount_ && pending_.size() < kPagesAhead; ++asked_) {
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(
            ask(QStringLiteral("NextRows"), {QVariant::fromValue(resultId_)}));
        connect(watcher.get(), &QDBusPendingCallWatcher::finished, this, &PagedAnswer::nextArrived);
        pending_.push_back(std::move(watcher));
    }
}

// The next page that has arrived: from the bus's answers, or from the memory
// file once it is open.
std::optional<db::Recordset> PagedAnswer::arrivedPage()
{
    if (file_)
        return file_->atEnd() ? std::nullopt : std::optional(file_->nextPage());
    if (pending_.empty() || !pending_.front()->isFinished())
        return std::nullopt;
    // Goes after its signal, even when the receiver destroys this object.
    QDBusPendingCallWatcher* next = pending_.front().release();
    pending_.pop_front();
    next->deleteLater();
    // The recovery sees an error reply before the reply is checked and thrown, here and in the
    // AnswerFile constructor.
    if (recovery_ && next->reply().type() == QDBusMessage::ErrorMessage)
        recovery_(next->reply(), false);
    if (fileAsked_) {
        file_ = std::make_unique<AnswerFile>(next->reply(), member_);
        if (file_->fields() != fields_)
            throw incompleteResult(QStringLiteral("a page of %1 has other fields").arg(member_));
        // Once the file is open, the first page from it is read straight away.
        return arrivedPage();
    }
    // The slot just freed is refilled before this page is read.
    askAhead();
    db::Recordset rows = com::answer<db::Recordset>(com::checked(next->reply()));
    if (rows.fields() != fields_)
        throw incompleteResult(QStringLiteral("a page of %1 has other fields").arg(member_));
    return rows;
}

bool PagedAnswer::morePagesArrived() const
{
    return file_ ? !file_->atEnd() : !pending_.empty() && pending_.front()->isFinished();
}

// Hands over the next page when it has come, one per turn of the event
// loop (reading a page takes a while); ends after the last.
void PagedAnswer::nextArrived()
{
    if (!done_) {
        std::optional<db::Recordset> rows;
        try {
            rows = arrivedPage();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        if (rows) {
            if (!handOver(*rows))
                return;
            if (morePagesArrived()) {
                QMetaObject::invokeMethod(this, &PagedAnswer::nextArrived, Qt::QueuedConnection);
                return;
            }
        }
    }
    // Ends only when nothing is pending, nothing is left to ask for and no arrived page is still
    // unread.
    if (done_ || !pending_.empty() || asked_ < pageCount_ || morePagesArrived())
        return;
    // A total of 250 with 240 rows handed over fails with "<member> gave 240 of 250 rows" instead
    // of finishing.
    if (arrived_ != total_) {
        fail(std::make_exception_ptr(
            incompleteResult(QStringLiteral("%1 gave %2 of %3 rows").arg(member_).arg(arrived_).arg(total_))));
        return;
    }
    done_ = true;
    emit finished();
}

} // namespace tracelet::bwdb
