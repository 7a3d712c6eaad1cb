/*
 * Maps error numbers to the environment's standard texts and builds RuntimeError objects whose
 * message joins that text with an optional detail, while number() and description() stay bare.
 */
#include "platform/ide/RuntimeError.h"

namespace tracelet::ide {

namespace {

QString fullText(int number, const QString& detail)
{
    const QString text = RuntimeError::standardDescription(number);
    // Number 9 with detail "3" gives "Subscript out of range: 3"; an empty detail gives the text
    // alone.
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

} // namespace

RuntimeError::RuntimeError(int number, const QString& detail)
    : Error(QStringLiteral("RuntimeError"), fullText(number, detail)), number_(number),
      description_(standardDescription(number))
{
}

QString RuntimeError::standardDescription(int number)
{
    switch (number) {
    case InvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case ProcedureNotDefined: return QStringLiteral("Sub or Function not defined");
    case FileNotFound: return QStringLiteral("File not found");
    case PathFileAccess: return QStringLiteral("Path/File access error");
    case NoObject: return QStringLiteral("Object variable or With block variable not set");
    case InvalidFileFormat: return QStringLiteral("Invalid file format");
    case InvalidPropertyValue: return QStringLiteral("Invalid property value");
    case CannotCreateObject: return QStringLiteral("ActiveX component can't create object");
    case NameConflict: return QStringLiteral("Name conflicts with existing module, project, or object library");
    // Any number without a case above gets this generic text.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

} // namespace tracelet::ide
