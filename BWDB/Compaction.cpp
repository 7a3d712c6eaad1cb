/*
 * Builds a whole file beside a target under a hidden temporary name, forces it to disk, then moves
 * it over the target, so the target holds either the old file or the complete new one. compactInto
 * fills the temporary with the engine's VACUUM INTO. replaceWithCopy copies bytes, keeps a
 * read-only descriptor on the result, and can let the caller give the copy another name first.
 * putInPlace does the move and can refuse when the target is no longer the expected file. Once the
 * temporary has been reserved, every failure removes it before the error is thrown.
 */
#include "BWDB/Compaction.h"

#include "BWDB/HeldFiles.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

Error fileError(const QString& what, const QString& path)
{
    // errno must still hold the failing call's code when this runs, so callers build the error
    // before any cleanup call such as QFile::remove.
    return Error(QStringLiteral("File"), QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

// An empty owner-only file beside `target`, left for the caller to fill.
QString reserveTemporaryBeside(const QString& target)
{
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        throw Error(QStringLiteral("File"), QStringLiteral("the folder '%1' does not exist").arg(info.absolutePath()));
    // The leading dot hides the file, and QTemporaryFile replaces XXXXXX with unique characters;
    // for example, /d/events.db gives /d/.events.db.AbC123. Being in the target's own folder keeps
    // the final rename on one file system.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // The file outlives the QTemporaryFile object, so from here the caller is the one that must
    // remove it.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw Error(QStringLiteral("File"), QStringLiteral("cannot write in '%1': %2").arg(info.absolutePath(), temporary.errorString()));
    return temporary.fileName();
}

void syncFile(const QString& path)
{
    // The file is reopened by path because the writer has already closed its own handle; a failed
    // open skips the fsync without reporting it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts `temporary` in the place of `target`, only while that is `expected`:
// the two are exchanged at once, and exchanged back when the file taken out
// of the place turns out to be another (where the file system cannot
// exchange, the place is looked at just before the rename instead).
void putInPlace(const QString& temporary, const QString& target, const std::optional<FileIdentity>& expected)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    const auto replaced = [&] {
        return Error(QStringLiteral("File"), QStringLiteral("another file was put in the place of '%1' meanwhile: it "
                                                            "is left there, and the copy is not put in its place")
                                                 .arg(target));
    };
    if (expected) {
        // RENAME_EXCHANGE swaps both names in one step, so on success `temporary` names whatever
        // was at the target.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            // The check comes after the swap, so no other file can slip in between the check and
            // the move.
            if (FileIdentity::of(temporary) != expected) {
                ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
                QFile::remove(temporary);
                throw replaced();
            }
            QFile::remove(temporary); // the file it replaced
            return;
        }
        // EINVAL and ENOSYS mean the exchange is not available here, and the fallback below is
        // used. ENOENT means nothing is at the target, which counts as replaced because a file was
        // expected.
        if (errno != EINVAL && errno != ENOSYS) {
            const Error error = errno == ENOENT ? replaced() : fileError(QStringLiteral("cannot replace"), target);
            QFile::remove(temporary);
            throw error;
        }
        // This fallback check leaves a short gap before the rename that the exchange path does not
        // have.
        if (FileIdentity::of(target) != expected) {
            QFile::remove(temporary);
            throw replaced();
        }
    }
    // Without `expected`, or after the fallback check, a plain rename replaces whatever is at the
    // target.
    if (std::rename(from.constData(), to.constData()) != 0) {
        const Error error = fileError(QStringLiteral("cannot replace"), target);
        QFile::remove(temporary);
        throw error;
    }
}

} // namespace

void compactInto(const QString& source, const QString& target)
{
    compactInto(db::Connection(source, db::Connection::Mode::ReadOnly), target);
}

void compactInto(const db::Connection& source, const QString& target)
{
    const QString temporary = reserveTemporaryBeside(target);
    try {
        // The engine writes into the reserved file, which VACUUM INTO accepts because it is empty.
        source.execute(QStringLiteral("VACUUM INTO ?"), {temporary});
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    syncFile(temporary);
    // No expected identity is given, so compaction replaces whatever the target holds.
    putInPlace(temporary, target, std::nullopt);
}

PlacedCopy replaceWithCopy(const QString& source, const QString& target, std::optional<FileIdentity> expected,
                           const std::function<QString(const QString& temporary, int file)>& name)
{
    const QString temporary = reserveTemporaryBeside(target);
    QFile from(source);
    QFile to(temporary);
    bool ok = from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !from.atEnd()) {
        // Each read takes at most 1 << 20 = 1,048,576 bytes. An empty chunk before atEnd means a
        // read error and stops the loop.
        const QByteArray chunk = from.read(1 << 20);
        ok = !chunk.isEmpty() && to.write(chunk) == chunk.size();
    }
    ok = ok && to.flush();
    to.close();
    // The copy is reopened read-only after close, so this descriptor is independent of the QFile.
    // After the move it refers to the file at the target.
    UniqueFd copy(ok ? ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC) : -1);
    if (!copy.isValid()) {
        QFile::remove(temporary);
        throw Error(QStringLiteral("File"), QStringLiteral("cannot copy '%1' to '%2'").arg(source, target));
    }
    ::fsync(copy.get());
    QString named;
    try {
        // The name is asked for before the move, so it is in place by the time the copy becomes
        // visible at the target.
        if (name)
            named = name(temporary, copy.get());
        putInPlace(temporary, target, expected);
    } catch (...) {
        QFile::remove(temporary);
        // A name is released only if the callback actually returned one.
        if (!named.isEmpty())
            HeldFiles::release(named);
        throw;
    }
    return {std::move(copy), named};
}

} // namespace tracelet::bwdb
