#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace tracelet::com {

// What an object exported for a client knows of itself. The object belongs
// to that client: none of its members answers another.
struct ObjectContext {
    static constexpr const char* kErrorPrefix = "com.brackwell.ComponentServer.Error";

    QDBusConnection connection;
    QString owner; // unique bus name of the client that created the object
    QString path;

    // Whether `call` comes from the client the object belongs to. A call from
    // anyone else is answered "<errorPrefix>.AccessDenied" here, and must
    // then be left alone.
    bool admits(const QDBusMessage& call, const QString& errorPrefix = QLatin1String(kErrorPrefix)) const;
};

} // namespace tracelet::com
