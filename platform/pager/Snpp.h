#pragma once

#include <QString>

#include <stop_token>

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
    // SEND went out but the gateway's answer to it was not heard (time limit,
    // connection lost, stopped): the page may have gone out all the same.
    bool unconfirmed = false;
};

// Delivers one page and returns when the gateway accepted or refused it, or
// when a time limit ran out. Blocks the calling thread; any thread may call
// it. `pagerId` must be one word; `message` must be one line. A stop requested
// through `stop` ends the exchange within a quarter of a second once the
// connection is made (making it is bounded by `limits.connectMs`).
Outcome send(const QString& host, quint16 port, const QString& pagerId, const QString& message, const Limits& limits,
             bool debug = false, std::stop_token stop = {});

} // namespace tracelet::pager::snpp
