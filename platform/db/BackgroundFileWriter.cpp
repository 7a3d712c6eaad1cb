/*
 * Writes pages on std::async threads but keeps only one future, so each append() and release()
 * first collects the write before it. Pages therefore stay in order, and a failure shows up on the
 * next call.
 */
#include "platform/db/BackgroundFileWriter.h"

namespace tracelet::db {

BackgroundFileWriter::BackgroundFileWriter(QList<Field> fields)
    : file_(std::move(fields))
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    if (inFlight_.valid())
        inFlight_.wait(); // its failure no longer matters
}

void BackgroundFileWriter::finishPageInFlight()
{
    // get() rethrows the write's exception and leaves the future invalid, so a second call waits
    // for nothing.
    if (inFlight_.valid())
        inFlight_.get();
}

void BackgroundFileWriter::append(Recordset page)
{
    finishPageInFlight();
    inFlight_ = std::async(std::launch::async, [this, page = std::move(page)] { file_.append(page); });
}

UniqueFd BackgroundFileWriter::release()
{
    finishPageInFlight();
    return file_.release();
}

} // namespace tracelet::db
