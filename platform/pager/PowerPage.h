#pragma once

#include <QString>

#include <stop_token>

namespace tracelet::pager {

// Size of the status buffer callers hand over (blanks), as the paging library expects.
constexpr qsizetype kStatusSize = 300;

// Results of PowerPage; 0 means the page was delivered.
enum PageResult : qint16 {
    Delivered = 0,
    NoTransport = 1,    // the port names no transport this system has
    InvalidArgument = 2, // pager ID or message cannot be sent
    NotDelivered = 3,   // the gateway could not be reached or refused the page
    Unconfirmed = 4,    // the page went to the gateway, whose answer was not heard
};

// Time limits of one page.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kTotalTimeoutMs = 30000;

// Sends one page and returns when it was delivered or given up (within the
// time limits above); blocks the calling thread, any thread may call it.
// `port` "snpp://host[:port]" pages through that SNPP gateway (port 444 by
// default); "TAPI" and serial ports have no transport on this system. The
// modem arguments (baud, init and dial strings, access number) take no part in
// SNPP, nor do the labels and the splash switch; `debug` other than empty, "N"
// or "0" logs the dialogue. The message is cut to `maxChars` when that is a
// positive number. The status text is written over the front of `status`.
// A stop requested through `stop` ends the exchange with the gateway early.
qint16 PowerPage(const QString& port, const QString& baud, const QString& initString, const QString& dialString,
                 const QString& accessNumber, const QString& pagerId, const QString& maxChars, const QString& message,
                 const QString& debug, QString& status, const QString& productLabel, const QString& notice,
                 const QString& pagingLabel, const QString& splash, std::stop_token stop = {});

} // namespace tracelet::pager
