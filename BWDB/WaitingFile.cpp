/*
 * Tells what a log store that ended mid-write had meant a half-written waiting file to hold, then
 * deletes the file and its journal.
 */
#include "BWDB/WaitingFile.h"

#include "BWDB/HeldFiles.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QFile>

namespace tracelet::bwdb::waitingfile {

QString leftUnfinished(const QString& part)
{
    QString said;
    try {
        // Opened to write, so its journal rolls back what was not committed.
        const db::Connection file(part);
        const db::Recordset what = file.select(QStringLiteral("SELECT Events, Source FROM WaitingFile"));
        if (what.isEmpty())
            throw Error(QStringLiteral("File"), QStringLiteral("it holds nothing"));
        const qint64 events = what.value(0, 0).toLongLong();
        const QString source = what.value(0, 1).toString();
        // A source ending in kRemoved names a spool that was removed. chopped() strips that suffix
        // for the message.
        said = source.endsWith(HeldFiles::kRemoved)
                   ? QStringLiteral("its %1 events waited in '%2', which was removed: they are lost")
                         .arg(events).arg(source.chopped(HeldFiles::kRemoved.size()))
                   : QStringLiteral("its %1 events still wait in the spool of '%2'").arg(events).arg(source);
    } catch (const Error& error) {
        said = QStringLiteral("what it was to hold cannot be read (%1)").arg(error.message());
    }
    // Both files go whether or not the file could be read, so the unfinished file never stays
    // behind.
    for (const QString& file : {part, part + QStringLiteral("-journal")})
        QFile::remove(file);
    return QStringLiteral("a log store ended while it wrote the waiting file '%1': %2").arg(part, said);
}

} // namespace tracelet::bwdb::waitingfile
