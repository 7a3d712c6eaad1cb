/*
 * Keeps the numbers this process wrote as ranges and copies those events out of a damaged database
 * into a fresh one. carryOver opens the damaged file read-only and walks each range with
 * DamagedFile, which reads events in batches of kBatch with their variables and any name rows not
 * yet carried. FreshFile writes each event's name rows, then the event, then its variables. All of
 * this runs in one transaction on the fresh file, and the next event number is set just before the
 * commit.
 */
#include "BWDB/RunEvents.h"

#include "BWDB/EventDatabase.h"
#include "BWDB/EventNumbers.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QSet>

#include <array>
#include <iterator>
#include <optional>
#include <vector>

namespace tracelet::bwdb {

// Joins `number` to the range it touches. For example, with ranges {1–5, 7–9}, adding 6 extends
// 1–5 to 1–6 and then merges 7–9 into 1–9. Adding 3 changes no range, but it still becomes last().
void RunEvents::add(qint32 number)
{
    last_ = number;
    auto next = ranges_.upper_bound(number); // the first range that begins after it
    if (next != ranges_.begin()) {
        const auto previous = std::prev(next);
        if (previous->second >= number)
            return;
        // The sum is taken in 64 bits so that a range ending at the largest qint32 does not
        // overflow.
        if (qint64(previous->second) + 1 == number) {
            previous->second = number;
            if (next != ranges_.end() && qint64(number) + 1 == next->first) {
                previous->second = next->second;
                ranges_.erase(next);
            }
            return;
        }
    }
    // No range ends right before `number`, so it starts a new range. That range takes over the one
    // beginning right after it: with {7–9}, adding 6 gives {6–9}.
    qint32 end = number;
    if (next != ranges_.end() && qint64(number) + 1 == next->first) {
        end = next->second;
        ranges_.erase(next);
    }
    ranges_.emplace(number, end);
}

namespace {

using Row = QVariantList;

// kNameTables' eventColumn counts positions in this list from 0, with EventID at 0. For example, 3
// is ApplicationID and 10 is UserNameID.
const QString kEventColumns = QStringLiteral(
    "EventID, IconID, EventGroupsID, ApplicationID, EventTypesID, FunctionID, ClientMachine, SeverityID, "
    "ViewFlag, ProjectID, UserNameID, Notified, TimeStamps");

// A table of names that events refer to: its columns, the id first, and the
// column of the Events row that holds the id.
struct NameTable {
    QString table;
    QString columns;
    int eventColumn;
};

// The first column of each table is its id. The lookup statement filters on it and the fresh file
// ignores a duplicate of it.
const std::array<NameTable, 7> kNameTables = {{
    {QStringLiteral("Application"), QStringLiteral("ApplicationID, ApplicationName"), 3},
    {QStringLiteral("Project"), QStringLiteral("ProjectID, ProjectName, ApplicationID"), 9},
    {QStringLiteral("EventGroups"), QStringLiteral("EventGroupsID, EventGroupsString, ApplicationID, ProjectID"), 2},
    {QStringLiteral("EventTypes"),
     QStringLiteral("EventTypesID, EventTypesString, EventTypesDescription, ApplicationID, ProjectID"), 4},
    {QStringLiteral("Severity"), QStringLiteral("SeverityID, SeverityString, ApplicationID, ProjectID"), 7},
    {QStringLiteral("\"Function\""), QStringLiteral("FunctionID, FunctionName, ApplicationID, ProjectID"), 5},
    {QStringLiteral("\"User\""), QStringLiteral("UserNameID, UserName"), 10},
}};

// Events are read and written this many at a time.
constexpr std::size_t kBatch = 500;

Row rowOf(const db::Statement& statement)
{
    Row row;
    for (int c = 0; c < statement.columnCount(); ++c)
        row.append(statement.value(c));
    return row;
}

QString insertInto(const QString& table, const QString& columns, const QString& verb = QStringLiteral("INSERT"))
{
    // One placeholder per column, so "EventID, VariableName, VariableValue" gets three.
    QStringList marks(columns.count(u',') + 1, QStringLiteral("?"));
    return QStringLiteral("%1 INTO %2 (%3) VALUES (%4)").arg(verb, table, columns, marks.join(u','));
}

struct CarriedEvent {
    Row event;
    std::vector<std::pair<std::size_t, Row>> names; // the name rows not carried before: table, row
    QList<Row> variables;
};

// Reads the run's events out of the damaged file, going round what it cannot read.
class DamagedFile {
public:
    explicit DamagedFile(const db::Connection& c)
        : scan_(c, QStringLiteral("SELECT %1 FROM Events WHERE EventID BETWEEN ? AND ? ORDER BY EventID").arg(kEventColumns)),
          variables_(c, QStringLiteral("SELECT EventID, VariableName, VariableValue FROM EventVariables "
                                       "WHERE EventID = ? ORDER BY rowid")),
          nextNumber_(c, QStringLiteral("SELECT maximumval FROM MaxValue WHERE identifier = 'id' ORDER BY rowid DESC LIMIT 1"))
    {
        for (const NameTable& t : kNameTables)
            names_.emplace_back(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                       .arg(t.columns, t.table, t.columns.section(u',', 0, 0)));
    }

