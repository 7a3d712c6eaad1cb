#pragma once

#include "platform/com/BusCall.h"

namespace tracelet::bwdb {

// The kind of every failure that means the log store is not there for this
// client: its process ended while in use (a new object is in place for the
// next call), the session bus cannot start it, or there is no session bus.
inline constexpr const char* kUnavailable = "Unavailable";

// A failed call to the log store as a user reads it: the failures above as
// kind kUnavailable, in plain words with the bus's own text after them; any
// other failure as it is.
com::BusError inPlainWords(const com::BusError& failure);

} // namespace tracelet::bwdb
