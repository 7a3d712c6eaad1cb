#pragma once

#include <QString>

namespace tracelet::addin {

// The system directory of this installation: the library directory that
// holds the add-in library and, beside it, the system's programs (the data
// marshal "BWDataLog" among them). Empty when it cannot be found.
QString SystemDirectory();

// The data marshal's program, whose reference the projects get.
inline const QString kMarshalFile = QStringLiteral("BWDataLog");

} // namespace tracelet::addin
