#pragma once

#include <QString>

// A client of the Simple Network Paging Protocol (RFC 1861), level 1: PAGE,
// MESS, SEND, QUIT.
namespace tracelet::pager::snpp {

constexpr quint16 kDefaultPort = 444;

struct Limits {
    int connectMs = 10000;
    int totalMs = 30000;
};

struct Outcome {
    bool delivered = false;
    QString status; // the gateway's last reply, or what went wrong
};

// Delivers one page and returns when the gateway accepted or refused it, or
// when a time limit ran out. Blocks the calling thread; any thread may call
// it. `pagerId` must be one word; `message` must be one line.
Outcome send(const QString& host, quint16 port, const QString& pagerId, const QString& message, const Limits& limits,
             bool debug = false);

} // namespace tracelet::pager::snpp
