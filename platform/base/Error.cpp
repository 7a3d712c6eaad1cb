/*
 * Builds the Error type and turns whatever a piece of work throws into an optional Error.
 */
#include "platform/base/Error.h"

namespace tracelet {

Error::Error(QString kind, QString message)
    : std::runtime_error(message.toStdString()), kind_(std::move(kind)), message_(std::move(message))
{
}

std::optional<Error> errorOf(const std::function<void()>& work)
{
    try {
        work();
        return std::nullopt;
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& error) {
        return Error(QStringLiteral("Failed"), QString::fromLocal8Bit(error.what()));
    }
}

} // namespace tracelet
