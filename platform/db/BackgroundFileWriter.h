#pragma once

#include "platform/db/RecordsetFile.h"

#include <future>

namespace tracelet::db {

// A RecordsetFileWriter fed from one thread and written on another: each
// page goes into the file while the caller reads the next, with one page in
// flight at most, so memory stays bounded and the pages keep their order. A
// page that could not be written is reported by the next append() or by
// release(); the file is sealed only once every page is in.
class BackgroundFileWriter {
public:
    // Throws as RecordsetFileWriter does.
    explicit BackgroundFileWriter(QList<Field> fields);
    // Waits for the page in flight; the file goes unsealed with it.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Waits for the page before, rethrowing its failure, then starts this one.
    void append(Recordset page);
    // Waits for the last page, rethrowing its failure, then seals the file.
    UniqueFd release();

private:
    void finishPageInFlight();

    RecordsetFileWriter file_;
    std::future<void> inFlight_;
};

} // namespace tracelet::db
