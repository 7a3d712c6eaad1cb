#pragma once

#include "platform/db/Recordset.h"

#include <QString>

#include <functional>

// A backed-up event database read directly, without the log store. The file
// is opened for each question as a db::ForeignFile (read-only, only from
// tables, within bounds of work and temporary space) and never changed; every
// failure names the file and the reason.
namespace tracelet::viewer {

class StoredDataBase {
public:
    // `getbackedupdatabase` gives the stored log's path at each call.
    explicit StoredDataBase(std::function<QString()> getbackedupdatabase);

    // Every event of the stored log whose name rows exist and belong to its
    // project, oldest first: EventID, IconID, TimeStamps, ClientMachine,
    // ViewFlag, ApplicationName, EventGroupsString, FunctionName,
    // EventTypesString, EventTypesDescription, SeverityString, ProjectName,
    // UserName.
    db::Recordset ChooseEvents() const;
    // The same rows, read on a thread of its own and handed to `take` on
    // this thread a piece of `pieceRows` rows at a time as they come, so that
    // what `take` does overlaps the reading. A failure of either ends both
    // and is thrown here.
    static constexpr qsizetype kPieceRows = 65536;
    void ChooseEventsInPieces(const std::function<void(const db::Recordset&)>& take,
                              qsizetype pieceRows = kPieceRows) const;
    // VariableName, VariableValue of one event, in the file's order.
    db::Recordset GetVariablesForEventID(qint32 EventID) const;

    // Throws tracelet::Error, naming the file and the problem, unless `path`
    // is a readable event database holding every table and column read
    // here.
    static void checkReadable(const QString& path);

private:
    std::function<QString()> path_;
};

} // namespace tracelet::viewer
