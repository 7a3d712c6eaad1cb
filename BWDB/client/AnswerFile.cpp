/*
 * Wraps the memory-file answer of NextRowsFile so that every failure to open or read it comes out
 * as IncompleteResult naming the paged member: the constructor opens the reader, and each page
 * read goes through the same wrapper.
 */
#include "BWDB/client/AnswerFile.h"

#include "platform/com/RemoteObject.h"

#include <QDBusUnixFileDescriptor>

namespace tracelet::bwdb {

com::BusError incompleteResult(const QString& text)
{
    return com::BusError(QStringLiteral("com.brackwell.BWDB.Error.IncompleteResult"), text);
}

bool takesAnswerFiles(const QDBusConnection& connection)
{
    return connection.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing);
}

template <typename Work>
auto AnswerFile::refusedAsIncomplete(Work&& work) const -> decltype(work())
{
    try {
        return work();
    } catch (const com::BusError&) {
        // A bus error keeps its own name; only other Error failures become IncompleteResult.
        throw;
    } catch (const Error& e) {
        throw incompleteResult(QStringLiteral("the rows of %1 cannot be read: %2").arg(member_, e.message()));
    }
}

AnswerFile::AnswerFile(const QDBusMessage& reply, QString member)
    : member_(std::move(member))
{
    // The reply is checked before the descriptor is taken from its first argument.
    const auto file = com::answer<QDBusUnixFileDescriptor>(com::checked(reply));
    reader_ = refusedAsIncomplete([&] { return std::make_unique<db::RecordsetFileReader>(file.fileDescriptor()); });
}

db::Recordset AnswerFile::nextPage()
{
    return refusedAsIncomplete([&] { return reader_->nextPage(); });
}

db::Recordset AnswerFile::appendedTo(const db::Recordset& head)
{
    return refusedAsIncomplete([&] { return reader_->appendedTo(head); });
}

} // namespace tracelet::bwdb
