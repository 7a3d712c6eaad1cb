#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <array>
#include <cstring>

namespace tracelet::bwdb {

namespace {

// A spooled hand-over: a count, then per event its ten texts (32-bit length
// in UTF-16 units, then the units), its flag byte and its two text lists (a
// 32-bit count, then the texts). Written by hand: it is on the hand-over path.
class Writer {
public:
    explicit Writer(qsizetype size) : bytes_(size, Qt::Uninitialized), at_(bytes_.data()) {}
    void number(quint32 n) { put(&n, sizeof n); }
    void text(const QString& s)
    {
        number(quint32(s.size()));
        put(s.utf16(), size_t(s.size()) * sizeof(char16_t));
    }
    void texts(const QStringList& list)
    {
        number(quint32(list.size()));
        for (const QString& s : list)
            text(s);
    }
    void flag(bool b) { *at_++ = char(b ? 1 : 0); }
    QByteArray take() { return std::move(bytes_); }

    static qsizetype sizeOf(const QString& s) { return qsizetype(sizeof(quint32)) + s.size() * qsizetype(sizeof(char16_t)); }
    static qsizetype sizeOf(const QStringList& list)
    {
        qsizetype size = sizeof(quint32);
        for (const QString& s : list)
            size += sizeOf(s);
        return size;
    }

private:
    void put(const void* data, size_t size)
    {
        std::memcpy(at_, data, size);
        at_ += size;
    }
    QByteArray bytes_;
    char* at_;
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    quint32 number()
    {
        quint32 n = 0;
        if (!has(sizeof n))
            return 0;
        std::memcpy(&n, bytes_.constData() + at_, sizeof n);
        at_ += sizeof n;
        return n;
    }
    QString text()
    {
        const qsizetype units = number();
        if (!has(units * qsizetype(sizeof(char16_t))))
            return {};
        QString s(reinterpret_cast<const QChar*>(bytes_.constData() + at_), units);
        at_ += units * qsizetype(sizeof(char16_t));
        return s;
    }
    QStringList texts()
    {
        QStringList list;
        for (quint32 n = number(); n > 0 && ok_; --n)
            list.append(text());
        return list;
    }
    bool flag()
    {
        if (!has(1))
            return false;
        return bytes_.at(at_++) != 0;
    }

private:
    bool has(qsizetype n)
    {
        ok_ = ok_ && n >= 0 && at_ + n <= bytes_.size();
        return ok_;
    }
    const QByteArray& bytes_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

// The single texts of a record, in their spooled order.
template <typename Record>
auto textsOf(Record& r)
{
    return std::array{&r.ComputerName, &r.ProjectName, &r.Application, &r.Category, &r.EventName,
                      &r.MethodName,   &r.Comment,     &r.Severity,    &r.Icon,     &r.User};
}

QByteArray serialise(const std::deque<QueuedEvent>::const_iterator from, const std::deque<QueuedEvent>::const_iterator to)
{
    qsizetype size = sizeof(quint32);
    for (auto it = from; it != to; ++it) {
        for (const QString* s : textsOf(it->record))
            size += Writer::sizeOf(*s);
        size += 1 + Writer::sizeOf(it->record.Names) + Writer::sizeOf(it->record.Values);
    }
    Writer out(size);
    out.number(quint32(std::distance(from, to)));
    for (auto it = from; it != to; ++it) {
        for (const QString* s : textsOf(it->record))
            out.text(*s);
        out.flag(it->record.Flag);
        out.texts(it->record.Names);
        out.texts(it->record.Values);
    }
    return out.take();
}

void deserialise(qint64 batch, const QByteArray& bytes, std::deque<QueuedEvent>& into)
{
    Reader in(bytes);
    for (quint32 count = in.number(); count > 0 && in.ok(); --count) {
        EventRecord r;
        for (QString* s : textsOf(r))
            *s = in.text();
        r.Flag = in.flag();
        r.Names = in.texts();
        r.Values = in.texts();
        if (in.ok())
            into.push_back({batch, std::move(r)});
    }
}

} // namespace

CommitQueue::CommitQueue(const EventDatabase& database)
    : database_(database)
{
}

void CommitQueue::load()
{
    events_.clear();
    const auto connection = database_.open();
    db::Statement query(*connection, QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
    for (bool row = query.run(); row; row = query.next())
        deserialise(query.value(0).toLongLong(), query.value(1).toByteArray(), events_);
}

bool CommitQueue::append(const EventRecordList& records, const QString& key)
{
    if (records.isEmpty() && key.isEmpty())
        return true;
    std::deque<QueuedEvent> batch;
    for (const EventRecord& record : records)
        batch.push_back({0, record});
    {
        const auto connection = database_.open();
        db::Transaction transaction(*connection);
        if (!key.isEmpty() && !rememberKey(*connection, key))
            return false;
        if (!batch.empty()) {
            db::Statement insert(*connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
            insert.run({serialise(batch.cbegin(), batch.cend())});
            for (QueuedEvent& event : batch)
                event.batch = insert.lastInsertId();
        }
        transaction.commit();
    }
    events_.insert(events_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    return true;
}

bool CommitQueue::rememberKey(const db::Connection& connection, const QString& key) const
{
    if (connection.scalar(QStringLiteral("SELECT 1 FROM HandOvers WHERE HandOverKey = ?"), {key}).isValid())
        return false;
    connection.execute(QStringLiteral("DELETE FROM HandOvers WHERE Received < ?"),
                       {db::toIsoText(QDateTime::currentDateTime().addDays(-kKeptHandOverKeysDays))});
    connection.execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey) VALUES (?)"), {key});
    return true;
}

void CommitQueue::unspoolFront(const db::Connection& connection, qsizetype count) const
{
    if (count <= 0)
        return;
    if (count >= size()) {
        connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq <= ?"), {events_.back().batch});
        return;
    }
    const auto next = events_.cbegin() + count;
    connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq < ?"), {next->batch});
    if (count > 0 && (next - 1)->batch == next->batch) { // the rest of a hand-over committed in part
        auto end = next;
        while (end != events_.cend() && end->batch == next->batch)
            ++end;
        connection.execute(QStringLiteral("UPDATE CommitQueue SET Record = ? WHERE Seq = ?"),
                           {serialise(next, end), next->batch});
    }
}

void CommitQueue::dropFront(qsizetype count)
{
    events_.erase(events_.begin(), events_.begin() + std::min(count, size()));
}

} // namespace tracelet::bwdb
