#pragma once

#include "platform/base/Error.h"

namespace tracelet::db {

// A failure the engine reported, of kind "Database", with the engine's
// result code, so that a caller can tell a database another connection holds
// from a damaged one.
class EngineError : public Error {
public:
    EngineError(QString message, int resultCode);

    int resultCode() const { return resultCode_; }
    // Another connection holds the database (SQLITE_BUSY, SQLITE_LOCKED):
    // the same statement may succeed once it lets go.
    bool held() const;
    // The statement's values broke a rule of the database (a constraint, a
    // size, a type): other values may pass. Any other failure is the
    // database's or its surroundings' (read-only, full, I/O, held, damaged).
    bool aboutTheValues() const;
    // The file is not a database or is malformed (see isDamage).
    bool damage() const;
    // The statement does not fit what the database holds (a table or column
    // it names is missing, or an object of its name is there already), or
    // the file is damaged: not a failure of the file's surroundings.
    bool aboutTheDatabase() const;

private:
    int resultCode_;
};

} // namespace tracelet::db
