#pragma once

namespace tracelet::descriptors {

// Raises this process's soft limit on open descriptors to its hard limit, as
// a server that holds one per waiting client may need; returns the limit now
// in force.
long raiseLimit();
// The limit in force (the soft one).
long limit();

} // namespace tracelet::descriptors
