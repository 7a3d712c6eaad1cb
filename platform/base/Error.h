#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tracelet {

// A failure that can be told to a caller: a short kind ("Database",
// "InvalidArgument", ...) that becomes the last part of a bus error name, and a
// readable message.
class Error : public std::runtime_error {
public:
    Error(QString kind, QString message);

    const QString& kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    QString kind_;
    QString message_;
};

// A caller passed something the operation cannot take.
inline Error invalidArgument(const QString& message) { return Error(QStringLiteral("InvalidArgument"), message); }

// Runs `work`: the Error it threw (anything else it threw as a "Failed"
// one), or none, for an outcome told to another thread or a later caller.
std::optional<Error> errorOf(const std::function<void()>& work);

} // namespace tracelet
