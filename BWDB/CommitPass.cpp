#include "BWDB/CommitPass.h"

#include "BWDB/DebugCaptions.h"
#include "BWDB/EventNumbers.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCommit, "tracelet.bwdb.commit")

namespace tracelet::bwdb {

namespace {

const QString kNotDefined = QStringLiteral("Not Defined");

qint32 iconNumber(const QString& text)
{
    bool ok = false;
    const qint32 icon = text.trimmed().toInt(&ok);
    return ok ? icon : 0; // a record whose icon is not a number keeps icon 0
}

} // namespace

CommitPass::CommitPass(const db::Connection& connection, DebugCaptions& captions, bool debug)
    : connection_(connection), captions_(captions), debug_(debug), names_(connection),
      savepoint_(connection, QStringLiteral("SAVEPOINT commit_event")),
      release_(connection, QStringLiteral("RELEASE commit_event")),
      rollbackTo_(connection, QStringLiteral("ROLLBACK TO commit_event")),
      deleteEvent_(connection, QStringLiteral("DELETE FROM Events WHERE EventID = ?")),
      deleteVariables_(connection, QStringLiteral("DELETE FROM EventVariables WHERE EventID = ?")),
      insertEvent_(connection, QStringLiteral(
          "INSERT INTO Events (EventID, IconID, EventGroupsID, ApplicationID, EventTypesID, FunctionID, "
          "ClientMachine, SeverityID, ViewFlag, ProjectID, UserNameID, Notified) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'No')")),
      insertVariable_(connection, QStringLiteral(
          "INSERT INTO EventVariables (EventID, VariableName, VariableValue) VALUES (?, ?, ?)"))
{
}

int CommitPass::run(CommitQueue& queue)
{
    db::Transaction transaction(connection_);
    const EventNumbers numbers(connection_);
    qint32 number = numbers.next();
    int written = 0;
    for (const QueuedEvent& queued : queue.events()) {
        const EventRecord& event = queued.record;
        eventClock_.start();
        savepoint_.run();
        try {
            write(event, number);
            release_.run();
        } catch (const Error& error) {
            qCWarning(lcCommit) << "event" << event.EventName << "of" << event.Application
                                << "stays queued:" << error.message();
            rollbackTo_.run();
            release_.run();
            names_.forget();
            break;
        }
        number = EventNumbers::after(number);
        ++written;
        showTimings(queue.size() - written);
    }
    if (written == 0)
        return 0;
    numbers.setNext(number);
    queue.unspoolFront(connection_, written);
    transaction.commit();
    queue.dropFront(written);
    return written;
}

void CommitPass::write(const EventRecord& event, qint32 number)
{
    mark(2);
    const NameIds ids = ensureNames(event);
    mark(9);
    mark(10);
    mark(11);
    insertEvent(event, number, ids);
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

void CommitPass::insertEvent(const EventRecord& e, qint32 number, const NameIds& ids)
{
    deleteEvent_.run({number});
    eventsRemoved_ += deleteEvent_.changes() > 0 ? 1 : 0;
    deleteVariables_.run({number});
    insertEvent_.run({number, iconNumber(e.Icon), ids.eventGroup, ids.application, ids.eventType,
                                       ids.function, e.ComputerName, ids.severity, e.Flag, ids.project, ids.user});
}

void CommitPass::insertVariables(const EventRecord& e, qint32 number)
{
    // Element 0 is never stored. Arrays of different lengths are stored to the
    // longer one, the missing side "Not Defined" like an empty one.
    const qsizetype last = std::max(e.Names.size(), e.Values.size()) - 1;
    for (qsizetype i = 1; i <= last; ++i) {
        const QString name = e.Names.value(i);
        const QString value = e.Values.value(i);
        insertVariable_.run({number, name.isEmpty() ? kNotDefined : name, value.isEmpty() ? kNotDefined : value});
    }
}

void CommitPass::mark(int label)
{
    captions_.setElapsed(label, eventClock_.elapsed());
}

void CommitPass::showTimings(qsizetype stillQueued)
{
    mark(12);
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
