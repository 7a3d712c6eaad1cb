#pragma once

#include "platform/base/Error.h"

namespace tracelet::ide {

// The environment's run-time error numbers that callers test.
enum ErrorNumber : int {
    InvalidCall = 5,           // "Invalid procedure call or argument"
    SubscriptOutOfRange = 9,   // an unknown item of a collection, a line outside the module
    ProcedureNotDefined = 35,  // an unknown procedure
    FileNotFound = 53,
    PathFileAccess = 75,       // a file that cannot be read or written
    NoObject = 91,             // no active project, code pane or component
    InvalidFileFormat = 321,   // a file of another kind (a group or a module listed as a project)
    InvalidPropertyValue = 380,
    CannotCreateObject = 429,  // a document class no loaded add-in provides
    NameConflict = 32813,      // a component name already in use
};

// A run-time error of the object model: the number callers test and the
// environment's description. Its kind is "RuntimeError".
class RuntimeError : public tracelet::Error {
public:
    explicit RuntimeError(int number, const QString& detail = QString());

    int number() const { return number_; }
    // The standard text of the number, without the detail.
    QString description() const { return description_; }

    static QString standardDescription(int number);

private:
    int number_;
    QString description_;
};

} // namespace tracelet::ide
