#pragma once

#include "BWDataLog/MachineFacts.h"

#include <QStringList>
#include <QVariantList>

namespace tracelet::bwdatalog {

// The record's parallel arrays: element 0 empty in both, then the facts in bit
// order, then the logging call's variables in call order.
struct NameValueArrays {
    QStringList Names;
    QStringList Values;
};

// Merges the facts and `EventVariables` (alternating name and value). Throws
// tracelet::Error "InvalidArgument" for an odd number of elements or an
// element that is not a plain value (text, number or Boolean).
NameValueArrays MergeNameValueArrays(const FactsTable& facts, const QVariantList& EventVariables);

} // namespace tracelet::bwdatalog
