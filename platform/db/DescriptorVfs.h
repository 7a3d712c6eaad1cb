#pragma once

#include <QString>

namespace tracelet::db {

// The name under which the engine reads the file an open descriptor refers
// to, as it stands: read-only, taking no lock and reading no journal (the
// names of those go with the path, which may name another file by now). The
// file may have been moved or removed since; the descriptor must stay open
// while a connection reads it.
QString descriptorUri(int descriptor);

} // namespace tracelet::db
