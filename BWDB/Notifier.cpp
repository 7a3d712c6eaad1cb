#include "BWDB/Notifier.h"

#include "BWDB/EmailNotification.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/PagerNotification.h"
#include "platform/base/Error.h"
#include "platform/base/Timers.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/mail/Smtp.h"
#include "platform/pager/PowerPage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcNotify, "tracelet.bwdb.notify")

namespace tracelet::bwdb {

namespace {

const QString kNotified = QStringLiteral("Notified");

// One event paired with one rule that names its type; rows of one event come together.
const QString kSelection = QStringLiteral(
    "SELECT Events.EventID, Events.TimeStamps, Events.ClientMachine, Application.ApplicationName, "
    "EventGroups.EventGroupsString, \"Function\".FunctionName, EventTypes.EventTypesString, "
    "EventTypes.EventTypesDescription, Severity.SeverityString, Project.ProjectName, \"User\".UserName, "
    "Contact.ContactID, Contact.ContactName, Notifications.ContactMethod, Contact.ContactEmail, "
    "Contact.ContactPager, Contact.ContactPager2 "
    "FROM Events, Application, EventGroups, \"Function\", EventTypes, Severity, Project, \"User\", Notifications, Contact "
    "WHERE Events.Notified = 'No' AND Events.ProjectID = Project.ProjectID "
    "AND Events.EventGroupsID = EventGroups.EventGroupsID AND EventGroups.ProjectID = Project.ProjectID "
    "AND Events.EventTypesID = EventTypes.EventTypesID AND EventTypes.ProjectID = Project.ProjectID "
    "AND Events.FunctionID = \"Function\".FunctionID AND Project.ProjectID = \"Function\".ProjectID "
    "AND Project.ProjectID = Severity.ProjectID AND Events.SeverityID = Severity.SeverityID "
    "AND Events.ApplicationID = Application.ApplicationID AND \"User\".UserNameID = Events.UserNameID "
    "AND Notifications.ApplicationID = Application.ApplicationID AND Notifications.EventTypesID = Events.EventTypesID "
    "AND Notifications.ContactID = Contact.ContactID "
    "ORDER BY Events.TimeStamps, Events.EventID, Notifications.RestoreRequestID");

// An event several notifications cover keeps a failure rather than "Notified".
QString combined(const QString& held, const QString& status)
{
    if (status != kNotified || held.isEmpty())
        return status;
    return held;
}

// Who a notification goes to: one contact by one method.
QString contactKey(qint64 contactId, const QString& method)
{
    return QString::number(contactId) + u'|' + method;
}

// The outcomes of an event's other notifications that ended earlier (in this
// process or before a restart), in the order they ended.
class HeldOutcomes {
public:
    explicit HeldOutcomes(const db::Connection& c)
        : hold_(c, QStringLiteral("INSERT OR REPLACE INTO NotificationOutcomes "
                                  "(EventID, TimeStamps, ContactID, ContactMethod, Outcome) VALUES (?, ?, ?, ?, ?)")),
          read_(c, QStringLiteral("SELECT ContactID, ContactMethod, Outcome FROM NotificationOutcomes "
                                  "WHERE EventID = ? AND TimeStamps = ? ORDER BY rowid")),
          release_(c, QStringLiteral("DELETE FROM NotificationOutcomes WHERE EventID = ? AND TimeStamps = ?")),
          settle_(c, QStringLiteral("UPDATE Events SET Notified = ? WHERE EventID = ? AND TimeStamps = ? "
                                    "AND Notified = 'Queued'"))
    {
    }

    void hold(const CoveredEvent& e, qint64 contactId, const QString& method, const QString& status)
    {
        hold_.run({e.eventId, e.timeStamps, contactId, method, status});
    }

    QSet<QString> contactsReached(const CoveredEvent& e)
    {
        QSet<QString> reached;
        for (bool more = read_.run({e.eventId, e.timeStamps}); more; more = read_.next())
            reached.insert(contactKey(read_.value(0).toLongLong(), read_.value(1).toString()));
        return reached;
    }

