/*
 * Gives each event database file the store uses a second, hard-linked name in a hidden folder
 * beside the database, so the file and the engine's files beside that name stay together whatever
 * the path comes to name. nameFor reuses a name already held for the same file identity, or links
 * a new stamped one and then checks that the path still named that file. named() lists the names
 * for taking over, and release() removes a name with the engine's files beside it.
 */
#include "BWDB/HeldFiles.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace tracelet::bwdb {

namespace {

constexpr QLatin1StringView kSuffix(".db");
const char* const kEngineFiles[] = {"-journal", "-wal", "-shm"};

// The link failed because the file system gives no file a second name, not
// for want of room or rights.
bool noSecondNames(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK || error == ENOSYS;
}

} // namespace

HeldFiles::HeldFiles(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    // For example, "/data/events.db" gets the folder "/data/.events.db.held".
    folder_ = database.absolutePath() + QStringLiteral("/.") + database.fileName() + QStringLiteral(".held");
}

bool HeldFiles::contains(const QString& path) const
{
    // Both sides are resolved, and the slash is appended so that a sibling such as
    // ".events.db.held2", or the folder itself, does not count as inside.
    return paths::resolved(path).startsWith(paths::resolved(folder_) + QLatin1Char('/'));
}

std::vector<HeldFiles::Named> HeldFiles::named() const
{
    std::vector<Named> found;
    const QDir folder(folder_);
    // Names begin with a "yyyyMMdd-HHmmss-zzz" stamp, so sorting by name sorts by the time they
    // were made. Entries whose identity cannot be read are skipped.
    for (const QString& file : folder.entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name)) {
        const QString name = folder.filePath(file);
        if (const std::optional<FileIdentity> identity = FileIdentity::of(name))
            found.push_back({name, *identity});
    }
    return found;
}

QString HeldFiles::nameFor(int file, const QString& path, QString& why) const
{
    const std::optional<FileIdentity> identity = FileIdentity::of(file);
    const auto replaced = [&] {
        return Error(QStringLiteral("Database"),
                     QStringLiteral("the event database '%1' was removed or replaced as it was taken up: the file "
                                    "now there is taken up next").arg(path));
    };
    if (!identity)
        throw replaced();
    // The file was already given a name, perhaps by an earlier run, so that name is used again
    // rather than a second one.
    for (const Named& held : named())
        if (held.identity == *identity)
            return held.name;

    paths::ensurePrivateDir(folder_);
    QString name;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // The first try is "<stamp>.db"; while a name exists, the loop tries "<stamp>-1.db",
    // "<stamp>-2.db" and so on.
    for (int n = 0; name.isEmpty() || QFileInfo::exists(name); ++n)
        name = folder_ + QLatin1Char('/') + stamp + (n == 0 ? QString() : QStringLiteral("-%1").arg(n)) + kSuffix;
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(name).constData()) != 0) {
        const int error = errno;
        // ENOENT means the path no longer exists, so the file open on `file` was removed or moved.
        if (error == ENOENT)
            throw replaced();
        if (noSecondNames(error)) {
            why = qt_error_string(error);
            // The empty name, with `why` set, tells the caller to go on with the file by its path.
            return {};
        }
        throw Error(QStringLiteral("Database"), QStringLiteral("the event database '%1' cannot be given a name in "
                                                               "'%2': %3").arg(path, folder_, qt_error_string(error)));
    }
    // The path may have been swapped between reading the descriptor's identity and linking it, so
    // the new name is checked against that identity. On a mismatch the stray name is removed
    // before throwing.
    if (FileIdentity::of(name) != identity) { // another file came to the path meanwhile
        release(name);
        throw replaced();
    }
    return name;
}

void HeldFiles::release(const QString& name)
{
    // The engine's files go before the name, so none of them is left behind without it.
    for (const char* engineFile : kEngineFiles)
        QFile::remove(name + QLatin1String(engineFile));
    QFile::remove(name);
}

QString HeldFiles::locationOf(int file)
{
    // On Linux, the descriptor's link under /proc gives the file's current path.
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(file)).symLinkTarget();
}

} // namespace tracelet::bwdb
