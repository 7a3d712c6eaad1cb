#pragma once

#include "platform/com/ObjectContext.h"

#include <QDBusConnection>

namespace tracelet::com {

// Answers every call to a server that has begun to end, at "/" and every
// path under it, with the server's EndingAnswer, rather than "no such
// object" or no answer at all. It answers on the thread that dispatches the
// bus connection's calls, which goes on while the server's thread finishes
// its work. For as long as it lives.
class EndingCalls {
public:
    // Takes "/" and every path under it over from the server's objects in
    // one step between two calls the connection dispatches: a call finds
    // either the objects or the answerer.
    EndingCalls(const QDBusConnection& connection, EndingAnswer answer);
    ~EndingCalls();
    EndingCalls(const EndingCalls&) = delete;
    EndingCalls& operator=(const EndingCalls&) = delete;

private:
    class Answerer;

    QDBusConnection connection_;
    Answerer* answerer_ = nullptr; // lives on the connection's thread; none without a bus
};

} // namespace tracelet::com