    // Writes the event's outcome: `status` (empty when no notification of it
    // is left) joined with the held ones, which are then dropped.
    void settle(const CoveredEvent& e, const QString& status)
    {
        QString outcome;
        for (bool more = read_.run({e.eventId, e.timeStamps}); more; more = read_.next())
            outcome = combined(outcome, read_.value(2).toString());
        if (!status.isEmpty())
            outcome = combined(outcome, status);
        settle_.run({outcome, e.eventId, e.timeStamps});
        release_.run({e.eventId, e.timeStamps});
    }

private:
    db::Statement hold_;
    db::Statement read_;
    db::Statement release_;
    db::Statement settle_;
};

QString describe(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

struct Notifier::Row {
    CoveredEvent event;
    clsNotification notification;
};

Notifier::Notifier(const EventDatabase& database, QObject* parent)
    : QObject(parent), database_(database)
{
    setObjectName(QStringLiteral("Page Form"));
    tmrBuildQueue_.setInterval(timers::scaled(kBuildIntervalMs));
    tmrProcessQueue_.setInterval(timers::scaled(kSendIntervalMs));
    tmrAutoUnload_.setInterval(timers::scaled(kAutoUnloadIntervalMs));
    connect(&tmrBuildQueue_, &QTimer::timeout, this, &Notifier::buildPass);
    connect(&tmrProcessQueue_, &QTimer::timeout, this, &Notifier::sendPass);
    connect(&tmrAutoUnload_, &QTimer::timeout, this, &Notifier::autoUnload);
    transfers_.setMaxThreadCount(4);
    tmrBuildQueue_.start();
}

Notifier::~Notifier()
{
    finishTransfers();
}

// A transfer that finished must not go out again after the next start: wait
// for those under way, stopping those that take too long, take their answers
// (queued calls that no event loop will run any more) and write every outcome
// that is decided. A stopped transfer that cannot have reached its contact
// stays pending, so its events stay "Queued" for the next process.
void Notifier::finishTransfers()
{
    ending_ = true;
    if (!transfers_.waitForDone(kEndWaitMs)) {
        stopTransfers_.request_stop();
        transfers_.waitForDone();
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    for (const NotificationPtr& n : colPending_.items()) {
        if (colPending_.contains(n) && n->outcome)
            writeOutcome(n);
    }
}

// Runs `work` on a worker thread and `done` with its result back on this
// object's thread. The destructor waits for the workers, so `this` outlives them.
template <typename Result, typename Work, typename Done>
void Notifier::offThread(Work work, Done done)
{
    ++inFlight_;
    transfers_.start([this, work = std::move(work), done = std::move(done)]() mutable {
        Result result = work();
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done), result = std::move(result)]() mutable {
                --inFlight_;
                done(result);
            },
            Qt::QueuedConnection);
    });
}

void Notifier::wake()
{
    timers::enable(tmrBuildQueue_);
    timers::disable(tmrAutoUnload_);
}

// ---- build pass

struct Notifier::Gathered {
    bool recovered = false;
    qsizetype rows = 0;
    QString lastContact;
    QList<Row> toSend;
    bool allGathered = true;
};

void Notifier::runTurn(std::function<void()> work, std::function<void(const std::optional<Error>&)> done)
{
    if (turns_)
        turns_(std::move(work), std::move(done));
    else
        done(errorOf(work));
}

void Notifier::buildPass()
{
    if (std::exchange(building_, true))
        return; // one at a time: the one under way gathers what this one would
    auto result = std::make_shared<Gathered>();
    runTurn([database = database_, recover = !recovered_, result] { gather(database, recover, *result); },
            [self = QPointer<Notifier>(this), result](const std::optional<Error>& error) {
                if (!self)
                    return;
                self->building_ = false;
                if (error) {
                    qCWarning(lcNotify) << "build pass:" << error->message() << "- tried again by the next pass";
                    return; // the build timer stays enabled
                }
                self->gathered(*result);
            });
}

// Gathers event by event; an event that fails stays "No" and the others go on.
void Notifier::gather(const EventDatabase& database, bool recover, Gathered& gathered)
{
    const auto c = database.open();
    if (recover)
        recoverQueued(*c);
    gathered.recovered = true;
    const QList<Row> rows = selectRows(*c);
    gathered.rows = rows.size();
    if (!rows.isEmpty())
        gathered.lastContact = rows.last().notification.ContactName;
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype end = first + 1;
        while (end < rows.size() && rows[end].event == rows[first].event)
            ++end;
        try {
            gathered.toSend += gatherEvent(*c, rows.mid(first, end - first));
        } catch (const std::exception& error) {
            gathered.allGathered = false;
            qCWarning(lcNotify) << "event" << rows[first].event.eventId << "stays \"No\":" << describe(error);
        }
        first = end;
    }
}

void Notifier::gathered(const Gathered& gathered)
{
    recovered_ = recovered_ || gathered.recovered;
    if (gathered.rows == 0) {
        lblStatus_ = QStringLiteral("No Notifications");
        lblStatus2_ = QStringLiteral("%1 %2").arg(colPending_.Count()).arg(lngEmptyPolls_);
        ++lngEmptyPolls_;
        timers::enable(tmrAutoUnload_);
    } else {
        timers::disable(tmrAutoUnload_);
        for (const Row& row : gathered.toSend) {
            clsNotification n = row.notification;
            n.Key = QString::number(++lastKey_);
            const QString key = n.Key;
            colPending_.Add(std::move(n), key);
        }
        lblStatus_ = gathered.lastContact;
        lblStatus2_ = QString::number(gathered.rows);
        timers::enable(tmrProcessQueue_);
        if (!gathered.allGathered)
            return; // the next pass tries the others again
    }
    timers::disable(tmrBuildQueue_);
}

