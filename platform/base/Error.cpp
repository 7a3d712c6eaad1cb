#include "platform/base/Error.h"

namespace tracelet {

Error::Error(QString kind, QString message)
    : std::runtime_error(message.toStdString()), kind_(std::move(kind)), message_(std::move(message))
{
}

} // namespace tracelet
