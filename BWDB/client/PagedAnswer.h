#pragma once

#include "platform/com/RemoteObject.h"
#include "platform/db/Recordset.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace tracelet::bwdb {

class AnswerFile;

// The answer of a paged member as it comes in, without waiting: each page is
// handed over by pageArrived() in order, the pages after the first coming at
// once in a memory file where the connection passes descriptors, or else a
// few asked for ahead so the log store sends them while one is read;
// finished() follows the last.
// A failure (an error answer, a page with other fields, fewer rows than
// announced) ends it with failed(); rethrow() then throws it as the waiting
// form would. Destroying the object drops whatever is still to come; a
// receiver may do so from its slot: nothing of the object is used after a
// signal whose receiver deleted it.
class PagedAnswer : public QObject {
    Q_OBJECT

public:
    // Calls `member` of the object at `path` of `service` on `connection`.
    PagedAnswer(const QDBusConnection& connection, QString service, QString path, QString interfaceName,
                QString member, const QVariantList& arguments);
    ~PagedAnswer() override;

    // The rows the whole answer holds; -1 until the first page has come.
    qint32 totalRows() const { return total_; }
    qint32 rowsArrived() const { return arrived_; }
    bool isFinished() const { return done_; }
    // Throws the failure failed() announced; nothing when there is none.
    // Failures that mean the log store is not there come in plain words.
    void rethrow() const;
    // What the proxy does with an error answer (com::RemoteObject::recover):
    // an answer that reached no object is asked for again where it says.
    void setRecovery(com::RemoteObject::Recovery recovery) { recovery_ = std::move(recovery); }

signals:
    void pageArrived(const tracelet::db::Recordset& rows);
    void finished();
    void failed();

private:
    void askFirst();
    void firstArrived(QDBusPendingCallWatcher* watcher);
    // Asks the first page again after a recovery; false when there is nothing to ask again.
    bool askedAgain(const QDBusMessage& reply);
    void nextArrived();
    void askAhead();
    std::optional<db::Recordset> arrivedPage();
    bool morePagesArrived() const;
    QDBusPendingCall ask(const QString& member, const QVariantList& arguments) const;
    // Hands a page over; false when the receiver destroyed this object.
    bool handOver(const db::Recordset& rows);
    void fail(std::exception_ptr error);

    QDBusConnection connection_;
    QString service_;
    QString path_;
    QString interface_;
    QString member_;
    QVariantList arguments_;
    com::RemoteObject::Recovery recovery_;
    QList<db::Field> fields_;
    qint32 total_ = -1;
    qint32 arrived_ = 0;
    qint32 pageCount_ = 0;
    qint32 asked_ = 1;
    quint32 resultId_ = 0;
    bool done_ = false;
    std::deque<std::unique_ptr<QDBusPendingCallWatcher>> pending_;
    bool fileAsked_ = false;
    std::unique_ptr<AnswerFile> file_;
    std::exception_ptr error_;
};

} // namespace tracelet::bwdb
