/*
 * Wraps the engine's default file layer in one that adds up the bytes held by every temporary file
 * opened through it and refuses growth past a limit. The constructor fills a sqlite3_vfs whose
 * methods pass through to the default layer and registers it under a unique name without making it
 * the default. vfsOpen puts a LimitedFile header in front of the default layer's own file in the
 * block the engine allocates. Writes that would push the total past the limit return SQLITE_FULL
 * and set reached, while shrinking and closing give bytes back.
 */
#include "platform/db/TempSpaceLimit.h"

#include "platform/base/Error.h"

#include <QAtomicInt>

#include <sqlite3.h>

namespace tracelet::db {

// The state shared by every file the layer opens; the vfs finds it again through pAppData.
struct TempSpaceLimit::Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs* root = nullptr;
    // Owns the text that vfs.zName points at, so it must live as long as the registration.
    QByteArray name;
    qint64 limit = 0;
    // The bytes held by all open temporary files together.
    qint64 held = 0;
    bool reached = false;
};

namespace {

using Layer = TempSpaceLimit::Layer;

// A temporary file: the engine's own file follows this header in the same
// block, as the layer's file size says.
struct LimitedFile {
    // Comes first, so the file pointer the engine passes in is the LimitedFile itself.
    sqlite3_file base;
    Layer* layer;
    sqlite3_int64 size; // bytes this file holds, counted against the limit
    // The default layer's file starts right after the header.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// Keeps the default layer's file, which follows the header, on an 8-byte boundary.
static_assert(sizeof(LimitedFile) % 8 == 0);

LimitedFile* limited(sqlite3_file* file) { return reinterpret_cast<LimitedFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return limited(file)->real(); }
Layer* layerOf(sqlite3_vfs* vfs) { return static_cast<Layer*>(vfs->pAppData); }

constexpr int kTemporary =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

int fileClose(sqlite3_file* file)
{
    LimitedFile* f = limited(file);
    f->layer->held -= f->size;
    return f->real()->pMethods->xClose(f->real());
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    LimitedFile* f = limited(file);
    // Only bytes past the counted end are new. With a size of 4096, writing 1024 bytes at offset
    // 4096 grows the count by 1024, and a rewrite inside the file adds nothing. With 9000 held, a
    // limit of 10000 and 1024 bytes of growth, the write is refused and nothing is written.
    const sqlite3_int64 growth = offset + amount - f->size;
    if (growth > 0) {
        if (f->layer->held + growth > f->layer->limit) {
            f->layer->reached = true;
            return SQLITE_FULL;
        }
        f->layer->held += growth;
        f->size += growth;
    }
    return f->real()->pMethods->xWrite(f->real(), buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    LimitedFile* f = limited(file);
    // Only a truncate that shortens the file changes the count.
    if (size < f->size) {
        f->layer->held -= f->size - size;
        f->size = size;
    }
    return f->real()->pMethods->xTruncate(f->real(), size);
}

int fileSync(sqlite3_file* file, int flags) { return real(file)->pMethods->xSync(real(file), flags); }
int fileSize(sqlite3_file* file, sqlite3_int64* size) { return real(file)->pMethods->xFileSize(real(file), size); }
int fileLock(sqlite3_file* file, int level) { return real(file)->pMethods->xLock(real(file), level); }
int fileUnlock(sqlite3_file* file, int level) { return real(file)->pMethods->xUnlock(real(file), level); }
int fileCheckReservedLock(sqlite3_file* file, int* out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int fileControl(sqlite3_file* file, int op, void* argument)
{
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}
int fileSectorSize(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }
int fileDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Temporary files are neither shared nor mapped: the first set of methods serves.
const sqlite3_io_methods kLimitedMethods = {
    1,           fileClose, fileRead,      fileWrite,      fileTruncate,          fileSync,         fileSize,
    fileLock,    fileUnlock, fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics,
    nullptr,     nullptr,   nullptr,       nullptr, // xShmMap, xShmLock, xShmBarrier, xShmUnmap
    nullptr,     nullptr,                           // xFetch, xUnfetch
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    Layer* layer = layerOf(vfs);
    // A named file opened for the database itself goes to the default layer directly in the block,
    // and the header's room is left unused. An unnamed file counts as temporary.
    if (name && !(flags & kTemporary)) // the engine's own file, in the same block
        return layer->root->xOpen(layer->root, name, file, flags, outFlags);
    LimitedFile* f = limited(file);
    // The engine calls xClose after a failed open only when pMethods is set, so methods are
    // attached only once the inner open succeeds.
    f->base.pMethods = nullptr;
    f->layer = layer;
    f->size = 0;
    const int result = layer->root->xOpen(layer->root, name, f->real(), flags, outFlags);
    if (result == SQLITE_OK)
        f->base.pMethods = &kLimitedMethods;
    return result;
}

sqlite3_vfs* root(sqlite3_vfs* vfs) { return layerOf(vfs)->root; }

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) { return root(vfs)->xDelete(root(vfs), name, syncDir); }
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return root(vfs)->xAccess(root(vfs), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return root(vfs)->xFullPathname(root(vfs), name, size, out);
}
int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) { return root(vfs)->xRandomness(root(vfs), size, out); }
int vfsSleep(sqlite3_vfs* vfs, int microseconds) { return root(vfs)->xSleep(root(vfs), microseconds); }
int vfsCurrentTime(sqlite3_vfs* vfs, double* out) { return root(vfs)->xCurrentTime(root(vfs), out); }
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) { return root(vfs)->xGetLastError(root(vfs), size, out); }
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    if (root(vfs)->iVersion >= 2 && root(vfs)->xCurrentTimeInt64)
        return root(vfs)->xCurrentTimeInt64(root(vfs), out);
    double days = 0;
    const int result = root(vfs)->xCurrentTime(root(vfs), &days);
    *out = sqlite3_int64(days * 86400000.0);
    return result;
}

} // namespace

