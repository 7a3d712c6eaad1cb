#pragma once

#include <QString>

namespace tracelet::bwdb {

class EventDatabase;

// Compacted copies of the event database made on request.
class Backups {
public:
    explicit Backups(const EventDatabase& database);

    // Compacts the database into the backup copy and puts the compacted file
    // in place of the database; afterwards both hold the compacted database.
    void backUp() const;

    // Writes a compacted copy to `fileName`, an absolute path in an existing
    // folder; an existing regular file is replaced. Refuses anything else that
    // exists there (a folder, a FIFO, a device) and the database's own files.
    void backUpAs(const QString& fileName) const;

private:
    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
