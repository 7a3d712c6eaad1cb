/*
 * Commits queued events to the Events and EventVariables tables, one transaction per pass and one
 * savepoint per event, so that a refused event is undone alone. run takes events from the queue's
 * reader, gets name ids through NameRows, gives each event the next number from EventNumbers and
 * writes its rows. It then stores the next number, removes the committed front from the spool and
 * commits; only after that does it drop the front from the in-memory queue and add the numbers to
 * RunEvents. Statements are prepared once per object; each variable insert is prepared for its row
 * count when first needed.
 */
#include "BWDB/CommitPass.h"

#include "BWDB/DebugCaptions.h"
#include "BWDB/EventNumbers.h"
#include "BWDB/RunEvents.h"
#include "common/EventPack.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/EngineError.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommit, "tracelet.bwdb.commit")

namespace tracelet::bwdb {

namespace {

const QString kNotDefined = QStringLiteral("Not Defined");

// Variable rows go in by several per statement: fewer statements per event.
constexpr int kVariableRowsPerInsert = 16;

// Only what the event itself brings on counts toward its refusal: a value
// the database's rules refuse, or our own check of it.
bool aboutTheEvent(const Error& error)
{
    // An error that is not the engine's comes from our own check of the event and counts toward a
    // refusal; an engine error counts only when it is about the values.
    const auto* engine = dynamic_cast<const db::EngineError*>(&error);
    return !engine || engine->aboutTheValues();
}

qint32 iconNumber(const QString& text)
{
    bool ok = false;
    // Spaces are trimmed first, so " 5 " gives icon 5.
    const qint32 icon = text.trimmed().toInt(&ok);
    return ok ? icon : 0; // a record whose icon is not a number keeps icon 0
}

} // namespace

CommitPass::CommitPass(const db::Connection& connection, DebugCaptions& captions, const std::atomic<bool>& debug,
                       RunEvents& committed)
    : connection_(connection), captions_(captions), debug_(debug), committed_(committed), names_(connection),
      savepoint_(connection, QStringLiteral("SAVEPOINT commit_event")),
      release_(connection, QStringLiteral("RELEASE commit_event")),
      rollbackTo_(connection, QStringLiteral("ROLLBACK TO commit_event")),
      deleteEvent_(connection, QStringLiteral("DELETE FROM Events WHERE EventID = ?")),
      deleteVariables_(connection, QStringLiteral("DELETE FROM EventVariables WHERE EventID = ?")),
      insertEvent_(connection, QStringLiteral(
          "INSERT INTO Events (EventID, IconID, EventGroupsID, ApplicationID, EventTypesID, FunctionID, "
          "ClientMachine, SeverityID, ViewFlag, ProjectID, UserNameID, Notified) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'No')")),
      refuse_(connection, QStringLiteral("INSERT INTO RefusedEvents (Reason, Record) VALUES (?, ?)")),
      insertVariables_(kVariableRowsPerInsert)
{
}

CommitPass::Result CommitPass::run(CommitQueue& queue, const std::function<bool()>& stop, const FileCheck& check)
{
    // Every event of the pass goes into this one transaction; a throw out of run leaves the commit
    // unreached.
    db::Transaction transaction(connection_);
    if (check.begun)
        check.begun();
    names_.revalidate();
    const EventNumbers numbers(connection_);
    qint32 number = numbers.next();
    // Read once per pass: any number at or below it may still belong to an old event, so write
    // deletes that event first.
    const qint64 highestStored = highestStoredNumber();
    std::vector<qint32> written;
    CommitQueue::Reader reader = queue.reader(connection_);
    CommitQueue::Position done; // committed or set aside, from the front
    Result result;
    for (;;) {
        done = reader.position();
        // The pass ends only between hand-overs (record 0). If event 25000 falls inside a
        // hand-over, the rest of that hand-over is still written, and more is set only when queued
        // events remain beyond those read.
        if (done.events >= kEventsPerPass && done.record == 0) {
            result.more = done.events < queue.size();
            break;
        }
        if (stop && stop())
            break;
        const EventRecord* event = reader.next();
        if (!event)
            break;
        eventClock_.start();
        // The savepoint lets a refused event's rows be undone without losing the events already
        // written in this pass.
        savepoint_.run();
        try {
            write(*event, number, number <= highestStored);
            release_.run();
        } catch (const Error& error) {
            try {
                rollbackTo_.run();
                release_.run();
            } catch (const Error&) {
                throw error; // the engine rolled the whole transaction back (a full disk): its own error says why
            }
            // The rollback may have undone name rows that were found or made for this event, so
            // the remembered ids are dropped.
            names_.forget();
            // A failure of the database itself ends the pass, and nothing of the pass is
            // committed.
            if (!aboutTheEvent(error))
                throw;
            // Refusals are counted pass after pass only for the front event. For example, its
            // third refusal returns 3, so it is set aside and the pass goes on. A refused later
            // event returns 1, and the events before it are still committed.
            if (queue.noteRefusal(done.events) < kPassesBeforeRefusal) {
                qCWarning(lcCommit) << "event" << event->EventName << "of" << event->Application
                                    << "stays queued:" << error.message();
                break;
            }
            setAside(*event, error.message());
            continue;
        }
        written.push_back(number);
        number = EventNumbers::after(number);
        showTimings(queue.size() - reader.position().events);
    }
    // Hand-overs that read no event at all are counted as done, so that they leave the queue too.
    done = reader.settled(done);
    if (done.events == 0 && reader.damage().empty())
        return {};
    names_.passDone();
    // The next number advances only when an event was written; refusals and set-asides use none.
    if (!written.empty())
        numbers.setNext(number);
    // The spool rows go inside the transaction, while the in-memory queue drops its front only
    // after the commit succeeds. A failed commit therefore leaves both as they were.
    queue.unspoolFront(connection_, reader, done);
    if (check.beforeCommit)
        check.beforeCommit();
    transaction.commit();
    queue.dropFront(reader, done);
    for (const qint32 n : written)
        committed_.add(n);
    result.committed = int(written.size());
    return result;
}

qint64 CommitPass::highestStoredNumber() const
{
    // MAX over an empty table is NULL, which reads as 0, so an empty database has no number taken.
    return std::max(connection_.scalar(QStringLiteral("SELECT MAX(EventID) FROM Events")).toLongLong(),
                    connection_.scalar(QStringLiteral("SELECT MAX(EventID) FROM EventVariables")).toLongLong());
}

void CommitPass::setAside(const EventRecord& event, const QString& reason)
{
    refuse_.run({reason, eventpack::packed(event)});
    qCWarning(lcCommit).nospace() << "event " << event.EventName << " of " << event.Application << " was refused in "
                                  << kPassesBeforeRefusal << " passes and is kept in RefusedEvents (row "
                                  << refuse_.lastInsertId() << "): " << reason;
}

void CommitPass::write(const EventRecord& event, qint32 number, bool numberMayBeTaken)
{
    mark(2);
    const NameIds ids = ensureNames(event);
    mark(9);
    mark(10);
    mark(11);
    insertEvent(event, number, ids, numberMayBeTaken);
    insertVariables(event, number);
}

NameIds CommitPass::ensureNames(const EventRecord& e)
{
    NameIds ids;
    ids.application = names_.ensureApplication(e.Application);
    mark(3);
    ids.project = names_.ensureProject(e.ProjectName);
    mark(4);
    ids.eventGroup = names_.ensureEventGroup(e.Category, ids.application, ids.project);
    mark(5);
    ids.eventType = names_.ensureEventType(e.EventName, e.Comment, ids.application, ids.project);
    mark(6);
    ids.severity = names_.ensureSeverity(e.Severity, ids.application, ids.project);
    mark(7);
    ids.function = names_.ensureFunction(e.MethodName, ids.application, ids.project);
    mark(8);
    ids.user = names_.ensureUser(e.User);
    return ids;
}

void CommitPass::insertEvent(const EventRecord& e, qint32 number, const NameIds& ids, bool numberMayBeTaken)
{
    if (numberMayBeTaken) { // the ring came round: the old event of the number goes
        deleteEvent_.run({number});
        // Only a delete that found a row is counted in the removed total that the debug captions
        // show.
        eventsRemoved_ += deleteEvent_.changes() > 0 ? 1 : 0;
        deleteVariables_.run({number});
    }
    insertEvent_.run({number, iconNumber(e.Icon), ids.eventGroup, ids.application, ids.eventType,
                      ids.function, e.ComputerName, ids.severity, e.Flag, ids.project, ids.user});
}

void CommitPass::insertVariables(const EventRecord& e, qint32 number)
{
    // Element 0 is never stored. Arrays of different lengths are stored to the
    // longer one, the missing side "Not Defined" like an empty one.
    const qsizetype last = std::max(e.Names.size(), e.Values.size()) - 1;
    // For example, with 4 names and 2 values, last is 3 and rows 1 to 3 go in one statement,
    // values 2 and 3 reading empty and stored as "Not Defined". With 40 elements the statements
    // hold 16, 16 and 7 rows.
    for (qsizetype first = 1; first <= last; first += kVariableRowsPerInsert) {
        const int rows = int(std::min<qsizetype>(kVariableRowsPerInsert, last - first + 1));
        QVariantList values;
        values.reserve(rows * 3);
        for (qsizetype i = first; i < first + rows; ++i) {
            const QString name = e.Names.value(i);
            const QString value = e.Values.value(i);
            values << number << (name.isEmpty() ? kNotDefined : name) << (value.isEmpty() ? kNotDefined : value);
        }
        insertVariables(rows).run(values);
    }
}

db::Statement& CommitPass::insertVariables(int rows)
{
    // rows is between 1 and kVariableRowsPerInsert, so the index stays inside the vector sized for
    // that many.
    std::unique_ptr<db::Statement>& statement = insertVariables_[size_t(rows - 1)];
    if (!statement) {
        QStringList tuples(rows, QStringLiteral("(?, ?, ?)"));
        statement = std::make_unique<db::Statement>(connection_,
            QStringLiteral("INSERT INTO EventVariables (EventID, VariableName, VariableValue) VALUES ")
                + tuples.join(QStringLiteral(", ")));
    }
    return *statement;
}

void CommitPass::mark(int label)
{
    // The time is measured from this event's start, so each label holds how far into the event
    // that step came.
    captions_.setElapsed(label, eventClock_.elapsed());
}

void CommitPass::showTimings(qsizetype stillQueued)
{
    mark(12);
    // The timing mark is always taken, but the captions are written only in debug mode.
    if (!debug_)
        return;
    captions_.setCaption(QStringLiteral("lblCommit"),
                         QStringLiteral("Commit Time:  %1 ms").arg(eventClock_.elapsed()));
    captions_.setCaption(QStringLiteral("lblNumEvents"), QStringLiteral("Events in Queue:  %1").arg(stillQueued));
    captions_.setCaption(QStringLiteral("lblTotal"), QStringLiteral("Total Events in DB:  "));
    captions_.setCaption(QStringLiteral("Label1"), QString::number(eventsRemoved_));
    captions_.redraw();
}

} // namespace tracelet::bwdb
