#pragma once

#include <QVariant>

namespace tracelet::bwdatalog {

// The least bytes a logging call's variables take in the hand-over form,
// where each becomes a text (conversions::leastTextUnits), counted from the
// call as it came: a call whose variables alone pass what one event may take
// is refused before any of them is converted, whatever their number.
class VariableBytes {
public:
    // A text variable of `units` UTF-16 units.
    void addText(qsizetype units);
    // A variable as the bus or a direct channel's frame gives it.
    void add(const QVariant& value);

    qsizetype bytes() const { return bytes_; }
    // Whether the variables counted so far leave room for the rest of an event.
    bool fit() const;
    // Throws tracelet::Error "EventTooLarge", the refusal of an event too
    // large to hand over, unless they fit.
    void requireFit() const;

private:
    qsizetype bytes_ = 0;
};

} // namespace tracelet::bwdatalog
