/*
 * Keeps an append-only on-disk log of events in numbered segment files guarded by a flock'd lock
 * file, and lets a later process take over what an ended one left. EventSpool appends framed
 * entries (events, keys, delivered marks) to the newest segment through writeAll and
 * appendEntries, which cut the file back on a failed write so only whole entries remain; readBack
 * walks them again with readEntry. delivered() records how far the log store has taken events and
 * drops segments that are wholly taken. LeftSpool::takeOver locks each lock file that no living
 * process holds, replays its segments in read() to rebuild the key ranges, and then next() and
 * delivered() hand those ranges out in order until removeFiles() deletes everything.
 */
#include "BWDataLog/EventSpool.h"

#include "BWDataLog/PackedEvents.h"

#include "platform/base/Error.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

Q_LOGGING_CATEGORY(lcSpool, "tracelet.bwdatalog.spool")

namespace tracelet::bwdatalog {

namespace {

// An entry: a 32-bit payload size, a type byte, the payload.
constexpr qint64 kHeadBytes = sizeof(quint32) + 1;
constexpr char kEvent = 'E';     // 64-bit number, then the record
constexpr char kKey = 'K';       // 64-bit first and last number, then the key in UTF-16
constexpr char kDelivered = 'D'; // 64-bit number: taken up to here

const QString kLockSuffix = QStringLiteral(".lock");

// Reads errno at the moment of the call, so it must come before anything else that can change
// errno; appendEntries restores errno after its ftruncate for this reason.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

Error spoolError(const QString& what) { return Error(QStringLiteral("Spool"), what + QStringLiteral(": ") + systemError()); }

// Each value is copied in host byte order, 8 bytes apiece: numbers({first, last}) gives 16 bytes,
// which LeftSpool::read decodes with numberAt at offsets 0 and 8.
QByteArray numbers(std::initializer_list<quint64> values)
{
    QByteArray bytes;
    for (quint64 v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

quint64 numberAt(const QByteArray& bytes, qsizetype at)
{
    quint64 v = 0;
    // A payload with fewer than 8 bytes left at `at` reads as 0 instead of reading past the
    // buffer.
    if (bytes.size() >= at + qsizetype(sizeof v))
        std::memcpy(&v, bytes.constData() + at, sizeof v);
    return v;
}

QString segmentPath(const QString& folder, const QString& id, int number)
{
    // Numbers are zero-padded to six digits, so id "abc" and number 7 give
    // "<folder>/abc.000007.spool".
    return QStringLiteral("%1/%2.%3.spool").arg(folder, id).arg(number, 6, 10, QLatin1Char('0'));
}

// The segments of spool `id`, by number.
std::map<int, QString> segmentsOf(const QString& folder, const QString& id)
{
    std::map<int, QString> found;
    const QString prefix = id + QLatin1Char('.');
    for (const QString& name : QDir(folder).entryList({prefix + QStringLiteral("*.spool")}, QDir::Files)) {
        bool ok = false;
        // Takes the text between the id's dot and the next dot: "abc.000012.spool" gives "000012",
        // which is 12; names that do not parse are skipped, and the map orders segments by number,
        // not by name.
        const int number = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toInt(&ok);
        if (ok)
            found.emplace(number, folder + QLatin1Char('/') + name);
    }
    return found;
}

// Returns -1 both when the file cannot be opened and when the exclusive lock cannot be taken at
// once, for example because another process holds it; LOCK_NB keeps a held spool from blocking the
// caller.
int openLocked(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const iovec* parts, std::size_t count)
{
    // Copied because a partial write shortens and advances the parts in place.
    std::vector<iovec> left(parts, parts + count);
    std::size_t first = 0;
    while (first < left.size()) {
        // writev takes at most IOV_MAX parts per call, so a large batch goes in several calls.
        const int pieces = int(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, left.data() + first, pieces);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // After a partial write, whole parts are skipped and the first unfinished one is advanced:
        // with parts of 5 and 10 bytes and n = 8, the first is done, done becomes 3, and the
        // second continues at its base plus 3 with 7 bytes left.
        std::size_t done = std::size_t(n);
        while (first < left.size() && done >= left[first].iov_len)
            done -= left[first++].iov_len;
        if (first < left.size()) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    return true;
}

// The head of an entry: its payload size and type.
struct Head {
    char bytes[kHeadBytes];
    Head(quint32 payload, char type)
    {
        std::memcpy(bytes, &payload, sizeof payload);
        bytes[sizeof payload] = type;
    }
};

// Writes `parts`, a whole number of entries adding `bytes` to the file; on
// failure the file is cut back to where it was.
bool appendEntries(int fd, qint64& size, const iovec* parts, std::size_t count, qint64 bytes)
{
    if (!writeAll(fd, parts, count)) {
        const int error = errno;
        // Cutting back to the previous size removes any partial entry, so the file never ends in
        // half an entry that a later entry would follow; errno is then restored so the caller's
        // message reports the write failure, not the truncate.
        [[maybe_unused]] const int cut = ::ftruncate(fd, size);
        errno = error;
        return false;
    }
    // The tracked size is the readable end that readEntry and readBack go by; it only grows once
    // the whole write succeeded.
    size += bytes;
    return true;
}

// Appends one entry.
bool appendEntry(int fd, qint64& size, char type, const QByteArray& head, const QByteArray& body)
{
    // The payload is head plus body: a key "ab" has a 16-byte head and a 4-byte body, so payload
    // 20 and an entry of 25 bytes.
    const quint32 payload = quint32(head.size() + body.size());
    Head header(payload, type);
    const iovec parts[] = {{header.bytes, sizeof header.bytes},
                           {const_cast<char*>(head.constData()), std::size_t(head.size())},
                           {const_cast<char*>(body.constData()), std::size_t(body.size())}};
    return appendEntries(fd, size, parts, 3, kHeadBytes + payload);
}

struct Entry {
    char type = 0;
    QByteArray payload;
};

// The entry at `offset` of the file `fd` of `size` bytes, moving `offset`
// past it; empty at the end or at an entry cut short (a write that a kill
// interrupted, never acknowledged).
std::optional<Entry> readEntry(int fd, qint64& offset, qint64 size)
{
    char header[kHeadBytes];
    // Too few bytes left for a header means the end; `offset` is left where it was on every empty
    // result.
    if (offset + kHeadBytes > size || ::pread(fd, header, kHeadBytes, offset) != kHeadBytes)
        return std::nullopt;
    quint32 payload = 0;
    std::memcpy(&payload, header, sizeof payload);
    // A payload size that reaches past `size` marks an entry cut short, treated like the end.
    if (offset + kHeadBytes + qint64(payload) > size)
        return std::nullopt;
    Entry entry{header[sizeof payload], QByteArray(qsizetype(payload), Qt::Uninitialized)};
    if (::pread(fd, entry.payload.data(), payload, offset + kHeadBytes) != qint64(payload))
        return std::nullopt;
    offset += kHeadBytes + payload;
    return entry;
}

qint64 fileSize(int fd)
{
    struct stat st {};
    // A failed fstat gives 0, so the file then reads as empty.
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

SpooledEvent eventOf(const Entry& entry)
{
    // The first 8 bytes of an event payload are its number, the rest is the record.
    return {numberAt(entry.payload, 0), entry.payload.mid(sizeof(quint64))};
}

} // namespace

// The spool's own files.

EventSpool::EventSpool(QString folder)
    : folder_(std::move(folder)), id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

EventSpool::~EventSpool()
{
    // Also true when nothing was ever appended, since both counters then are 0; the descriptors
    // are closed either way, but the files are removed only then.
    const bool allTaken = delivered_ == lastSeq_;
    for (const Segment& s : segments_) {
        ::close(s.fd);
        if (allTaken)
            QFile::remove(segmentPath(folder_, id_, s.number));
    }
    if (lockFd_ >= 0) {
        // The lock file is removed while its lock is still held, and only then closed.
        if (allTaken)
            QFile::remove(folder_ + QLatin1Char('/') + id_ + kLockSuffix);
        ::close(lockFd_);
    }
}

QString EventSpool::defaultFolder()
{
    return paths::dataDir() + QStringLiteral("/spool");
}

void EventSpool::open()
{
    // The parent folder is ensured too, before the spool folder itself.
    paths::ensurePrivateDir(QFileInfo(folder_).absolutePath());
    paths::ensurePrivateDir(folder_);
    // Locked before it bears its name, so no other process takes it for left.
    const QString lockPath = folder_ + QLatin1Char('/') + id_ + kLockSuffix;
    // O_EXCL on the temporary name, locked before it is renamed; takeOver removes such a temporary
    // file only when it can lock it.
    const int fd = openLocked(lockPath + QStringLiteral(".tmp"), O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0)
        throw spoolError(QStringLiteral("cannot create the spool lock '%1'").arg(lockPath));
    // The rename makes "<id>.lock" appear already locked; on failure the locked temporary file is
    // closed and left behind.
    if (::rename(QFile::encodeName(lockPath + QStringLiteral(".tmp")).constData(), QFile::encodeName(lockPath).constData()) != 0) {
        ::close(fd);
        throw spoolError(QStringLiteral("cannot name the spool lock '%1'").arg(lockPath));
    }
    lockFd_ = fd;
    beginSegment();
}

void EventSpool::beginSegment()
{
    // Numbers continue from the newest segment even after older ones were dropped: segments 3 and
    // 4 lead to 5.
    const int number = segments_.empty() ? 1 : segments_.back().number + 1;
    const QString path = segmentPath(folder_, id_, number);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw spoolError(QStringLiteral("cannot create the spool segment '%1'").arg(path));
    // A new segment starts with lastSeq_ as its last number, so while it holds no events it counts
    // as taken once delivered_ reaches that number.
    segments_.push_back({number, fd, 0, lastSeq_});
}

EventSpool::Segment& EventSpool::current()
{
    // The spool is opened lazily at the first write; a new segment begins only before a write, so
    // a segment may grow past kSegmentBytes by one whole append.
    if (lockFd_ < 0)
        open();
    else if (segments_.back().size >= kSegmentBytes)
        beginSegment();
    return segments_.back();
}

void EventSpool::write(char type, const QByteArray& head, const QByteArray& body)
{
    Segment& segment = current();
    if (!appendEntry(segment.fd, segment.size, type, head, body))
        throw spoolError(QStringLiteral("cannot write the spool segment '%1'").arg(segmentPath(folder_, id_, segment.number)));
}

qint64 EventSpool::eventEntryBytes(qsizetype recordBytes)
{
    // Matches append's layout of header, 8-byte number and record: a 100-byte record takes 5 + 8 +
    // 100 = 113 bytes.
    return kHeadBytes + qint64(sizeof(quint64)) + recordBytes;
}

EventSpool::Appended EventSpool::append(const PackedEvents& records)
{
    Segment& segment = current();
    constexpr std::size_t kEventHeadBytes = kHeadBytes + sizeof(quint64);
    // Every iovec below points into heads_, so it must not be resized once the loop starts taking
    // pointers into it.
    heads_.resize(kEventHeadBytes * std::size_t(records.count())); // before any pointer into it is taken
    parts_.clear();
    // The first event lands at the segment's current size, under the number after lastSeq_.
    const Appended first{lastSeq_ + 1, {segment.number, segment.size}};
    quint64 seq = lastSeq_;
    char* head = heads_.data();
    records.forEach([&](QByteArrayView record) {
        const quint32 payload = quint32(sizeof(quint64) + record.size());
        ++seq;
        std::memcpy(head, Head(payload, kEvent).bytes, kHeadBytes);
        std::memcpy(head + kHeadBytes, &seq, sizeof seq);
        parts_.push_back({head, kEventHeadBytes});
        // The record itself is written straight from the packed buffer, one head part and one
        // record part per event.
        parts_.push_back({const_cast<char*>(record.data()), std::size_t(record.size())});
        head += kEventHeadBytes;
    });
    const qint64 bytes = qint64(heads_.size()) + records.bytes();
    if (!appendEntries(segment.fd, segment.size, parts_.data(), parts_.size(), bytes))
        throw spoolError(QStringLiteral("cannot write the spool segment '%1'").arg(segmentPath(folder_, id_, segment.number)));
    // The numbers advance only after the write succeeded, so a failed append leaves lastSeq_ as it
    // was and the next append reuses the same numbers.
    lastSeq_ = seq;
    segment.lastSeq = seq;
    return first;
}

void EventSpool::keyed(const QString& key, quint64 first, quint64 last)
{
    // The payload is first and last (16 bytes), then the key's UTF-16 code units in host byte
    // order, as LeftSpool::read decodes it.
    write(kKey, numbers({first, last}),
          QByteArray(reinterpret_cast<const char*>(key.utf16()), key.size() * qsizetype(sizeof(char16_t))));
}

std::vector<QString> EventSpool::delivered(quint64 through)
{
    // Taking the maximum keeps an older `through` from moving the mark back.
    delivered_ = std::max(delivered_, through);
    std::vector<QString> unneeded;
    if (segments_.empty())
        return unneeded;
    auto dropFirst = [&] {
        ::close(segments_.front().fd); // the file goes when the caller removes it
        unneeded.push_back(segmentPath(folder_, id_, segments_.front().number));
        segments_.erase(segments_.begin());
    };
    const bool allTaken = delivered_ == lastSeq_;
    if (allTaken) { // nothing waits: start afresh
        while (segments_.size() > 1)
            dropFirst();
        // A small single segment is emptied in place and needs no delivered mark, since it no
        // longer holds events; if ftruncate fails it keeps its size and entries.
        if (segments_.front().size <= kCutBackBytes) {
            if (::ftruncate(segments_.front().fd, 0) == 0)
                segments_.front().size = 0;
            return unneeded;
        }
        // A larger file is not cut back here: a new segment begins, noting
        // that everything was taken, and the old one goes with the caller.
    }
    try {
        // For a larger file the mark goes into a new segment, and the loop below then drops the
        // old one, whose lastSeq is at most delivered_.
        if (allTaken)
            beginSegment();
        // The mark lets a later takeOver skip everything up to delivered_.
        write(kDelivered, numbers({delivered_}), {});
    } catch (const Error& error) {
        qCWarning(lcSpool) << error.message();
        return unneeded;
    }
    // The newest segment always stays; older ones go while their last event is taken: with last
    // numbers 100, 200 and 250 and delivered_ 150, only the first goes.
    while (segments_.size() > 1 && segments_.front().lastSeq <= delivered_)
        dropFirst();
    return unneeded;
}

// Returns null for a number that was dropped or never existed, which ends readBack.
const EventSpool::Segment* EventSpool::segment(int number) const
{
    for (const Segment& s : segments_)
        if (s.number == number)
            return &s;
    return nullptr;
}

QList<SpooledEvent> EventSpool::readBack(SpoolPosition& from, qsizetype maxBytes, bool& end) const
{
    QList<SpooledEvent> events;
    qsizetype bytes = 0;
    end = false;
    // A position in a dropped segment yields no events and leaves `end` false.
    while (const Segment* s = segment(from.segment)) {
        const std::optional<Entry> entry = readEntry(s->fd, from.offset, s->size);
        if (!entry) {
            // The end of the newest segment is the end of what was written.
            if (s == &segments_.back()) {
                end = true;
                break;
            }
            from = {from.segment + 1, 0};
            continue;
        }
        // readEntry has already moved `from` past a key or delivered entry.
        if (entry->type != kEvent)
            continue;
        SpooledEvent event = eventOf(*entry);
        bytes += event.record.size();
        events.append(std::move(event));
        // The check comes after the append, so at least one event is returned and the total may
        // pass maxBytes by one event: with maxBytes 100 and two 60-byte records, both are
        // returned, 120 bytes.
        if (bytes >= maxBytes)
            break;
    }
    return events;
}

// Spools left by processes that have ended.

LeftSpool::LeftSpool(QString folder, QString id, int lockFd)
    : folder_(std::move(folder)), id_(std::move(id)), lockFd_(lockFd)
{
}

LeftSpool::~LeftSpool()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::vector<std::unique_ptr<LeftSpool>> LeftSpool::takeOver(const QString& folder, qsizetype maxBatchBytes)
{
    std::vector<std::unique_ptr<LeftSpool>> taken;
    const QDir dir(folder);
    // A temporary lock file that can be locked belongs to a process that died between creating and
    // renaming it; it is removed while locked.
    for (const QString& name : dir.entryList({QStringLiteral("*.lock.tmp")}, QDir::Files)) {
        const int fd = openLocked(dir.filePath(name), O_RDWR); // a process that died while starting
        if (fd >= 0) {
            QFile::remove(dir.filePath(name));
            ::close(fd);
        }
    }
    for (const QString& name : dir.entryList({QLatin1Char('*') + kLockSuffix}, QDir::Files)) {
        const int fd = openLocked(dir.filePath(name), O_RDWR);
        if (fd < 0)
            continue; // its process lives, or another one took it over
        // The id is the file name without ".lock".
        std::unique_ptr<LeftSpool> left(new LeftSpool(folder, name.chopped(kLockSuffix.size()), fd));
        // On a read failure the LeftSpool is destroyed, which only closes its lock, so the files
        // stay for a later run.
        if (!left->read(maxBatchBytes))
            continue;
        if (left->finished())
            left->removeFiles();
        else
            taken.push_back(std::move(left));
    }
    return taken;
}

bool LeftSpool::read(qsizetype maxBatchBytes)
{
    for (const auto& [number, path] : segmentsOf(folder_, id_))
        segmentPaths_.push_back(path);
    // cursor_.segment is an index into segmentPaths_, not a segment number.
    if (!segmentPaths_.empty())
        cursor_ = {0, 0};

    quint64 delivered = 0;
    std::vector<Range> keyed;
    std::vector<std::pair<quint64, qsizetype>> events; // number and size
    for (const QString& path : segmentPaths_) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            qCWarning(lcSpool) << "cannot read the left spool" << path << systemError();
            return false;
        }
        const qint64 size = fileSize(fd);
        qint64 offset = 0;
        // Each file is read up to its first entry cut short.
        while (const std::optional<Entry> entry = readEntry(fd, offset, size)) {
            if (entry->type == kEvent)
                events.emplace_back(numberAt(entry->payload, 0), entry->payload.size() - qsizetype(sizeof(quint64)));
            else if (entry->type == kDelivered)
                delivered = std::max(delivered, numberAt(entry->payload, 0));
            else if (entry->type == kKey)
                keyed.push_back({QString(reinterpret_cast<const QChar*>(entry->payload.constData() + 16),
                                         (entry->payload.size() - 16) / qsizetype(sizeof(char16_t))),
                                 numberAt(entry->payload, 0), numberAt(entry->payload, 8), 0});
        }
        ::close(fd);
    }

    // Hand-overs that went, or were about to go, keep their keys and bounds.
    quint64 keyedThrough = delivered;
    // A key is kept when it is not wholly delivered and starts after everything earlier keys or
    // the mark cover: with delivered 10 and keys 1-10, 11-20, 15-25, 21-30, the first is skipped,
    // 11-20 kept, 15-25 skipped (15 ≤ 20) and 21-30 skipped (21 ≤ 25).
    for (const Range& r : keyed) {
        if (r.last > delivered && r.first > keyedThrough)
            ranges_.push_back(r);
        keyedThrough = std::max(keyedThrough, r.last);
    }
    // The rest is keyed now, before anything of it goes.
    std::vector<Range> fresh;
    qsizetype bytes = 0;
    for (const auto& [seq, size] : events) {
        // Events up to keyedThrough are either taken or already under a kept key.
        if (seq <= keyedThrough)
            continue;
        // A new range begins when adding the event would pass maxBatchBytes and the range holds
        // something, so one oversized event gets a range of its own: with a limit of 100 and sizes
        // 60, 50, 30, the ranges hold 60 and then 50 plus 30.
        if (fresh.empty() || (bytes + size > maxBatchBytes && bytes > 0)) {
            fresh.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), seq, seq, 0});
            bytes = 0;
        }
        fresh.back().last = seq;
        bytes += size;
    }
    if (!fresh.empty()) {
        // The new keys are appended before any of their events go, so a process that takes over
        // after a crash finds and reuses them.
        const int fd = ::open(QFile::encodeName(segmentPaths_.back()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        qint64 size = fd >= 0 ? fileSize(fd) : 0;
        bool written = fd >= 0;
        // The && stops writing after the first failure; nothing of this spool is handed over then.
        for (const Range& r : fresh)
            written = written
                && appendEntry(fd, size, kKey, numbers({r.first, r.last}),
                               QByteArray(reinterpret_cast<const char*>(r.key.utf16()), r.key.size() * 2));
        if (fd >= 0)
            ::close(fd);
        if (!written) {
            qCWarning(lcSpool) << "cannot key the left spool" << id_ << systemError();
            return false;
        }
        ranges_.insert(ranges_.end(), fresh.begin(), fresh.end());
    }
    for (Range& r : ranges_) {
        // Counts the events read for each range, kept and new alike; waiting_ is their sum.
        r.count = std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first >= r.first && e.first <= r.last; });
        waiting_ += r.count;
    }
    return true;
}

