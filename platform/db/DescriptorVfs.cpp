/*
 * Registers, once, an SQLite VFS copied from the default one whose open reads a main database
 * named "/descriptor/<n>" through a duplicate of descriptor n, with pread and no locks, and
 * refuses writes; every other name or file kind passes to the default VFS kept in pAppData.
 * descriptorUri registers it on first use and builds the URI that picks it.
 */
#include "platform/db/DescriptorVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::db {

namespace {

constexpr const char* kVfsName = "tracelet-descriptor";
constexpr const char* kPrefix = "/descriptor/";

// A main database read through a descriptor of its own (a duplicate, closed
// with the file). Every other file the engine opens (temporary ones for a
// sort) goes to the default VFS.
struct DescriptorFile {
    sqlite3_file base;
    int descriptor;
};

sqlite3_vfs* defaultVfs()
{
    return static_cast<sqlite3_vfs*>(sqlite3_vfs_find(nullptr));
}

int close(sqlite3_file* file)
{
    ::close(reinterpret_cast<DescriptorFile*>(file)->descriptor);
    return SQLITE_OK;
}

int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    const int descriptor = reinterpret_cast<DescriptorFile*>(file)->descriptor;
    auto* at = static_cast<char*>(buffer);
    int done = 0;
    while (done < amount) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped, and
        // retries after EINTR.
        const ssize_t got = ::pread(descriptor, at + done, size_t(amount - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SQLITE_IOERR_READ;
        if (got == 0)
            break;
        done += int(got);
    }
    if (done == amount)
        return SQLITE_OK;
    std::memset(at + done, 0, size_t(amount - done)); // the engine's rule for a read past the end
    return SQLITE_IOERR_SHORT_READ;
}

// Open refuses read-write, and any write asked anyway fails as read-only.
int write(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int truncate(sqlite3_file*, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int sync(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    struct stat status {};
    // Taken from the open file each time, so it holds after the path is gone.
    if (::fstat(reinterpret_cast<DescriptorFile*>(file)->descriptor, &status) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = status.st_size;
    return SQLITE_OK;
}

// The file is immutable, so no lock is taken; this serves for unlocking too.
int lock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*)
{
    return 4096;
}

int deviceCharacteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_IMMUTABLE;
}

const sqlite3_io_methods kMethods = {
    1, close, read, write, truncate, sync, fileSize, lock, lock, checkReservedLock, fileControl, sectorSize,
    deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool named(const char* name)
{
    return name && std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0;
}

int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* fallback = static_cast<sqlite3_vfs*>(vfs->pAppData);
    if (!named(name) || !(flags & SQLITE_OPEN_MAIN_DB))
        return fallback->xOpen(fallback, name, file, flags, outFlags);
    // Null before any failure return, so the engine does not close a file that was never opened.
    file->pMethods = nullptr;
    char* end = nullptr;
    const long given = std::strtol(name + std::strlen(kPrefix), &end, 10);
    // The part after the prefix must be a whole non-negative decimal: "/descriptor/7" gives 7,
    // "/descriptor/7x" fails.
    if (end == name + std::strlen(kPrefix) || *end != '\0' || given < 0 || (flags & SQLITE_OPEN_READWRITE))
        return SQLITE_CANTOPEN;
    // Close-on-exec, and a copy of its own, so closing this file leaves the caller's descriptor
    // open.
    const int descriptor = ::fcntl(int(given), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return SQLITE_CANTOPEN;
    auto* own = reinterpret_cast<DescriptorFile*>(file);
    own->descriptor = descriptor;
    own->base.pMethods = &kMethods;
    if (outFlags)
        *outFlags = SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    if (!named(name)) {
        auto* fallback = static_cast<sqlite3_vfs*>(vfs->pAppData);
        return fallback->xFullPathname(fallback, name, size, out);
    }
    // The name is its own full path, with nothing to resolve it against.
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

int access(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    if (named(name)) { // nothing lies beside it: no journal, no write-ahead log
        *result = 0;
        return SQLITE_OK;
    }
    auto* fallback = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return fallback->xAccess(fallback, name, flags, result);
}

void registerVfs()
{
    static sqlite3_vfs vfs;
    sqlite3_vfs* fallback = defaultVfs();
    // Methods not replaced below, such as time and randomness, stay the default VFS's.
    vfs = *fallback;
    vfs.pNext = nullptr;
    vfs.zName = kVfsName;
    // Each file slot must hold either kind of file, since open may hand it to the default VFS.
    vfs.szOsFile = std::max<int>(fallback->szOsFile, int(sizeof(DescriptorFile)));
    vfs.pAppData = fallback;
    vfs.xOpen = open;
    vfs.xFullPathname = fullPathname;
    vfs.xAccess = access;
    // Not made the default, so only a URI naming it uses it.
    sqlite3_vfs_register(&vfs, 0);
}

} // namespace

QString descriptorUri(int descriptor)
{
    static std::once_flag registered;
    std::call_once(registered, registerVfs);
    return QStringLiteral("file:%1%2?vfs=%3&immutable=1")
        .arg(QLatin1String(kPrefix)).arg(descriptor).arg(QLatin1String(kVfsName));
}

} // namespace tracelet::db