TempSpaceLimit::TempSpaceLimit(qint64 bytes)
    : layer_(std::make_unique<Layer>())
{
    // Shared by every instance, so several limits can be registered at once under names such as
    // "tracelet-temp-limit-0" and "-1".
    static QAtomicInt counter;
    Layer& l = *layer_;
    l.root = sqlite3_vfs_find(nullptr);
    if (!l.root)
        throw Error(QStringLiteral("Database"), QStringLiteral("the database engine has no file layer"));
    l.name = "tracelet-temp-limit-" + QByteArray::number(counter.fetchAndAddRelaxed(1));
    l.limit = bytes;
    l.vfs.iVersion = 2;
    // The engine allocates this many bytes for each file: the header plus the default layer's own
    // file.
    l.vfs.szOsFile = int(sizeof(LimitedFile)) + l.root->szOsFile;
    l.vfs.mxPathname = l.root->mxPathname;
    l.vfs.zName = l.name.constData();
    l.vfs.pAppData = &l;
    l.vfs.xOpen = vfsOpen;
    l.vfs.xDelete = vfsDelete;
    l.vfs.xAccess = vfsAccess;
    l.vfs.xFullPathname = vfsFullPathname;
    l.vfs.xRandomness = vfsRandomness;
    l.vfs.xSleep = vfsSleep;
    l.vfs.xCurrentTime = vfsCurrentTime;
    l.vfs.xGetLastError = vfsGetLastError;
    l.vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // A second argument of 0 leaves the default layer in place, so only connections opened by this
    // name use it.
    if (sqlite3_vfs_register(&l.vfs, 0) != SQLITE_OK)
        throw Error(QStringLiteral("Database"), QStringLiteral("cannot set up the temporary space limit"));
}

TempSpaceLimit::~TempSpaceLimit() { sqlite3_vfs_unregister(&layer_->vfs); }

const char* TempSpaceLimit::vfsName() const { return layer_->name.constData(); }
qint64 TempSpaceLimit::limit() const { return layer_->limit; }
bool TempSpaceLimit::reached() const { return layer_->reached; }
void TempSpaceLimit::reset() { layer_->reached = false; }

} // namespace tracelet::db
