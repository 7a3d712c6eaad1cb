#pragma once

#include "platform/db/Column.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace tracelet::db {

// A text or date column as it travels, on the bus and in an answer's memory
// file: each value's length in UTF-8 bytes as a base-128 number (seven bits a
// byte, low bits first, the top bit set on every byte but the last), then all
// the texts one after another. Two blocks of bytes cross where a list of
// strings costs a conversion and a check per value at each end.
struct PackedText {
    QByteArray lengths;
    QByteArray text;
};

PackedText packedText(const Column& column);

// The lengths packed in `lengths`, as many as `textBytes` of text hold in
// full; `sound` tells whether lengths and text match exactly.
std::vector<quint32> unpackedLengths(QByteArrayView lengths, qsizetype textBytes, bool& sound);

// Appends the first `rows` values of a packed column to `column`, NULL where
// `isNull` says; `lengths` holds at least `rows` lengths that `text` covers.
void appendPacked(Column& column, const std::vector<quint32>& lengths, QByteArrayView text, qsizetype rows,
                  const std::vector<bool>& isNull);

} // namespace tracelet::db