LeftSpool::Batch LeftSpool::next()
{
    // Only called while finished() is false: it reads ranges_.front().
    const Range& range = ranges_.front();
    Batch batch{range.key, range.first, range.last, {}};
    while (cursor_.segment < int(segmentPaths_.size())) {
        const int fd = ::open(QFile::encodeName(segmentPaths_[cursor_.segment]).constData(), O_RDONLY | O_CLOEXEC);
        // A segment that cannot be opened reads as empty, and the scan moves on to the next one.
        const qint64 size = fd >= 0 ? fileSize(fd) : 0;
        bool past = false;
        qint64 offset = cursor_.offset;
        while (!past) {
            const qint64 before = offset;
            const std::optional<Entry> entry = readEntry(fd, offset, size);
            if (!entry)
                break;
            if (entry->type != kEvent)
                continue;
            const SpooledEvent event = eventOf(*entry);
            // At the first event past the range the offset is set back to its header, so the next
            // batch starts reading there.
            if (event.seq > range.last) {
                offset = before; // the next batch begins here
                past = true;
            } else if (event.seq >= range.first) {
                batch.records.append(event.record);
            }
        }
        if (fd >= 0)
            ::close(fd);
        cursor_.offset = offset;
        if (past)
            break;
        cursor_ = {cursor_.segment + 1, 0};
    }
    return batch;
}

void LeftSpool::delivered(quint64 through)
{
    // Every range ending at or before `through` is done, and its events leave waiting_.
    while (!ranges_.empty() && ranges_.front().last <= through) {
        waiting_ -= ranges_.front().count;
        ranges_.erase(ranges_.begin());
    }
    // Once no range is left, the spool's files and lock go.
    if (ranges_.empty()) {
        removeFiles();
        return;
    }
    // The mark goes into the newest segment so that a later takeover skips these events; a failure
    // is only logged.
    const int fd = ::open(QFile::encodeName(segmentPaths_.back()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    qint64 size = fd >= 0 ? fileSize(fd) : 0;
    if (fd < 0 || !appendEntry(fd, size, kDelivered, numbers({through}), {}))
        qCWarning(lcSpool) << "cannot mark the left spool" << id_ << systemError();
    if (fd >= 0)
        ::close(fd);
}

void LeftSpool::removeFiles()
{
    for (const QString& path : segmentPaths_)
        QFile::remove(path);
    segmentPaths_.clear();
    QFile::remove(folder_ + QLatin1Char('/') + id_ + kLockSuffix);
    ::close(std::exchange(lockFd_, -1));
}

} // namespace tracelet::bwdatalog
