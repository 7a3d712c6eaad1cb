/*
 * Reads events and their variables straight from a backed-up event database file. Each question
 * opens its own db::ForeignFile, and every failure becomes one StoredLog error that names the
 * file. ChooseEvents and GetVariablesForEventID each require their tables and then run one query.
 * ChooseEventsInPieces runs the same event query on a reader thread and hands the rows to the
 * calling thread through a small bounded queue. The static checkReadable tests a path against
 * every table and column the queries read.
 */
#include "TLViewer/StoredDataBase.h"

#include "platform/base/Error.h"
#include "platform/db/ForeignFile.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace tracelet::viewer {

namespace {

// The names are read as text: a column declared without a type may hold a
// number among them, which would type the field for every name.
const QString kChooseEvents = QStringLiteral(
    R"(SELECT Events.EventID, Events.IconID, Events.TimeStamps,
       CAST(Events.ClientMachine AS TEXT) AS ClientMachine, Events.ViewFlag,
       CAST(Application.ApplicationName AS TEXT) AS ApplicationName,
       CAST(EventGroups.EventGroupsString AS TEXT) AS EventGroupsString,
       CAST("Function".FunctionName AS TEXT) AS FunctionName,
       CAST(EventTypes.EventTypesString AS TEXT) AS EventTypesString,
       CAST(EventTypes.EventTypesDescription AS TEXT) AS EventTypesDescription,
       CAST(Severity.SeverityString AS TEXT) AS SeverityString,
       CAST(Project.ProjectName AS TEXT) AS ProjectName, CAST("User".UserName AS TEXT) AS UserName
     FROM Events, Application, EventGroups, "Function", EventTypes, Severity, Project, "User"
     WHERE Events.ProjectID = Project.ProjectID
       AND Events.EventGroupsID = EventGroups.EventGroupsID AND EventGroups.ProjectID = Project.ProjectID
       AND Events.EventTypesID = EventTypes.EventTypesID AND EventTypes.ProjectID = Project.ProjectID
       AND Events.FunctionID = "Function".FunctionID AND Project.ProjectID = "Function".ProjectID
       AND Events.SeverityID = Severity.SeverityID AND Project.ProjectID = Severity.ProjectID
       AND Events.ApplicationID = Application.ApplicationID
       AND "User".UserNameID = Events.UserNameID
     ORDER BY Events.TimeStamps)");

// The event's id is bound to the single placeholder when the query runs.
const QString kVariables = QStringLiteral(
    "SELECT EventVariables.VariableName, EventVariables.VariableValue FROM EventVariables WHERE EventID = ?");

// The tables and columns the two questions read.
const std::pair<const char*, QStringList> kReadColumns[] = {
    {"Events",
     {"EventID", "IconID", "TimeStamps", "ClientMachine", "ViewFlag", "ApplicationID", "EventGroupsID",
      "EventTypesID", "FunctionID", "SeverityID", "ProjectID", "UserNameID"}},
    {"Application", {"ApplicationID", "ApplicationName"}},
    {"EventGroups", {"EventGroupsID", "EventGroupsString", "ProjectID"}},
    {"EventTypes", {"EventTypesID", "EventTypesString", "EventTypesDescription", "ProjectID"}},
    {"Function", {"FunctionID", "FunctionName", "ProjectID"}},
    {"Severity", {"SeverityID", "SeverityString", "ProjectID"}},
    {"Project", {"ProjectID", "ProjectName"}},
    {"User", {"UserNameID", "UserName"}},
    {"EventVariables", {"EventID", "VariableName", "VariableValue"}},
};

// Every table the event query joins; ChooseEvents requires all of them before selecting, so a
// missing one is reported before the query runs.
const QStringList kEventTables{QStringLiteral("Events"),     QStringLiteral("Application"),
                               QStringLiteral("EventGroups"), QStringLiteral("Function"),
                               QStringLiteral("EventTypes"),  QStringLiteral("Severity"),
                               QStringLiteral("Project"),     QStringLiteral("User")};

// Builds the StoredLog error for a file that fails a check, with the problem after a colon.
Error notReadable(const QString& path, const QString& problem)
{
    return Error(QStringLiteral("StoredLog"),
                 QStringLiteral("\"%1\" is not a readable event database: %2.").arg(path, problem));
}

// A failure reading the stored log, naming the file and the reason.
Error storedLogError(const QString& path, const Error& error)
{
    // An error that is already StoredLog passes unchanged, so it is never wrapped twice. One
    // example is notReadable thrown inside a read.
    if (error.kind() == QLatin1String("StoredLog"))
        return error;
    // Work and space limits become a message that reading stopped, keeping the limit's own text.
    if (error.kind() == QLatin1String("TooMuchWork") || error.kind() == QLatin1String("TooMuchSpace"))
        return Error(QStringLiteral("StoredLog"), QStringLiteral("Reading \"%1\" stopped: %2.").arg(path, error.message()));
    if (error.kind() == QLatin1String("NotATable"))
        return notReadable(path, error.message());
    // Any other kind is reported as an unreadable database, with the underlying message in
    // parentheses.
    return Error(QStringLiteral("StoredLog"),
                 QStringLiteral("\"%1\" is not a readable event database.\n(SQLite: %2)").arg(path, error.message()));
}

// Runs `read` on the stored log at `path`; failures name the file.
template <typename Read>
auto readStoredLog(const QString& path, Read&& read)
{
    // The file lives only for this call; errors from opening it and errors from `read` are both
    // translated.
    try {
        const db::ForeignFile file(path);
        return read(file);
    } catch (const Error& error) {
        throw storedLogError(path, error);
    }
}

} // namespace