    // Up to kBatch events numbered from `from` to `last`. `from` moves past
    // what was read or could not be; `complete` turns false at a failure.
    std::vector<CarriedEvent> read(qint64& from, qint64 last, bool& complete)
    {
        std::vector<CarriedEvent> events;
        bool any = false;
        try {
            // The scan starts again at `from` on each call. It stops after kBatch rows, leaving
            // `from` one past the last number read, so the next call resumes there.
            bool row = scan_.run({from, last});
            for (; row && events.size() < kBatch; row = scan_.next()) {
                any = true;
                const Row event = rowOf(scan_);
                from = event.first().toLongLong() + 1;
                if (std::optional<CarriedEvent> e = readEvent(event))
                    events.push_back(std::move(*e));
                else
                    complete = false;
            }
            // The scan ran out, so the range is done; the caller's loop ends.
            if (!row)
                from = last + 1;
        } catch (const Error&) {
            complete = false;
            // After some rows were read, `from` is already past them. Otherwise it steps one
            // number, from 100 to 101, so every call moves `from` forward and the caller's loop
            // ends.
            if (!any)
                ++from; // the page the scan starts on is damaged: step past that number
        }
        // This runs after a failure too, so the statement can run again with new bounds.
        scan_.reset();
        return events;
    }

    std::optional<qint32> nextNumber()
    {
        try {
            // The newest MaxValue row with identifier 'id', by rowid, holds the number.
            if (nextNumber_.run() && !nextNumber_.value(0).isNull())
                return qint32(nextNumber_.value(0).toLongLong());
        } catch (const Error&) {
            // unreadable: the caller goes on from the run's last number
        }
        return std::nullopt;
    }

private:
    // This is all or nothing. Name ids are marked carried only after every row of the event was
    // read, so a failed event never hides a name row from a later event. A name id with no row is
    // skipped, and the event goes without it.
    std::optional<CarriedEvent> readEvent(const Row& event)
    {
        CarriedEvent carried{event, {}, {}};
        try {
            for (std::size_t t = 0; t < kNameTables.size(); ++t) {
                const qint64 id = event.at(kNameTables[t].eventColumn).toLongLong();
                // Each name row is read and carried at most once per id.
                if (carriedNames_[t].contains(id) || !names_[t].run({id}))
                    continue;
                carried.names.emplace_back(t, rowOf(names_[t]));
                names_[t].reset();
            }
            for (bool more = variables_.run({event.first()}); more; more = variables_.next())
                carried.variables.append(rowOf(variables_));
        } catch (const Error&) {
            return std::nullopt;
        }
        for (const auto& [t, row] : carried.names)
            carriedNames_[t].insert(row.first().toLongLong());
        return carried;
    }

    db::Statement scan_;
    db::Statement variables_;
    db::Statement nextNumber_;
    std::vector<db::Statement> names_;
    std::array<QSet<qint64>, kNameTables.size()> carriedNames_;
};

class FreshFile {
public:
    explicit FreshFile(const db::Connection& c)
        : insertEvent_(c, insertInto(QStringLiteral("Events"), kEventColumns)),
          insertVariable_(c, insertInto(QStringLiteral("EventVariables"), QStringLiteral("EventID, VariableName, VariableValue")))
    {
        for (const NameTable& t : kNameTables)
            insertNames_.emplace_back(c, insertInto(t.table, t.columns, QStringLiteral("INSERT OR IGNORE")));
    }

    void write(const CarriedEvent& e)
    {
        // The name rows go first, so the rows the event refers to are there before it.
        for (const auto& [t, row] : e.names)
            insertNames_[t].run(row);
        insertEvent_.run(e.event);
        for (const Row& variable : e.variables)
            insertVariable_.run(variable);
    }

private:
    db::Statement insertEvent_;
    db::Statement insertVariable_;
    std::vector<db::Statement> insertNames_;
};

} // namespace

CarriedOver carryOver(const QString& damagedPath, const EventDatabase& fresh, const RunEvents& run)
{
    CarriedOver carried;
    // With no run, nothing is opened and the result stays complete.
    if (run.empty())
        return carried;
    std::unique_ptr<db::Connection> damaged;
    std::optional<DamagedFile> from;
    try {
        damaged = std::make_unique<db::Connection>(damagedPath, db::Connection::Mode::ReadOnly);
        from.emplace(*damaged);
    } catch (const Error&) {
        carried.complete = false; // not even its schema can be read
        return carried;
    }
    const auto connection = fresh.open();
    db::Transaction transaction(*connection);
    FreshFile to(*connection);
    for (const auto& [first, last] : run.ranges()) {
        // Each call moves `next` forward (see DamagedFile::read), so every range is walked to its
        // end even across damaged pages.
        for (qint64 next = first; next <= last;) {
            for (const CarriedEvent& event : from->read(next, last, carried.complete)) {
                to.write(event);
                ++carried.events;
            }
        }
    }
    // If the damaged file's number cannot be read, the number after the run's last is used
    // instead.
    EventNumbers(*connection).setNext(from->nextNumber().value_or(EventNumbers::after(run.last())));
    transaction.commit();
    return carried;
}

} // namespace tracelet::bwdb
