/*
 * Packs event records into the compact byte form and reads them back. Packing sizes a record first
 * with packedSize() and then writes it into exactly that much room through Writer, and a list puts
 * a 32-bit count before its records. Reading goes through Reader, whose ok flag stays false after
 * the first overrun, so a short or damaged record fails as a whole without throwing. unpack() and
 * count() go through walkList(), which throws unless the bytes are exactly one list; readable()
 * and wholeRecords() stop quietly at the first record they cannot read. TextPool lets the records
 * of one list share texts that repeat.
 */
#include "common/EventPack.h"

#include "platform/base/Error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tracelet::eventpack {

namespace {

// With 4-byte counts, the smallest record is 10 * 4 + 1 + 2 * 4 = 49 bytes: ten empty texts, the
// flag, and two empty lists.
constexpr qsizetype kCountBytes = sizeof(quint32);
constexpr int kTexts = 10; // ComputerName to Icon, then User
// A record of empty texts and lists: the least any record takes.
constexpr qsizetype kSmallestRecord = kTexts * kCountBytes + 1 + 2 * kCountBytes;

// Gives pointers to the ten texts in the order they are packed, for a const or a non-const record.
// Both reading and writing walk this array, so its order is the order of the texts in the bytes.
template <typename Record>
auto textsOf(Record& r)
{
    return std::array{&r.ComputerName, &r.ProjectName, &r.Application, &r.Category, &r.EventName,
                      &r.MethodName,   &r.Comment,     &r.Severity,    &r.Icon,     &r.User};
}

// Keeps kTexts, and so kSmallestRecord and the skip loops, in step with textsOf().
static_assert(std::tuple_size_v<decltype(textsOf(std::declval<EventRecord&>()))> == kTexts);

// Whether `units` UTF-16 units at `at` (not necessarily aligned) hold no lone surrogate.
bool wholeCharacters(const char* at, qsizetype units)
{
    // Set after a high surrogate, so the next unit must be a low one. For the units D800 DC00 the
    // low unit finds it set and clears it, and the text passes. A lone DC00, or a D800 at the end,
    // fails.
    bool highBefore = false;
    for (qsizetype i = 0; i < units; ++i) {
        char16_t unit;
        // The units may sit at an odd address, so each one is copied out instead of being read
        // through a char16_t pointer.
        std::memcpy(&unit, at + i * qsizetype(sizeof unit), sizeof unit);
        const bool high = QChar::isHighSurrogate(unit);
        if (QChar::isLowSurrogate(unit) != highBefore)
            return false;
        highBefore = high;
    }
    return !highBefore;
}

// A text takes a 4-byte count plus 2 bytes per unit, so "abc" takes 10 bytes.
qsizetype sizeOf(const QString& s) { return packedTextSize(s.size()); }

qsizetype sizeOf(const QStringList& list)
{
    qsizetype size = kCountBytes;
    for (const QString& s : list)
        size += sizeOf(s);
    return size;
}

// Copies with memcpy in host byte order and checks no bounds: the caller must give it packedSize()
// bytes of room.
class Writer {
public:
    explicit Writer(char* at) : at_(at) {}
    void number(quint32 n) { put(&n, sizeof n); }
    void text(const QString& s)
    {
        number(quint32(s.size()));
        // constData(), not utf16(): that copies a literal's text to add a terminator
        put(s.constData(), size_t(s.size()) * sizeof(char16_t));
    }
    void texts(const QStringList& list)
    {
        number(quint32(list.size()));
        for (const QString& s : list)
            text(s);
    }
    void flag(bool b) { *at_++ = char(b ? 1 : 0); }

private:
    void put(const void* data, size_t size)
    {
        std::memcpy(at_, data, size);
        at_ += size;
    }
    char* at_;
};

// The texts read from one list so far, so that a text that comes again (the
// computer, the application, every fact name, most values) is shared instead
// of allocated once per record.
class TextPool {
public:
    // `units` UTF-16 units at `at` (not necessarily aligned).
    QString text(const char* at, qsizetype units)
    {
        // An empty text is returned as a null QString and is not pooled.
        if (units == 0)
            return {};
        if (units > kLongestShared)
            return copied(at, units);
        const std::string_view key(at, std::size_t(units) * sizeof(char16_t));
        if (const auto found = texts_.find(key); found != texts_.end())
            return found->second;
        // When the pool is full it is emptied whole rather than one entry at a time. This bounds
        // it at 4096 texts, and since each key views its own text, they are dropped together.
        if (texts_.size() >= kMostShared)
            texts_.clear();
        QString s = copied(at, units);
        // The key views the pooled text's own units, which live as long as it.
        texts_.emplace(std::string_view(reinterpret_cast<const char*>(s.constData()), key.size()), s);
        return s;
    }

