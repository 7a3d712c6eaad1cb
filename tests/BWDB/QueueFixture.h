#pragma once

#include "BWDB/CommitPass.h"
#include "BWDB/CommitQueue.h"
#include "BWDB/DebugCaptions.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/RunEvents.h"
#include "platform/db/Connection.h"

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace tracelet::testing {

// A commit queue of its own on a fresh event database, holding at most
// `heldBytes` of lists in memory; the rest wait in the spool alone.
struct QueueFixture {
    QTemporaryDir dir;
    bwdb::EventDatabase database{dir.filePath(QStringLiteral("BWTracelet2000.db"))};
    bwdb::Intake intake;
    qsizetype heldBytes;
    std::unique_ptr<bwdb::CommitQueue> queue;

    explicit QueueFixture(qsizetype heldBytes) : heldBytes(heldBytes) { database.ensureCreated(); }

    // The queue anew, as a start takes up what the spool holds.
    void open()
    {
        queue = std::make_unique<bwdb::CommitQueue>(database, intake, nullptr, heldBytes);
        queue->load();
    }

    // One commit pass on a connection of its own, on the intake's thread as
    // in the log store; the events it committed.
    int commit()
    {
        int committed = 0;
        intake.runNow([&] {
            const auto connection = database.open();
            bwdb::DebugCaptions captions;
            const std::atomic<bool> debug = false;
            bwdb::RunEvents numbers;
            committed = bwdb::CommitPass(*connection, captions, debug, numbers).run(*queue).committed;
        });
        return committed;
    }

    // The values of the variable `n` of the committed events, in order.
    QStringList committedNumbers() const
    {
        QStringList numbers;
        for (const QVariantList& row : database.open()->select(QStringLiteral(
                 "SELECT VariableValue FROM EventVariables WHERE VariableName = 'n' ORDER BY EventID")).rows())
            numbers.append(row.value(0).toString());
        return numbers;
    }
};

} // namespace tracelet::testing
