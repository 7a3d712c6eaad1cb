#include "BWDB/ResultPages.h"

#include "platform/base/Error.h"
#include "platform/base/Memory.h"

#include <algorithm>

namespace tracelet::bwdb {

namespace {

// A value's share of a bus message: a number, a truth value, or a text's
// length (one byte for each seven bits) before its UTF-8 bytes.
qint64 valueBytes(const db::Column& column, qsizetype row)
{
    switch (column.type()) {
    case db::FieldType::Integer:
    case db::FieldType::Double:
        return 8;
    case db::FieldType::Boolean:
        return 4;
    case db::FieldType::Text:
    case db::FieldType::DateTime:
        break;
    }
    const qint64 length = column.utf8(row).size();
    qint64 bytes = length + 1;
    for (qint64 rest = length >> 7; rest > 0; rest >>= 7)
        ++bytes;
    return bytes;
}

constexpr qint64 kNullBytes = 4; // the row's number in the column's NULL list

qint64 columnBytes(const db::Column& column, qsizetype first, qsizetype count)
{
    qint64 bytes = 0;
    for (qsizetype row = first; row < first + count; ++row)
        bytes += valueBytes(column, row) + (column.isNull(row) ? kNullBytes : 0);
    return bytes;
}

qint64 rowBytes(const db::Recordset& recordset, qsizetype row)
{
    qint64 bytes = 0;
    for (int c = 0; c < recordset.fieldCount(); ++c)
        bytes += columnBytes(recordset.column(c), row, 1);
    return bytes;
}

// Answers at least this large give their memory back to the system once gone.
constexpr qint64 kLargeAnswerBytes = qint64(8) << 20;

} // namespace

ResultPages::ResultPages(qint64 pageBytes)
    : pageBytes_(pageBytes)
{
}

ResultPages::~ResultPages()
{
    const bool large = std::any_of(kept_.begin(), kept_.end(), [](const Kept& k) { return k.bytes >= kLargeAnswerBytes; });
    kept_.clear();
    if (large)
        memory::giveBackFreed();
}

qint64 ResultPages::wireBytes(const db::Recordset& recordset, qsizetype first, qsizetype count)
{
    first = std::clamp<qsizetype>(first, 0, recordset.recordCount());
    count = std::clamp<qsizetype>(count, 0, recordset.recordCount() - first);
    qint64 bytes = 64;
    for (int c = 0; c < recordset.fieldCount(); ++c)
        bytes += 40 + recordset.fields().at(c).name.toUtf8().size() + columnBytes(recordset.column(c), first, count);
    return bytes;
}

const db::Recordset& ResultPages::checkedWhole(const db::Recordset& recordset)
{
    const qint64 bytes = wireBytes(recordset, 0, recordset.recordCount());
    if (bytes > kWholeAnswerBytes)
        throw Error(QStringLiteral("ResultTooLarge"),
                    QStringLiteral("the answer of %1 rows (about %2 MiB) is too large for one bus message; "
                                   "fetch it in pages")
                        .arg(recordset.recordCount())
                        .arg(bytes >> 20));
    return recordset;
}

QList<qsizetype> ResultPages::pageStarts(const db::Recordset& result) const
{
    const qint64 header = wireBytes(result, 0, 0);
    QList<qsizetype> starts = {0};
    qint64 bytes = header;
    for (qsizetype row = 0; row < result.recordCount(); ++row) {
        const qint64 size = rowBytes(result, row);
        if (bytes + size > pageBytes_ && row > starts.last()) {
            starts.append(row);
            bytes = header;
        }
        bytes += size;
    }
    starts.append(result.recordCount());
    return starts;
}

ResultPages::Page ResultPages::first(db::Recordset result)
{
    QList<qsizetype> starts = pageStarts(result);
    Page page;
    page.totalRows = qint32(result.recordCount());
    page.pageCount = qint32(starts.size() - 1);
    page.rows = result.rowsOf(starts.at(0), starts.at(1));
    if (page.pageCount <= 1)
        return page;

    if (++lastId_ == 0) // 0 means "nothing follows"
        ++lastId_;
    page.resultId = lastId_;
    starts.removeFirst();
    const qint64 bytes = wireBytes(result, 0, result.recordCount());
    kept_.push_back(Kept{page.resultId, std::move(result), std::move(starts), bytes});
    while (qsizetype(kept_.size()) > kKeptResults)
        drop(kept_.begin());
    return page;
}

db::Recordset ResultPages::next(quint32 resultId)
{
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.id == resultId; });
    if (it == kept_.end())
        throw Error(QStringLiteral("UnknownResult"),
                    QStringLiteral("no rows of result %1 are waiting: it was fetched to its end or dropped for newer ones")
                        .arg(resultId));
    const qsizetype first = it->pageStarts.at(0);
    db::Recordset page = it->result.rowsOf(first, it->pageStarts.at(1) - first);
    it->pageStarts.removeFirst();
    if (it->pageStarts.size() < 2)
        drop(it);
    return page;
}

void ResultPages::drop(std::deque<Kept>::iterator kept)
{
    const bool large = kept->bytes >= kLargeAnswerBytes;
    kept_.erase(kept);
    if (large)
        memory::giveBackFreed();
}

} // namespace tracelet::bwdb