// Notifications live only in memory: what an ended process left "Queued" is
// gathered again, except for the contacts its held outcomes say were reached.
// Runs once, before anything of this process is pending.
void Notifier::recoverQueued(const db::Connection& c)
{
    db::Transaction transaction(c);
    c.execute(QStringLiteral(
        "DELETE FROM NotificationOutcomes WHERE NOT EXISTS (SELECT 1 FROM Events WHERE "
        "Events.EventID = NotificationOutcomes.EventID AND Events.TimeStamps = NotificationOutcomes.TimeStamps "
        "AND Events.Notified = 'Queued')"));
    c.execute(QStringLiteral("UPDATE Events SET Notified = 'No' WHERE Notified = 'Queued'"));
    transaction.commit();
}

QList<Notifier::Row> Notifier::selectRows(const db::Connection& c)
{
    db::Statement query(c, kSelection);
    QList<Row> rows;
    for (bool more = query.run(); more; more = query.next()) {
        Row row;
        row.event = CoveredEvent{query.value(0).toInt(), query.value(1).toString()};
        clsNotification& n = row.notification;
        EventRecord& e = n.EventData;
        e.ComputerName = query.value(2).toString();
        e.Application = query.value(3).toString();
        e.Category = query.value(4).toString();
        e.MethodName = query.value(5).toString();
        e.EventName = query.value(6).toString();
        e.Comment = query.value(7).toString();
        e.Severity = query.value(8).toString();
        e.ProjectName = query.value(9).toString();
        e.User = query.value(10).toString();
        n.ContactID = query.value(11).toLongLong();
        n.ContactName = query.value(12).toString();
        n.NotifyMethod = query.value(13).toString();
        n.ContactEmail = query.value(14).toString();
        n.PagerID = query.value(15).toString();
        n.PagerAccessNumber = query.value(16).toString();
        n.EventID = row.event.eventId;
        n.EventRepetitions = 1;
        n.ConnectCounter = 0;
        n.Covered = {row.event};
        rows.append(std::move(row));
    }
    return rows;
}

// One event with every rule that names it: all its notifications are gathered,
// or none and the event stays "No" for the next pass. A contact that an
// earlier process reached is not sent to again; when every one was, the event
// takes its outcome at once.
QList<Notifier::Row> Notifier::gatherEvent(const db::Connection& c, const QList<Row>& rows)
{
    const CoveredEvent& event = rows.first().event;
    QList<std::pair<QString, QString>> variables;
    db::Statement read(c, QStringLiteral(
        "SELECT VariableName, VariableValue FROM EventVariables WHERE EventID = ? ORDER BY rowid"));
    for (bool more = read.run({event.eventId}); more; more = read.next())
        variables.append({read.value(0).toString(), read.value(1).toString()});

    db::Transaction transaction(c);
    db::Statement mark(c, QStringLiteral(
        "UPDATE Events SET Notified = 'Queued' WHERE EventID = ? AND TimeStamps = ? AND Notified = 'No'"));
    mark.run({event.eventId, event.timeStamps});
    if (mark.changes() != 1)
        return {}; // the event changed since it was selected

    HeldOutcomes held(c);
    const QSet<QString> reached = held.contactsReached(event);
    QList<Row> toSend;
    for (const Row& row : rows) {
        if (!reached.contains(contactKey(row.notification.ContactID, row.notification.NotifyMethod))) {
            toSend.append(row);
            toSend.last().notification.Variables = variables;
        }
    }
    if (toSend.isEmpty())
        held.settle(event, QString());
    transaction.commit();
    return toSend;
}

// ---- send pass

void Notifier::sendPass()
{
    for (const NotificationPtr& n : colPending_.items()) {
        if (!colPending_.contains(n) || n->inFlight)
            continue;
        try {
            if (n->outcome)
                writeOutcome(n); // sent already: only its outcome is still to write
            else if (n->NotifyMethod == u"Pager")
                SendPage(n);
            else if (n->NotifyMethod == u"Email")
                SendEmail(n);
        } catch (const std::exception& error) {
            qCWarning(lcNotify) << "notification" << n->Key << "to" << n->ContactName << ":" << describe(error);
        }
    }
    settleTimers();
}

