#pragma once

#include <QVariant>

namespace tracelet::com {

// A value received in a bus variant as plain Qt values: what QtDBus leaves
// marshalled (arrays of numbers, structures, dictionaries, nested variants)
// becomes typed lists (QByteArray, QList<qint32>, ...), QVariantList and
// QVariantMap, so it no longer holds on to the message it came in.
QVariant plainValue(const QVariant& received);

// About how many bytes `value` holds in memory: texts and byte arrays by
// their length, lists and maps by their elements, anything else as one small value.
qint64 bytesHeld(const QVariant& value);

} // namespace tracelet::com
