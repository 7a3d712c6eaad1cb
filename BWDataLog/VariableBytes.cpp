/*
 * Sums the packed size of the text each variable would become, taking its least text length from
 * conversions::leastTextUnits, and compares the sum, inclusive, with EventQueue::kMaxEventBytes;
 * requireFit() turns a larger sum into an EventTooLarge error naming both numbers.
 */
#include "BWDataLog/VariableBytes.h"

#include "BWDataLog/Conversions.h"
#include "BWDataLog/EventQueue.h"
#include "common/EventPack.h"
#include "platform/base/Error.h"

namespace tracelet::bwdatalog {

void VariableBytes::addText(qsizetype units)
{
    bytes_ += eventpack::packedTextSize(units);
}

void VariableBytes::add(const QVariant& value)
{
    addText(conversions::leastTextUnits(value));
}

bool VariableBytes::fit() const
{
    return bytes_ <= EventQueue::kMaxEventBytes;
}

void VariableBytes::requireFit() const
{
    if (!fit())
        throw Error(QStringLiteral("EventTooLarge"),
                    QStringLiteral("the event's variables alone take at least %1 bytes to hand over to the log store, "
                                   "more than the %2 a hand-over may carry: log fewer or shorter variables")
                        .arg(bytes_)
                        .arg(EventQueue::kMaxEventBytes));
}

} // namespace tracelet::bwdatalog
