#pragma once

#include <QString>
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

} // namespace tracelet
