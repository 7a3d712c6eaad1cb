#pragma once

#include "platform/base/Error.h"

#include <QDBusContext>
#include <QDBusMessage>

#include <exception>
#include <type_traits>

namespace tracelet::com {

// An error answer received from a bus call: `name` is the D-Bus error name,
// the kind its last dotted part.
class BusError : public Error {
public:
    BusError(QString name, QString message);
    const QString& name() const { return name_; }

private:
    QString name_;
};

// Throws BusError when `reply` is an error message; returns it otherwise.
const QDBusMessage& checked(const QDBusMessage& reply);

// Answers the call being served with an error, or rethrows when the call did
// not come over the bus (a test driving an adaptor directly).
void replyWithError(const QDBusContext& context, const QString& name, const QString& message);

// Runs the work of one bus call. A tracelet::Error becomes the error answer
// "<errorPrefix>.<kind>" carrying its message; any other exception becomes
// "<errorPrefix>.Failed". Adaptor slots wrap their one line of forwarding in it.
template <typename Work>
auto serve(const QDBusContext& context, const QString& errorPrefix, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const Error& e) {
        replyWithError(context, errorPrefix + QLatin1Char('.') + e.kind(), e.message());
    } catch (const std::exception& e) {
        replyWithError(context, errorPrefix + QStringLiteral(".Failed"), QString::fromLocal8Bit(e.what()));
    }
    if constexpr (!std::is_void_v<decltype(work())>)
        return {};
}

} // namespace tracelet::com
