#pragma once

#include "platform/com/ObjectContext.h"

#include <QDBusConnection>
#include <QThread>

namespace tracelet::com {

// Answers every call to a server that has begun to end, at "/" and every
// path under it, with the server's EndingAnswer: on a thread of its own, so
// that callers hear it while the server's thread finishes its work, rather
// than "no such object" or no answer at all. For as long as it lives.
class EndingCalls {
public:
    // The server's own objects, "/" included, must be off the bus already.
    EndingCalls(const QDBusConnection& connection, EndingAnswer answer);
    ~EndingCalls();
    EndingCalls(const EndingCalls&) = delete;
    EndingCalls& operator=(const EndingCalls&) = delete;

private:
    class Answerer;

    QDBusConnection connection_;
    QThread thread_;
    Answerer* answerer_ = nullptr; // lives on thread_
};

} // namespace tracelet::com
