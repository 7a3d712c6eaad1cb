#include "BWDB/ResultPages.h"

#include "platform/base/Error.h"

#include <algorithm>

namespace tracelet::bwdb {

namespace {

// Length, text in UTF-8, terminator and padding of a bus string.
qint64 stringBytes(const QString& text)
{
    qint64 bytes = 8 + text.size();
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            bytes += c.unicode() < 0x800 ? 1 : 2;
    return bytes;
}

qint64 valueBytes(const QVariant& value, db::FieldType type)
{
    if (!value.isValid())
        return 8 + 4; // an empty slot in the column, and the row in the NULL list
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::Double:
        return 8;
    case db::FieldType::Boolean:
        return 4;
    case db::FieldType::DateTime:
        return 32; // "yyyy-MM-ddTHH:mm:ss.zzz"
    case db::FieldType::Text:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QString>())
        return stringBytes(*static_cast<const QString*>(value.constData())); // no copy
    return stringBytes(value.toString());
}

qint64 rowBytes(const db::Recordset& recordset, qsizetype row)
{
    qint64 bytes = 0;
    const QVariantList& values = recordset.row(row);
    for (int c = 0; c < recordset.fieldCount(); ++c)
        bytes += valueBytes(values.at(c), recordset.fields().at(c).type);
    return bytes;
}

} // namespace

ResultPages::ResultPages(qint64 pageBytes)
    : pageBytes_(pageBytes)
{
}

qint64 ResultPages::wireBytes(const db::Recordset& recordset, qsizetype first, qsizetype count)
{
    qint64 bytes = 64;
    for (const db::Field& field : recordset.fields())
        bytes += 32 + stringBytes(field.name);
    const qsizetype end = std::min(recordset.recordCount(), first + count);
    for (qsizetype row = std::max<qsizetype>(first, 0); row < end; ++row)
        bytes += rowBytes(recordset, row);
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

db::Recordset ResultPages::rowsOf(const db::Recordset& result, qsizetype first, qsizetype end)
{
    db::Recordset page = result;
    page.keepRows(first, end - first);
    return page;
}

ResultPages::Page ResultPages::first(db::Recordset result)
{
    QList<qsizetype> starts = pageStarts(result);
    Page page;
    page.totalRows = qint32(result.recordCount());
    page.pageCount = qint32(starts.size() - 1);
    page.rows = rowsOf(result, starts.at(0), starts.at(1));
    if (page.pageCount <= 1)
        return page;

    if (++lastId_ == 0) // 0 means "nothing follows"
        ++lastId_;
    page.resultId = lastId_;
    starts.removeFirst();
    kept_.push_back(Kept{page.resultId, std::move(result), std::move(starts)});
    while (qsizetype(kept_.size()) > kKeptResults)
        kept_.pop_front();
    return page;
}

db::Recordset ResultPages::next(quint32 resultId)
{
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.id == resultId; });
    if (it == kept_.end())
        throw Error(QStringLiteral("UnknownResult"),
                    QStringLiteral("no rows of result %1 are waiting: it was fetched to its end or dropped for newer ones")
                        .arg(resultId));
    db::Recordset page = rowsOf(it->result, it->pageStarts.at(0), it->pageStarts.at(1));
    it->pageStarts.removeFirst();
    if (it->pageStarts.size() < 2)
        kept_.erase(it);
    return page;
}

} // namespace tracelet::bwdb
