#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <memory>
#include <optional>

namespace tracelet::com {

// What a server that has begun to end answers the calls it no longer
// serves: an error of its own, saying that nothing of the call was done.
struct EndingAnswer {
    QString errorName;
    QString message;
};

// What an object exported for a client knows of itself. The object belongs
// to that client: none of its members answers another.
struct ObjectContext {
    static constexpr const char* kErrorPrefix = "com.brackwell.ComponentServer.Error";

    QDBusConnection connection;
    QString owner; // unique bus name of the client that created the object
    QString path;
    // Set once the object's server has begun to end; shared by its objects.
    std::shared_ptr<const std::optional<EndingAnswer>> ending = nullptr;

    // Whether `call` comes from the client the object belongs to, while its
    // server serves. A call from anyone else is answered
    // "<errorPrefix>.AccessDenied" here, and one that comes once the server
    // has begun to end with its EndingAnswer; either must then be left alone.
    bool admits(const QDBusMessage& call, const QString& errorPrefix = QLatin1String(kErrorPrefix)) const;
};

} // namespace tracelet::com
