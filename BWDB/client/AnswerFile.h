#pragma once

#include "platform/com/BusCall.h"
#include "platform/db/RecordsetFile.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>

namespace tracelet::bwdb {

// An answer the client could not take whole: "com.brackwell.BWDB.Error.IncompleteResult".
com::BusError incompleteResult(const QString& text);

// Whether the log store can hand answers to this connection in memory files:
// only a connection that passes descriptors can take them.
bool takesAnswerFiles(const QDBusConnection& connection);

// The pages of a paged answer that NextRowsFile handed over in a memory
// file. A file that is not sealed against changes or does not hold what it
// says is refused (IncompleteResult naming the member) and nothing of it is
// used; reading a page that turns out unsound is refused the same way.
class AnswerFile {
public:
    // `reply` is NextRowsFile's answer for the paged `member`.
    AnswerFile(const QDBusMessage& reply, QString member);

    const QList<db::Field>& fields() const { return reader_->fields(); }
    bool atEnd() const { return reader_->atEnd(); }
    db::Recordset nextPage();
    // `head` followed by every page.
    db::Recordset appendedTo(const db::Recordset& head);

private:
    template <typename Work>
    auto refusedAsIncomplete(Work&& work) const -> decltype(work());

    QString member_;
    std::unique_ptr<db::RecordsetFileReader> reader_;
};

} // namespace tracelet::bwdb
