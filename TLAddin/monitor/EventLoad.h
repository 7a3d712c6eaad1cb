#pragma once

#include "BWDB/client/PagedAnswer.h"
#include "TLAddin/monitor/EventRows.h"
#include "platform/db/Recordset.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>

namespace tracelet::monitor {

// A load or poll of the tool window under way: the open projects are asked
// one after another, each answer's pages written into the array a slice at a
// time as they come. Destroying it drops whatever answer is still coming.
struct EventLoad {
    enum class Kind { StartUp, Poll, Reload };

    Kind kind = Kind::StartUp;
    quint64 serial = 0; // tells an answer for this load from one for an earlier
    QStringList projects; // still to ask, in order
    qint32 MostRecent = 0;
    QDateTime DateSince;
    QDateTime LastDate;  // a poll's: only events after it
    qint32 Offset = 0;   // where the first project's rows go (see GetAllEvents)
    bool written = false; // a poll wrote a project's rows: the next ones follow them

    // The project being read.
    QString project;
    std::unique_ptr<bwdb::PagedAnswer> answer;
    std::deque<db::Recordset> pages; // arrived, not all written yet
    qsizetype pageRow = 0;           // the first record of pages.front() not written
    int before = 0;                  // the array's rows when the project was asked
    int firstRow = -1;               // where its first row goes; -1 before the first slice
    bool wroteAny = false;           // a slice of it was written
    QSet<qint64> known;              // events shown before it, left out of its rows
    QSet<QString> categories;        // looked up in the grid's value list already
    rows::EventTexts texts;          // of the cells written so far
    qint32 count = 0;                // the records its answer holds
    bool answered = false;           // the last page has come
};

} // namespace tracelet::monitor
