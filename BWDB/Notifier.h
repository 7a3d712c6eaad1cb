#pragma once

#include "BWDB/Notification.h"

#include "platform/base/Error.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <optional>
#include <stop_token>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;

// The log store's notifier (the hidden "Page Form"): a build pass gathers
// committed events in state "No" that a rule names into pending notifications
// (the events become "Queued"), and a send pass mails or pages each contact
// and writes the outcome into exactly the events the notification covers.
//
// Lives on the server's thread. Mail and pages travel on worker threads with
// time limits and report back through queued calls, so no transfer holds up
// the server's other clients. Every failure of a pass is logged per item and
// the timers keep running; a build pass that fails is tried again by its timer.
//
// At the end a transfer that may have reached its contact is never left to be
// sent again: when its answer was not heard, its failure is final.
class Notifier : public QObject {
    Q_OBJECT

public:
    static constexpr int kBuildIntervalMs = 15000;
    static constexpr int kSendIntervalMs = 60000;
    static constexpr int kAutoUnloadIntervalMs = 30000;
    // A mail is given up after its sixth failed attempt, a page likewise.
    static constexpr qint32 kAttempts = 6;
    // How long the end waits for transfers under way before it stops them, so
    // a log store started meanwhile gets the database well within the bus's
    // time limit for starting a service.
    static constexpr int kEndWaitMs = 5000;

    // The build timer runs from creation. Events that an ended process left
    // "Queued" are gathered again by the first build pass.
    explicit Notifier(const EventDatabase& database, QObject* parent = nullptr);
    // Waits for transfers under way (kEndWaitMs at most, then stops them) and
    // writes the outcome of every one that is decided.
    ~Notifier() override;

    // A new Logs object or a commit pass: the build timer is enabled (a running
    // one is not restarted) and the idle marker stopped.
    void wake();

    // How the notifier's reads and writes of the database take their turns:
    // `work` runs (on no thread of the notifier's: it touches nothing of
    // it), then `done` gets its outcome on this object's thread. Unless
    // set, both run at once on this thread.
    using Turns = std::function<void(std::function<void()> work, std::function<void(const std::optional<Error>&)> done)>;
    void setTurns(Turns turns) { turns_ = std::move(turns); }
    // Whether a build pass is under way (its turn on the database still to come).
    bool building() const { return building_; }

    // The timers' handlers; public so tests can run a pass at once.
    void buildPass();
    void sendPass();

    const colNotifications& pending() const { return colPending_; }
    int transfersInFlight() const { return inFlight_; }
    const QString& status() const { return lblStatus_; }
    const QString& status2() const { return lblStatus2_; }
    qint32 emptyPolls() const { return lngEmptyPolls_; }
    bool buildTimerActive() const { return tmrBuildQueue_.isActive(); }
    bool sendTimerActive() const { return tmrProcessQueue_.isActive(); }
    bool autoUnloadActive() const { return tmrAutoUnload_.isActive(); }

signals:
    // A sending attempt ended; `status` is the outcome when it was the last
    // attempt, empty while the notification stays pending.
    void attemptFinished(const QString& key, qint32 connectCounter, const QString& status);
    // The outcome was written and the notification left the pending list.
    void outcomeWritten(const QString& key, const QString& status);

private:
    struct Row;
    struct PageResult {
        qint16 code = -1; // the paging library's result
        QString status;
    };

    struct Gathered;

    // The build pass's work on the database, on its turn.
    static void gather(const EventDatabase& database, bool recover, Gathered& gathered);
    static void recoverQueued(const db::Connection& c);
    static QList<Row> selectRows(const db::Connection& c);
    // The notifications to send of one event, its rows marked "Queued".
    static QList<Row> gatherEvent(const db::Connection& c, const QList<Row>& rows);
    // The build pass's end on this thread.
    void gathered(const Gathered& gathered);
    void runTurn(std::function<void()> work, std::function<void(const std::optional<Error>&)> done);

    void SendEmail(const NotificationPtr& n);
    void SendPage(const NotificationPtr& n);
    void attemptEnded(const NotificationPtr& n, bool decided, const QString& status);
    bool finalAtTheEnd(const clsNotification& n, bool unconfirmed) const;
    void finish(const NotificationPtr& n, const QString& status);
    void writeOutcome(const NotificationPtr& n);
    bool coveredByAnother(const NotificationPtr& n, const CoveredEvent& e) const;
    void settleTimers();
    void autoUnload();
    void finishTransfers();

    template <typename Result, typename Work, typename Done>
    void offThread(Work work, Done done);

    const EventDatabase& database_;
    colNotifications colPending_;
    qint32 lngEmptyPolls_ = 0;
    quint64 lastKey_ = 0;
    bool recovered_ = false;
    bool ending_ = false;
    Turns turns_;
    bool building_ = false;
    int inFlight_ = 0;
    QString lblStatus_;
    QString lblStatus2_;
    QTimer tmrBuildQueue_;
    QTimer tmrProcessQueue_;
    QTimer tmrAutoUnload_;
    std::stop_source stopTransfers_;
    QThreadPool transfers_;
};

} // namespace tracelet::bwdb
