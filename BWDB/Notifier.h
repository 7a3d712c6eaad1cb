#pragma once

#include "BWDB/Notification.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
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

    // While `held` says so (the log store's intake writes the database on
    // its own thread), a build pass does not wait for the database on this
    // thread: it is held until resumeBuild().
    void holdBuildsWhile(std::function<bool()> held) { buildsHeld_ = std::move(held); }
    // Runs the build pass that was held, if any.
    void resumeBuild();
    bool buildHeld() const { return buildHeld_; }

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

    void recoverQueued(const db::Connection& c);
    QList<Row> selectRows(const db::Connection& c) const;
    bool gatherRows(const db::Connection& c, const QList<Row>& rows);
    void gatherEvent(const db::Connection& c, const QList<Row>& rows);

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
    std::function<bool()> buildsHeld_;
    bool buildHeld_ = false;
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