    static QString copied(const char* at, qsizetype units)
    {
        QString s(units, Qt::Uninitialized);
        std::memcpy(s.data(), at, std::size_t(units) * sizeof(char16_t));
        return s;
    }

private:
    static constexpr qsizetype kLongestShared = 256;
    static constexpr std::size_t kMostShared = 4096;
    std::unordered_map<std::string_view, QString> texts_;
};

// After any overrun ok_ stays false: number() then gives 0, text() gives an empty text and flag()
// gives false. A caller can therefore read every field and check ok() once at the end.
class Reader {
public:
    Reader(QByteArrayView bytes, qsizetype at, TextPool* pool = nullptr) : bytes_(bytes), at_(at), pool_(pool) {}
    bool ok() const { return ok_; }
    qsizetype at() const { return at_; }
    quint32 number()
    {
        quint32 n = 0;
        if (!has(sizeof n))
            return 0;
        std::memcpy(&n, bytes_.data() + at_, sizeof n);
        at_ += sizeof n;
        return n;
    }
    QString text()
    {
        const qsizetype units = number();
        // The count is at most 2^32 - 1 units, so the byte length stays within a 64-bit qsizetype.
        if (!has(units * qsizetype(sizeof(char16_t))))
            return {};
        const char* at = bytes_.data() + at_;
        at_ += units * qsizetype(sizeof(char16_t));
        return pool_ ? pool_->text(at, units) : TextPool::copied(at, units);
    }
    void skipText(bool checkCharacters = true)
    {
        const qsizetype units = number();
        if (!has(units * qsizetype(sizeof(char16_t))))
            return;
        whole_ = whole_ && (!checkCharacters || wholeCharacters(bytes_.data() + at_, units));
        at_ += units * qsizetype(sizeof(char16_t));
    }
    // Whether every text skipped so far holds whole characters only.
    bool whole() const { return whole_; }
    void skipTexts(bool checkCharacters = true)
    {
        for (quint32 n = number(); n > 0 && ok_; --n)
            skipText(checkCharacters);
    }
    QStringList texts()
    {
        const quint32 count = number();
        QStringList list;
        // Checks before reserving, so a false count such as 1,000,000 with 100 bytes left fails
        // instead of allocating room for a million texts.
        if (!has(qsizetype(count) * kCountBytes)) // every text takes its count at least
            return list;
        list.reserve(count);
        for (quint32 n = count; n > 0 && ok_; --n)
            list.append(text());
        return list;
    }
    bool flag()
    {
        if (!has(1))
            return false;
        return bytes_[at_++] != 0;
    }

private:
    bool has(qsizetype n)
    {
        // Once false, ok_ stays false even when a later, smaller request would fit.
        ok_ = ok_ && n >= 0 && at_ + n <= bytes_.size();
        return ok_;
    }
    QByteArrayView bytes_;
    qsizetype at_;
    TextPool* pool_;
    bool ok_ = true;
    bool whole_ = true;
};

// `pos` moves only when the whole record was read, so a failed read leaves it at the start of that
// record.
std::optional<EventRecord> read(QByteArrayView bytes, qsizetype& pos, TextPool* pool)
{
    Reader in(bytes, pos, pool);
    EventRecord r;
    for (QString* s : textsOf(r))
        *s = in.text();
    r.Flag = in.flag();
    r.Names = in.texts();
    r.Values = in.texts();
    if (!in.ok())
        return std::nullopt;
    pos = in.at();
    return r;
}

// Moves `pos` past the record there; false when the bytes there are not a
// whole record. Throws tracelet::Error "InvalidArgument" when a text holds a
// lone UTF-16 surrogate: stored, it would be no valid UTF-8.
bool skip(QByteArrayView bytes, qsizetype& pos)
{
    // Skips every field without allocating. Only this path checks for surrogates, and it throws
    // only after the record has proved whole.
    Reader in(bytes, pos);
    for (int i = 0; i < kTexts; ++i)
        in.skipText();
    in.flag();
    in.skipTexts(); // Names
    in.skipTexts(); // Values
    if (!in.ok())
        return false;
    if (!in.whole())
        throw invalidArgument(QStringLiteral("a packed event holds a lone UTF-16 surrogate: only whole characters can be logged"));
    pos = in.at();
    return true;
}

// Walks a list that must be exactly one, calling `each(pos)` for every record
// (which moves `pos` past it, or returns false when it cannot); throws
// tracelet::Error "InvalidArgument" otherwise. Returns the record count.
template <typename Each>
qsizetype walkList(QByteArrayView bytes, Each each)
{
    Reader header(bytes, 0);
    const qsizetype count = header.number();
    // Each record takes at least 49 bytes, so a list of 102 bytes can hold at most (102 - 4) / 49
    // = 2 records. A list shorter than 4 bytes fails the header check instead.
    if (!header.ok() || count > (bytes.size() - kCountBytes) / kSmallestRecord)
        throw invalidArgument(QStringLiteral("the packed events do not begin with a possible record count"));
    qsizetype pos = header.at();
    for (qsizetype i = 0; i < count; ++i)
        if (!each(pos))
            throw invalidArgument(QStringLiteral("packed event %1 of %2 is cut short or damaged").arg(i + 1).arg(count));
    // A list with bytes after its last record is refused, not just read up to that point.
    if (pos != bytes.size())
        throw invalidArgument(QStringLiteral("%1 bytes follow the last packed event").arg(bytes.size() - pos));
    return count;
}

} // namespace