// The path function is stored, not called, so each question uses the path current at that moment.
StoredDataBase::StoredDataBase(std::function<QString()> getbackedupdatabase) : path_(std::move(getbackedupdatabase)) {}

db::Recordset StoredDataBase::ChooseEvents() const
{
    return readStoredLog(path_(), [](const db::ForeignFile& file) {
        file.requireTables(kEventTables);
        return file.select(kChooseEvents);
    });
}

namespace {

// How many pieces may wait for the taker.
constexpr std::size_t kPiecesAhead = 2;

// What the reader and the taker of the pieces share.
struct Pieces {
    // Guards every field below; the reader and the taker touch them only while holding it.
    std::mutex mutex;
    // One condition serves both sides: the reader waits for room or a stop, and the taker waits
    // for a piece or the end.
    std::condition_variable changed;
    std::deque<db::Recordset> waiting;
    bool read = false;    // the reader has ended
    bool stopped = false; // the taker has ended
    // The reader's failure, stored before `read` is set, so the taker finds it once its loop ends.
    std::exception_ptr failure;
};

// Thrown from the piece callback to unwind the reader's query once the taker has gone. It is not
// an Error, so readStoredLog lets it pass.
struct TakerStopped {};

} // namespace

void StoredDataBase::ChooseEventsInPieces(const std::function<void(const db::Recordset&)>& take,
                                          qsizetype pieceRows) const
{
    Pieces pieces;
    // path_ is called here, on the calling thread, and its text is copied into the thread, so the
    // path function never runs on the reader.
    std::thread reader([&pieces, pieceRows, path = path_()] {
        try {
            readStoredLog(path, [&](const db::ForeignFile& file) {
                file.requireTables(kEventTables);
                file.selectInPieces(kChooseEvents, pieceRows, [&](db::Recordset rows) {
                    std::unique_lock lock(pieces.mutex);
                    // With kPiecesAhead at 2, the reader waits here while two pieces are queued,
                    // until the taker removes one.
                    pieces.changed.wait(lock, [&] { return pieces.waiting.size() < kPiecesAhead || pieces.stopped; });
                    // Once the taker has ended, reading stops instead of queueing rows that nobody
                    // will take.
                    if (pieces.stopped)
                        throw TakerStopped{};
                    pieces.waiting.push_back(std::move(rows));
                    pieces.changed.notify_all();
                });
                // The value is discarded; it only gives readStoredLog something to return.
                return true;
            });
        } catch (const TakerStopped&) {
        } catch (...) {
            // Any other failure, including the translated StoredLog error, is kept for the taker
            // to rethrow.
            const std::lock_guard lock(pieces.mutex);
            pieces.failure = std::current_exception();
        }
        // The end is marked after success, a stop or a failure alike, so a waiting taker is always
        // woken.
        const std::lock_guard lock(pieces.mutex);
        pieces.read = true;
        pieces.changed.notify_all();
    });
    // Runs on every exit from this function, including an exception from `take`. It tells the
    // reader to stop, wakes it if it is waiting for room, and joins it, so the thread never
    // outlives `pieces`.
    const auto endReader = qScopeGuard([&] {
        {
            const std::lock_guard lock(pieces.mutex);
            pieces.stopped = true;
        }
        pieces.changed.notify_all();
        reader.join();
    });
    for (;;) {
        db::Recordset piece;
        {
            std::unique_lock lock(pieces.mutex);
            // Wakes for a new piece or for the reader's end.
            pieces.changed.wait(lock, [&] { return !pieces.waiting.empty() || pieces.read; });
            // Pieces queued before the end are still taken; the loop ends only when the queue is
            // empty and the reader is done.
            if (pieces.waiting.empty())
                break;
            piece = std::move(pieces.waiting.front());
            pieces.waiting.pop_front();
            // Frees a slot for a reader waiting for room.
            pieces.changed.notify_all();
        }
        // Called outside the lock, so the reader keeps reading while `take` works.
        take(piece);
    }
    // Read after the loop without a lock. The reader stored it before setting `read`, under the
    // mutex the taker last held.
    if (pieces.failure)
        std::rethrow_exception(pieces.failure);
}

db::Recordset StoredDataBase::GetVariablesForEventID(qint32 EventID) const
{
    // Only EventVariables is required, so this works on a file that lacks the event name tables.
    return readStoredLog(path_(), [&](const db::ForeignFile& file) {
        file.requireTables({QStringLiteral("EventVariables")});
        return file.select(kVariables, {EventID});
    });
}

void StoredDataBase::checkReadable(const QString& path)
{
    // Cheap file-system checks run first, so a missing, non-regular, unreadable or empty path is
    // named before any database open is tried.
    const QFileInfo file(path);
    if (!file.exists())
        throw notReadable(path, QStringLiteral("the file does not exist"));
    if (!file.isFile())
        throw notReadable(path, QStringLiteral("it is not a file"));
    if (!file.isReadable())
        throw notReadable(path, QStringLiteral("the file cannot be read"));
    if (file.size() == 0)
        throw notReadable(path, QStringLiteral("the file is empty"));
    // Each listed table must exist and hold every listed column; the first gap found ends the
    // check.
    readStoredLog(path, [&](const db::ForeignFile& stored) {
        for (const auto& [table, columns] : kReadColumns) {
            stored.requireTables({QLatin1String(table)});
            const QSet<QString> present = stored.columnsOf(QLatin1String(table));
            for (const QString& column : columns) {
                // The required name is lower-cased before the lookup, so a match depends on the
                // set from columnsOf holding lower-case names.
                if (!present.contains(column.toLower()))
                    throw notReadable(path, QStringLiteral("its table %1 has no column %2")
                                                .arg(QLatin1String(table), column));
            }
        }
        // The result is unused; readStoredLog needs a value to return.
        return true;
    });
}

} // namespace tracelet::viewer
