#pragma once

#include "platform/base/Error.h"

#include <functional>

namespace tracelet::testing {

// What `call` throws, or an Error of kind "none" when it returns.
inline Error errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    return Error(QStringLiteral("none"), QStringLiteral("no error"));
}

} // namespace tracelet::testing