qsizetype packedSize(const EventRecord& record)
{
    // The 1 is the flag byte. An empty record comes to 10 * 4 + 1 + 4 + 4 = 49 bytes.
    qsizetype size = 1 + sizeOf(record.Names) + sizeOf(record.Values);
    for (const QString* s : textsOf(record))
        size += sizeOf(*s);
    return size;
}

void write(char* out, const EventRecord& record)
{
    Writer w(out);
    for (const QString* s : textsOf(record))
        w.text(*s);
    w.flag(record.Flag);
    w.texts(record.Names);
    w.texts(record.Values);
}

void append(QByteArray& out, const EventRecord& record)
{
    const qsizetype from = out.size();
    out.resize(from + packedSize(record));
    write(out.data() + from, record);
}

QByteArray packed(const EventRecord& record)
{
    QByteArray out;
    append(out, record);
    return out;
}

QByteArray list(const QList<QByteArray>& packedRecords)
{
    // Sizes the whole list first so that the appends below do not reallocate. The packed records
    // are taken as they are, without being checked.
    qsizetype size = kCountBytes;
    for (const QByteArray& r : packedRecords)
        size += r.size();
    QByteArray out;
    out.reserve(size);
    out.resize(kCountBytes);
    // Writes the count into the first 4 bytes, which resize() made room for.
    Writer(out.data()).number(quint32(packedRecords.size()));
    for (const QByteArray& r : packedRecords)
        out.append(r);
    return out;
}

QByteArray list(const EventRecordList& records)
{
    qsizetype size = kCountBytes;
    for (const EventRecord& r : records)
        size += packedSize(r);
    QByteArray out;
    out.reserve(size);
    out.resize(kCountBytes);
    Writer(out.data()).number(quint32(records.size()));
    for (const EventRecord& r : records)
        append(out, r);
    return out;
}