void Notifier::SendEmail(const NotificationPtr& n)
{
    const bool available = mail::available();
    lblStatus_ = QString::fromLatin1(available ? "True" : "False") + QStringLiteral(" Emailing ") + n->ContactName;
    if (!available) {
        ++n->ConnectCounter;
        attemptEnded(n, true, mailNotSupported());
        return;
    }
    mail::Account account;
    try {
        account = mail::loadAccount();
    } catch (const Error& error) {
        qCWarning(lcNotify) << "mail settings:" << error.message();
        ++n->ConnectCounter;
        attemptEnded(n, true, mailAttempt(mail::Result{mail::errors::LoginFailure, true, error.message()}).status);
        return;
    }
    const mail::Message message = NotificationEmail(*n, QDateTime::currentDateTime());
    n->inFlight = true;
    offThread<mail::Result>([message, account, stop = stopTransfers_.get_token()] { return mail::send(message, account, stop); },
                            [this, n](const mail::Result& result) {
                                const MailAttempt attempt = mailAttempt(result);
                                ++n->ConnectCounter;
                                attemptEnded(n, n->ConnectCounter >= kAttempts || attempt.errorNumber == 0
                                                    || finalAtTheEnd(*n, result.unconfirmed),
                                             attempt.status);
                            });
}

void Notifier::SendPage(const NotificationPtr& n)
{
    lblStatus_ = QStringLiteral("Paging ") + n->ContactName;
    const QString message = PagerMessage(*n);
    const PagerSettings settings = PagerSettings::read();
    const QString access = n->PagerAccessNumber;
    const QString id = n->PagerID;
    n->inFlight = true;
    offThread<PageResult>(
        [settings, access, id, message, stop = stopTransfers_.get_token()] {
            PageResult result;
            result.code = CallPowerPage(settings, access, id, message, result.status, stop);
            return result;
        },
        [this, n](const PageResult& result) {
            if (result.code == pager::Delivered) {
                attemptEnded(n, true, kNotified);
                return;
            }
            ++n->ConnectCounter;
            attemptEnded(n, n->ConnectCounter >= kAttempts || finalAtTheEnd(*n, result.code == pager::Unconfirmed),
                         QStringLiteral("Page error: ") + result.status.trimmed());
        });
}

void Notifier::attemptEnded(const NotificationPtr& n, bool decided, const QString& status)
{
    n->inFlight = false;
    if (decided)
        finish(n, status);
    emit attemptFinished(n->Key, n->ConnectCounter, decided ? status : QString());
    settleTimers();
}

// The next process would send again what may have arrived: while this one
// ends, such an attempt's failure is its outcome.
bool Notifier::finalAtTheEnd(const clsNotification& n, bool unconfirmed) const
{
    if (!ending_ || !unconfirmed)
        return false;
    qCWarning(lcNotify) << "the log store ends while the" << n.NotifyMethod << "notification to" << n.ContactName
                        << "is unconfirmed: it may have arrived and is not sent again";
    return true;
}

void Notifier::finish(const NotificationPtr& n, const QString& status)
{
    n->outcome = status;
    writeOutcome(n);
}

// The outcome goes to exactly the events the notification covers, and only
// while they are still "Queued" under the same time stamp. For an event that
// another pending notification covers too it is held in the database (so a
// restart does not send to this contact again), and the event's outcome is
// written when the last one ends. Outcomes are written in the order they are
// decided, so the last one to settle an event reads those held before it.
void Notifier::writeOutcome(const NotificationPtr& n)
{
    if (std::exchange(n->writing, true))
        return;
    const QString status = *n->outcome;
    QList<std::pair<CoveredEvent, bool>> events; // whether another still covers it: its outcome is held
    for (const CoveredEvent& e : n->Covered)
        events.append({e, coveredByAnother(n, e)});
    runTurn(
        [database = database_, events, status, contactId = n->ContactID, method = n->NotifyMethod] {
            const auto c = database.open();
            db::Transaction transaction(*c);
            HeldOutcomes held(*c);
            for (const auto& [e, hold] : events) {
                if (hold)
                    held.hold(e, contactId, method, status);
                else
                    held.settle(e, status);
            }
            transaction.commit();
        },
        [self = QPointer<Notifier>(this), n, status](const std::optional<Error>& error) {
            n->writing = false;
            if (!self)
                return;
            if (error) {
                qCWarning(lcNotify) << "notification" << n->Key
                                    << "was decided; its outcome is written by the next send pass:" << error->message();
                return;
            }
            self->colPending_.Remove(n->Key);
            emit self->outcomeWritten(n->Key, status);
        });
}

bool Notifier::coveredByAnother(const NotificationPtr& n, const CoveredEvent& e) const
{
    for (const NotificationPtr& other : colPending_.items()) {
        // One whose outcome is being written has held it before this one's turn.
        if (other != n && !other->writing && other->Covered.contains(e))
            return true;
    }
    return false;
}

void Notifier::settleTimers()
{
    if (colPending_.Count() == 0) {
        timers::enable(tmrAutoUnload_);
        timers::disable(tmrProcessQueue_);
    }
}

void Notifier::autoUnload()
{
    lblStatus_ = QStringLiteral("unload");
    timers::disable(tmrAutoUnload_);
}

} // namespace tracelet::bwdb
