/*
 * Sorts an engine result code into the groups callers act on, each by its primary code, the low
 * byte of the code.
 */
#include "platform/db/EngineError.h"

#include "platform/db/DamageReports.h"

#include <sqlite3.h>

namespace tracelet::db {

EngineError::EngineError(QString message, int resultCode)
    : Error(QStringLiteral("Database"), std::move(message)), resultCode_(resultCode)
{
}

bool EngineError::held() const
{
    const int primary = resultCode_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool EngineError::aboutTheValues() const
{
    const int primary = resultCode_ & 0xff;
    return primary == SQLITE_CONSTRAINT || primary == SQLITE_TOOBIG || primary == SQLITE_MISMATCH
           || primary == SQLITE_RANGE;
}

bool EngineError::damage() const
{
    return isDamage(resultCode_);
}

bool EngineError::aboutTheDatabase() const
{
    const int primary = resultCode_ & 0xff;
    // Besides SQLITE_ERROR, value failures and damage count here, so a held, full or I/O failure
    // does not.
    return primary == SQLITE_ERROR || aboutTheValues() || damage();
}

} // namespace tracelet::db