QByteArray tail(QByteArrayView list, qsizetype from, qsizetype count)
{
    return part(list, from, list.size(), count);
}

QByteArray part(QByteArrayView list, qsizetype from, qsizetype to, qsizetype count)
{
    // Copies the bytes from `from` to `to` as they are, behind `count`. The caller must give
    // record boundaries and the number of records between them, since neither is checked.
    QByteArray out(kCountBytes + to - from, Qt::Uninitialized);
    Writer(out.data()).number(quint32(count));
    std::memcpy(out.data() + kCountBytes, list.data() + from, std::size_t(to - from));
    return out;
}

qsizetype claimedCount(QByteArrayView list)
{
    Reader header(list, 0);
    const quint32 count = header.number();
    if (!header.ok())
        return 0;
    // Computed once, as 49 bytes.
    static const qsizetype smallest = packedSize(EventRecord());
    // A 1004-byte list claiming 100 records gives min(100, 1000 / 49) = 20.
    return std::min(qsizetype(count), (list.size() - kFirstRecordAt) / smallest);
}

qsizetype wholeRecords(QByteArrayView list, qsizetype most, qsizetype* end)
{
    qsizetype pos = kFirstRecordAt;
    qsizetype whole = 0;
    // Skips each record without checking surrogates, and stops at the first record that does not
    // fit in the bytes.
    for (; whole < most && list.size() >= kFirstRecordAt; ++whole) {
        Reader in(list, pos);
        for (int i = 0; i < kTexts; ++i)
            in.skipText(false);
        in.flag();
        in.skipTexts(false); // Names
        in.skipTexts(false); // Values
        if (!in.ok())
            break;
        pos = in.at();
    }
    // With no whole record, `end` is the place where the first record begins.
    if (end)
        *end = whole > 0 ? pos : kFirstRecordAt;
    return whole;
}

std::optional<EventRecord> read(QByteArrayView bytes, qsizetype& pos)
{
    return read(bytes, pos, nullptr);
}

EventRecordList readable(QByteArrayView bytes)
{
    Reader header(bytes, 0);
    qsizetype pos = sizeof(quint32);
    EventRecordList records;
    TextPool pool;
    // A list shorter than 4 bytes gives a count of 0 and so no records. Bytes after the last
    // record read are ignored.
    for (quint32 count = header.number(); count > 0 && header.ok(); --count) {
        std::optional<EventRecord> record = read(bytes, pos, &pool);
        if (!record)
            break;
        records.append(std::move(*record));
    }
    return records;
}

EventRecordList unpack(QByteArrayView bytes)
{
    EventRecordList records;
    // The reservation is capped by what the bytes could hold, so a false count cannot force a
    // large allocation before walkList() checks it.
    records.reserve(std::min<qsizetype>(Reader(bytes, 0).number(), bytes.size() / kSmallestRecord));
    TextPool pool;
    // When walkList() throws, the records read so far are dropped along with the exception.
    walkList(bytes, [&](qsizetype& pos) {
        std::optional<EventRecord> record = read(bytes, pos, &pool);
        if (record)
            records.append(std::move(*record));
        return record.has_value();
    });
    return records;
}

qsizetype count(QByteArrayView bytes, qsizetype maxRecordBytes)
{
    qsizetype records = 0;
    return walkList(bytes, [&](qsizetype& pos) {
        const qsizetype from = pos;
        // Counted before the skip, so the messages number records from 1.
        ++records;
        if (!skip(bytes, pos))
            return false;
        // A record that is too large is refused only after it has been found whole.
        if (pos - from > maxRecordBytes)
            throw invalidArgument(QStringLiteral("packed event %1 takes %2 bytes, more than the %3 an event may take")
                                      .arg(records).arg(pos - from).arg(maxRecordBytes));
        return true;
    });
}

} // namespace tracelet::eventpack
