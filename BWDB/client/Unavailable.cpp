/*
 * Turns the bus error names that mean the log store cannot be reached into one error of kind
 * kUnavailable. reason() picks a readable text by name, and inPlainWords() builds the new error,
 * keeping the bus's own name and message after that text. Any name reason() does not know passes
 * through unchanged.
 */
#include "BWDB/client/Unavailable.h"

#include "platform/com/RemoteObject.h"

namespace tracelet::bwdb {

namespace {

const QString kHowItStarts = QStringLiteral("See \"Starting the log store\" in the README.");

// Why the log store is not there, in plain words; empty for any other failure.
QString reason(const QString& name)
{
    // This case gets no hint on starting the store, since its text says the store is running
    // again.
    if (name == QLatin1String(com::RemoteObject::kServerGone))
        return QStringLiteral("The log store stopped while this program was using it. It has been started again: "
                              "try once more.");
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return QStringLiteral("The log store cannot be reached: the session bus does not know how to start it. ")
               + kHowItStarts;
    // Every name under the Spawn prefix counts, whatever spawn failure it names.
    if (name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return QStringLiteral("The log store cannot be reached: the session bus could not start it. ") + kHowItStarts;
    if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoServer"))
        return QStringLiteral("The log store cannot be reached: this program is not connected to a session bus. ")
               + kHowItStarts;
    return {};
}

} // namespace

com::BusError inPlainWords(const com::BusError& failure)
{
    const QString plain = reason(failure.name());
    if (plain.isEmpty())
        return failure;
    // For ServiceUnknown with message m, the new message is the plain text, a newline, then
    // "(org.freedesktop.DBus.Error.ServiceUnknown: m)".
    return com::BusError(QStringLiteral("com.brackwell.BWDB.Error.") + QLatin1String(kUnavailable),
                         QStringLiteral("%1\n(%2: %3)").arg(plain, failure.name(), failure.message()));
}

} // namespace tracelet::bwdb
