#pragma once

#include "common/EventRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <limits>
#include <optional>

// The compact form of event records, which the data marshal writes to its
// spool and hands to the log store as one byte array (both ends run on one
// machine: numbers are in its byte order). A record is its texts from
// ComputerName to Icon and then User, each a 32-bit count of UTF-16 units
// followed by the units, the flag one byte, Names and Values each a 32-bit
// count followed by the texts. A list is a 32-bit count followed by the
// records. The log store keeps the lists it spools in the same form.
namespace tracelet::eventpack {

// The most bytes one record may take in this form: the data marshal refuses
// a larger event at the call, and the log store a hand-over holding one.
constexpr qsizetype kMaxRecordBytes = 16 * 1024 * 1024;

// The bytes `record` takes in this form.
qsizetype packedSize(const EventRecord& record);
// The bytes a text of `units` UTF-16 units takes in this form.
constexpr qsizetype packedTextSize(qsizetype units)
{
    return qsizetype(sizeof(quint32)) + units * qsizetype(sizeof(char16_t));
}

// Writes `record` at `out`, which has room for packedSize(record) bytes.
void write(char* out, const EventRecord& record);
// Appends `record` to `out`.
void append(QByteArray& out, const EventRecord& record);
// One record alone.
QByteArray packed(const EventRecord& record);

// The list form of records already in their compact form, or of records.
QByteArray list(const QList<QByteArray>& packedRecords);
QByteArray list(const EventRecordList& records);

// The record at `pos`, moving `pos` past it; empty when the bytes there are
// not a whole record.
std::optional<EventRecord> read(QByteArrayView bytes, qsizetype& pos);
// Every record of a list; throws tracelet::Error "InvalidArgument" unless
// `bytes` is exactly one list.
EventRecordList unpack(QByteArrayView bytes);
// The number of records of a list, checked as unpack() checks it, without
// reading them; a record of more than `maxRecordBytes`, or a text holding a
// lone UTF-16 surrogate, is refused too.
qsizetype count(QByteArrayView bytes, qsizetype maxRecordBytes = std::numeric_limits<qsizetype>::max());
// The records of a list up to the first that cannot be read.
EventRecordList readable(QByteArrayView bytes);

// The number of records a list says it holds (its first bytes), no more
// than its bytes could hold; 0 when it is too short to say.
qsizetype claimedCount(QByteArrayView list);
// Where the first record of a list begins (read() it from there).
constexpr qsizetype kFirstRecordAt = sizeof(quint32);
// The list of the last `count` records of `list`, which begin at byte `from`.
QByteArray tail(QByteArrayView list, qsizetype from, qsizetype count);
// The list of the `count` records of `list` from byte `from` to byte `to`.
QByteArray part(QByteArrayView list, qsizetype from, qsizetype to, qsizetype count);
// How many of the first `most` records of a list are whole, by their
// lengths alone (read() reads each of them); `end` gets the byte after the
// last of them. A list cut short, or damaged part way, reads up to there.
qsizetype wholeRecords(QByteArrayView list, qsizetype most, qsizetype* end = nullptr);

} // namespace tracelet::eventpack
