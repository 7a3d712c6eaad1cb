/*
 * Writes recordsets page by page into a sealed anonymous memory file and reads them back, so a
 * large answer can be handed over as a descriptor. The file opens with a magic, a field count, and
 * each field's type and UTF-8 name. Each page follows as its byte length, its row count and a text
 * byte count per field, then per column its NULL rows and either packed text or eight bytes per
 * row, all numbers in host byte order. RecordsetFileWriter builds the file through append and
 * seals it in release. RecordsetFileReader refuses an unsealed file, indexes every page up front,
 * then decodes pages on demand with one task per column.
 */
#include "platform/db/RecordsetFile.h"

#include "platform/base/Error.h"
#include "platform/db/PackedText.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tracelet::db {

namespace {

constexpr char kMagic[] = "TLRSET01";
constexpr qint64 kMagicBytes = 8;
// Sealing against writes, growth and shrinking freezes the contents; the reader demands all three
// seals.
constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;

bool holdsText(FieldType type) { return type == FieldType::Text || type == FieldType::DateTime; }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

Error unsound(const QString& why) { return invalidArgument(QStringLiteral("the answer's file is refused: ") + why); }

template <typename T>
void put(QByteArray& out, T value)
{
    // Values are appended as raw host-order bytes, and the reader copies them back the same way.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putBytes(QByteArray& out, QByteArrayView bytes)
{
    // A length-prefixed block: an 8-byte byte count, then the bytes.
    put(out, quint64(bytes.size()));
    out.append(bytes);
}

// Reads a page or header, refusing whatever would run past its end.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : bytes_(bytes) {}

    // Comparing as unsigned 64-bit keeps a huge count from wrapping into a small one. Example:
    // with 10 bytes and 6 taken, take(5) throws, while take(4) returns the last four and leaves
    // the cursor at its end.
    QByteArrayView take(quint64 count)
    {
        if (count > quint64(bytes_.size() - at_))
            throw unsound(QStringLiteral("a part runs past the end of its page"));
        const QByteArrayView part = bytes_.sliced(at_, qsizetype(count));
        at_ += qsizetype(count);
        return part;
    }
    template <typename T>
    T get()
    {
        T value;
        // memcpy reads the value whatever its alignment in the buffer.
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

void readExactly(int fd, char* into, qint64 count, qint64 offset)
{
    // pread keeps no file position, so calls from several threads on one descriptor do not disturb
    // each other. The loop resumes after short reads and retries interrupted ones, and a read of 0
    // bytes means the file ended before `count` bytes.
    for (qint64 got = 0; got < count;) {
        const ssize_t n = ::pread(fd, into + got, size_t(count - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw unsound(n < 0 ? systemError() : QStringLiteral("it ends early"));
        got += n;
    }
}

QByteArray readAt(int fd, qint64 count, qint64 offset)
{
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    readExactly(fd, bytes.data(), count, offset);
    return bytes;
}

// A page's parts as they go into the file, most of them the columns' own
// buffers (shared, not copied), written with one call.
class PageParts {
public:
    // bytes_ sums every part, empty ones included, and is what the page's length prefix records.
    void add(QByteArray bytes)
    {
        bytes_ += bytes.size();
        parts_.push_back(std::move(bytes));
    }
    // Puts the page length in front once the rest of the page is known.
    void prepend(QByteArray bytes)
    {
        bytes_ += bytes.size();
        parts_.push_front(std::move(bytes));
    }
    qint64 bytes() const { return bytes_; }

    void writeTo(int fd) const
    {
        // Empty parts are left out, so they take none of the IOV_MAX vectors.
        std::vector<iovec> pending;
        for (const QByteArray& part : parts_)
            if (!part.isEmpty())
                pending.push_back({const_cast<char*>(part.constData()), size_t(part.size())});
        for (size_t first = 0; first < pending.size();) {
            // writev takes at most IOV_MAX vectors per call, so pages with more parts are written
            // in several calls.
            const int count = int(std::min<size_t>(pending.size() - first, IOV_MAX));
            ssize_t n = ::writev(fd, pending.data() + first, count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Error(QStringLiteral("Failed"), QStringLiteral("the answer's memory file cannot be written: ") + systemError());
            // A partial write skips the parts written whole and moves into the first unfinished
            // one. Example: parts of 10 and 20 bytes and a return of 15 leave the second part
            // starting 5 bytes in, with 15 bytes to go.
            for (; first < pending.size() && size_t(n) >= pending[first].iov_len; ++first)
                n -= ssize_t(pending[first].iov_len);
            if (n > 0) {
                pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + n;
                pending[first].iov_len -= size_t(n);
            }
        }
    }

private:
    std::deque<QByteArray> parts_;
    qint64 bytes_ = 0;
};

void encodeValues(PageParts& page, const Column& column)
{
    QByteArray nulls;
    quint32 nullCount = 0;
    // The NULL count is written as 0 first and patched in place once the NULL rows are counted.
    put(nulls, nullCount);
    for (qsizetype r = 0; r < column.size(); ++r)
        if (column.isNull(r)) {
            put(nulls, quint32(r));
            ++nullCount;
        }
    std::memcpy(nulls.data(), &nullCount, sizeof nullCount);
    page.add(std::move(nulls));
    // A text column is the length-prefixed packed lengths followed by the text, which has no
    // prefix because its size is in the page header.
    if (holdsText(column.type())) {
        PackedText packed = packedText(column);
        QByteArray lengths;
        putBytes(lengths, packed.lengths);
        page.add(std::move(lengths));
        page.add(std::move(packed.text));
        return;
    }
    // Every row takes 8 bytes, NULL or not, so a column's end follows from the row count alone; a
    // double goes as its bit pattern.
    QByteArray numbers(column.size() * 8, Qt::Uninitialized);
    char* at = numbers.data();
    for (qsizetype r = 0; r < column.size(); ++r, at += 8) {
        const qint64 number = column.type() == FieldType::Double ? std::bit_cast<qint64>(column.real(r)) : column.integer(r);
        std::memcpy(at, &number, 8);
    }
    page.add(std::move(numbers));
}

// Reads one column of one page in the order encodeValues wrote it and appends it to `into`;
// `textBytes` comes from the page header.
void decodeValues(Cursor& page, Column& into, quint32 rows, qint64 textBytes)
{
    std::vector<bool> isNull(rows, false);
    const quint32 nullCount = page.get<quint32>();
    // Checking the NULL count against the rows first bounds the size passed to take.
    if (nullCount > rows)
        throw unsound(QStringLiteral("a column has more NULLs than rows"));
    const QByteArrayView nulls = page.take(quint64(nullCount) * sizeof(quint32));
    for (quint32 i = 0; i < nullCount; ++i) {
        quint32 row = 0;
        std::memcpy(&row, nulls.data() + i * sizeof row, sizeof row);
        if (row >= rows)
            throw unsound(QStringLiteral("a NULL lies beyond the rows"));
        isNull[row] = true;
    }
    if (holdsText(into.type())) {
        const QByteArrayView packed = page.take(page.get<quint64>());
        const QByteArrayView text = page.take(quint64(textBytes));
        bool sound = false;
        const std::vector<quint32> lengths = unpackedLengths(packed, text.size(), sound);
        // The lengths must both add up with the text and number exactly one per row.
        if (!sound || lengths.size() != rows)
            throw unsound(QStringLiteral("the texts of a column do not match their lengths"));
        appendPacked(into, lengths, text, rows, isNull);
        return;
    }
    const QByteArrayView numbers = page.take(quint64(rows) * 8);
    // NULL rows still use up their 8 bytes. A Boolean becomes 0 or 1 whatever nonzero number the
    // file holds.
    for (quint32 r = 0; r < rows; ++r) {
        qint64 number = 0;
        std::memcpy(&number, numbers.data() + r * 8, 8);
        if (isNull[r])
            into.appendNull();
        else if (into.type() == FieldType::Double)
            into.appendReal(std::bit_cast<double>(number));
        else
            into.appendInteger(into.type() == FieldType::Boolean ? number != 0 : number);
    }
}

} // namespace

// MFD_ALLOW_SEALING is what lets release seal the file; MFD_CLOEXEC keeps the descriptor from
// passing through exec.
RecordsetFileWriter::RecordsetFileWriter(QList<Field> fields)
    : fields_(std::move(fields)), fd_(::memfd_create("tracelet-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING))
{
    if (!fd_.isValid())
        throw Error(QStringLiteral("Failed"), QStringLiteral("no memory file for the answer: ") + systemError());
    // The file header is written at once, so every page appended later follows it.
    QByteArray header(kMagic, kMagicBytes);
    put(header, quint32(fields_.size()));
    for (const Field& field : fields_) {
        put(header, quint32(field.type));
        const QByteArray name = field.name.toUtf8();
        put(header, quint32(name.size()));
        header.append(name);
    }
    PageParts start;
    start.add(std::move(header));
    start.writeTo(fd_.get());
}

void RecordsetFileWriter::append(const Recordset& page)
{
    if (page.fields() != fields_)
        throw invalidArgument(QStringLiteral("a page of other fields than the answer's"));
    // Row counts and NULL row numbers are 32-bit in the file.
    if (quint64(page.recordCount()) > std::numeric_limits<quint32>::max())
        throw invalidArgument(QStringLiteral("a page of more than 2^32 rows"));
    QByteArray header;
    put(header, quint32(page.recordCount()));
    // One text byte count per field; the reader refuses a nonzero count for a field that holds no
    // text.
    for (int f = 0; f < page.fieldCount(); ++f)
        put(header, quint64(page.column(f).textBytes(0, page.recordCount())));
    PageParts body;
    body.add(std::move(header));
    for (int f = 0; f < page.fieldCount(); ++f)
        encodeValues(body, page.column(f));
    QByteArray count;
    // The length covers the page header and every column part, but not its own 8 bytes.
    put(count, quint64(body.bytes()));
    body.prepend(std::move(count));
    body.writeTo(fd_.get());
}

UniqueFd RecordsetFileWriter::release()
{
    // F_SEAL_SEAL stops any further change to the seals. After this the writer no longer holds the
    // descriptor.
    if (::fcntl(fd_.get(), F_ADD_SEALS, kSeals | F_SEAL_SEAL) != 0)
        throw Error(QStringLiteral("Failed"), QStringLiteral("the answer's memory file cannot be sealed: ") + systemError());
    return std::move(fd_);
}

// The reader keeps its own duplicate, so the caller may close `fd`.
RecordsetFileReader::RecordsetFileReader(int fd)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0))
{
    if (!fd_.isValid())
        throw unsound(QStringLiteral("its descriptor cannot be kept: ") + systemError());
    readLayout();
}

void RecordsetFileReader::readLayout()
{
    // A file another process could still write or cut short might change
    // under the reader: only a memory file sealed against both is read.
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw unsound(QStringLiteral("it is no regular file"));
    const int seals = ::fcntl(fd_.get(), F_GET_SEALS);
    if (seals < 0 || (seals & kSeals) != kSeals)
        throw unsound(QStringLiteral("it is not sealed against changes"));
    const qint64 size = status.st_size;

    // The smallest accepted file is the magic and a field count with no fields and no pages: 12
    // bytes.
    const qint64 fixed = kMagicBytes + qint64(sizeof(quint32));
    if (size < fixed)
        throw unsound(QStringLiteral("it ends early"));
    const QByteArray start = readAt(fd_.get(), fixed, 0);
    if (!start.startsWith(QByteArrayView(kMagic, kMagicBytes)))
        throw unsound(QStringLiteral("it is no answer file"));
    quint32 fieldCount = 0;
    std::memcpy(&fieldCount, start.constData() + kMagicBytes, sizeof fieldCount);
    // Each field takes at least 8 bytes, so a larger count cannot fit and is refused before
    // anything is sized by it. Example: a 100-byte file allows at most 11 fields.
    if (fieldCount > (size - fixed) / 8)
        throw unsound(QStringLiteral("it names more fields than it holds"));

    qint64 at = fixed;
    for (quint32 f = 0; f < fieldCount; ++f) {
        if (size - at < 8)
            throw unsound(QStringLiteral("it ends early"));
        const QByteArray fieldBytes = readAt(fd_.get(), 8, at);
        Cursor field(fieldBytes);
        const quint32 type = field.get<quint32>();
        const quint32 nameBytes = field.get<quint32>();
        at += 8;
        // Types past DateTime are refused.
        if (type > quint32(FieldType::DateTime))
            throw unsound(QStringLiteral("a field has the unknown type %1").arg(type));
        if (nameBytes > size - at)
            throw unsound(QStringLiteral("it ends early"));
        fields_.append({QString::fromUtf8(readAt(fd_.get(), nameBytes, at)), FieldType(type)});
        at += nameBytes;
    }

    textBytes_.assign(size_t(fieldCount), 0);
    // A page header is the row count plus one 64-bit text byte count per field, so no page may be
    // shorter than that.
    const qint64 pageHeader = qint64(sizeof(quint32)) + 8 * qint64(fieldCount);
    // Only page lengths and headers are read here; the values are decoded later.
    while (at < size) {
        if (size - at < 8)
            throw unsound(QStringLiteral("it ends early"));
        const QByteArray countBytes = readAt(fd_.get(), 8, at);
        Cursor count(countBytes);
        const quint64 bytes = count.get<quint64>();
        at += 8;
        if (bytes > quint64(size - at) || qint64(bytes) < pageHeader)
            throw unsound(QStringLiteral("a page's length does not fit the file"));
        const QByteArray headerBytes = readAt(fd_.get(), pageHeader, at);
        Cursor header(headerBytes);
        Page page{at, qint64(bytes), header.get<quint32>(), {}};
        for (quint32 f = 0; f < fieldCount; ++f) {
            const quint64 text = header.get<quint64>();
            // A column's text cannot exceed its page, and only Text and DateTime fields may hold
            // text.
            if (text > bytes || (text > 0 && !holdsText(fields_[qsizetype(f)].type)))
                throw unsound(QStringLiteral("a page's texts do not fit the page or its fields"));
            // textBytes_ and rows_ total the pages not yet decoded; decodePages subtracts each
            // page as it is consumed.
            textBytes_[f] += qint64(text);
            page.textBytes.push_back(qint64(text));
        }
        rows_ += page.rows;
        // The total is checked after each page, so it stays far from 64-bit overflow.
        if (rows_ > std::numeric_limits<qint32>::max())
            throw unsound(QStringLiteral("it holds more rows than an answer may"));
        pages_.push_back(std::move(page));
        at += qint64(bytes);
    }
}

Recordset RecordsetFileReader::nextPage()
{
    // After the last page, an empty recordset of the fields comes back.
    if (atEnd())
        return Recordset(fields_);
    std::vector<Column> columns;
    for (const Field& field : fields_)
        columns.emplace_back(field.type);
    decodePages(columns, 1);
    return Recordset(fields_, std::move(columns));
}

// Copies `head` into new columns and appends every remaining page after it, which consumes them
// all.
Recordset RecordsetFileReader::appendedTo(const Recordset& head)
{
    if (head.fields() != fields_)
        throw unsound(QStringLiteral("its fields are not the answer's"));
    std::vector<Column> columns;
    for (int f = 0; f < fields_.size(); ++f) {
        const Column& first = head.column(f);
        columns.emplace_back(first.type());
        // Room for the head plus all remaining rows and text is reserved once, from the totals
        // gathered in readLayout.
        columns.back().reserve(first.size() + rows_, first.textBytes(0, first.size()) + textBytes_[size_t(f)]);
        columns.back().appendRows(first, 0, first.size());
    }
    decodePages(columns, pages_.size() - next_);
    return Recordset(fields_, std::move(columns));
}

std::vector<RecordsetFileReader::Part> RecordsetFileReader::columnParts(const Page& page) const
{
    // A column's values: its NULLs' count and rows, then its texts' packed
    // lengths and texts, or its numbers (as decodeValues reads them).
    const qint64 end = page.offset + page.bytes;
    // The column parts start right after the page header.
    qint64 at = page.offset + qint64(sizeof(quint32)) + 8 * qint64(fields_.size());
    // Reads `size` bytes at `offset` into a zeroed 64-bit value, refusing any read that would pass
    // the page's end.
    const auto number = [&](qint64 offset, qint64 size) {
        if (offset + size > end)
            throw unsound(QStringLiteral("a part runs past the end of its page"));
        quint64 value = 0;
        readExactly(fd_.get(), reinterpret_cast<char*>(&value), size, offset);
        return value;
    };
    std::vector<Part> parts;
    for (int f = 0; f < fields_.size(); ++f) {
        const quint64 nullCount = number(at, sizeof(quint32));
        if (nullCount > page.rows)
            throw unsound(QStringLiteral("a column has more NULLs than rows"));
        // Example: a numeric column of 3 rows with 1 NULL takes 4 + 4 + 24 = 32 bytes; a text
        // column takes 8, its packed lengths and its text bytes in place of the 24.
        quint64 bytes = sizeof(quint32) + nullCount * sizeof(quint32);
        if (holdsText(fields_[f].type))
            bytes += 8 + number(at + qint64(bytes), 8) + quint64(page.textBytes[size_t(f)]);
        else
            bytes += quint64(page.rows) * 8;
        if (bytes > quint64(end - at))
            throw unsound(QStringLiteral("a part runs past the end of its page"));
        parts.push_back({at, qint64(bytes)});
        at += qint64(bytes);
    }
    // The parts must cover the page exactly, with nothing left over.
    if (at != end)
        throw unsound(QStringLiteral("a page holds more than its columns"));
    return parts;
}

void RecordsetFileReader::decodePages(std::vector<Column>& into, size_t count)
{
    // Every part is located before any column is touched, so a malformed page is refused before
    // decoding starts.
    std::vector<std::vector<Part>> parts;
    for (size_t p = next_; p < next_ + count; ++p)
        parts.push_back(columnParts(pages_[p]));

    // The columns do not depend on each other: each is read and decoded
    // page after page on a thread of its own.
    std::vector<std::exception_ptr> failures(into.size());
    std::vector<size_t> columns(into.size());
    std::iota(columns.begin(), columns.end(), size_t(0));
    // Each column index is handled by one task with its own buffer, writing only into[f] and
    // failures[f].
    QtConcurrent::blockingMap(columns, [&](size_t f) {
        try {
            QByteArray buffer;
            for (size_t p = 0; p < parts.size(); ++p) {
                const Part& part = parts[p][f];
                buffer.resize(qsizetype(part.bytes));
                readExactly(fd_.get(), buffer.data(), part.bytes, part.offset);
                Cursor column(buffer);
                const Page& page = pages_[next_ + p];
                decodeValues(column, into[f], page.rows, page.textBytes[f]);
            }
        } catch (...) {
            // Exceptions are captured so that none leaves a task; once all tasks are done, the
            // first failing column in field order is rethrown.
            failures[f] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    // Pages count as consumed only after every column has decoded; a failure leaves next_ and the
    // totals as they were.
    for (; count > 0; --count) {
        const Page& page = pages_[next_++];
        rows_ -= page.rows;
        for (size_t f = 0; f < textBytes_.size(); ++f)
            textBytes_[f] -= page.textBytes[f];
    }
}

} // namespace tracelet::db
