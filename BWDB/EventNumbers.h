#pragma once

#include <QtGlobal>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// The event-number ring: the "id" row of MaxValue holds the next number. A
// number in use is overwritten by the commit, never duplicated; the size
// maintenance and the deletion members wind the number back.
class EventNumbers {
public:
    explicit EventNumbers(const db::Connection& connection);

    // The next number; a missing "id" row is rebuilt from the highest stored event.
    qint32 next() const;
    // Stores `number` as the next number (the "id" row).
    void setNext(qint32 number) const;

    // The number after `number`: numbering goes on past 32,767 and wraps to 1
    // only after the largest 32-bit number.
    static qint32 after(qint32 number);

private:
    const db::Connection& connection_;
};

} // namespace tracelet::bwdb
