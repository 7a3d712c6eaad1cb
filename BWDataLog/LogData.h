#pragma once

#include <QString>
#include <QVariantList>

namespace tracelet::bwdatalog {

class DataMarshal;
class PackedEvents;

// The marshal's public class: what an instrumented program calls once per
// logging line, and what the tool window pauses projects with. A LogData
// object has no state of its own; its end hands over the whole process's
// queue. Failures are thrown as tracelet::Error, before anything is queued.
// LogEvent may be called from any thread (the direct channels have their own).
class LogData {
public:
    // Errors reach clients as "<kErrorPrefix>.<kind>".
    static constexpr const char* kErrorPrefix = "com.brackwell.BWDataLog.Error";

    explicit LogData(DataMarshal& marshal);
    ~LogData();
    LogData(const LogData&) = delete;
    LogData& operator=(const LogData&) = delete;

    // Pauses (true) or resumes logging of project `ProjName`, or of every
    // project with "All".
    void TLPause(bool Pause, const QString& ProjName);

    // Asks the log store for SetDebug(false), then, unless the project or all
    // projects are paused, builds the event record with the computer name,
    // the facts `SystemOpts` selects and the variables (alternating name and
    // value), and queues it. An empty `Comment` becomes " " for the caller
    // too; text holding a lone UTF-16 surrogate is refused (InvalidArgument).
    // Returns whether a record was queued: EventLogged is then due.
    bool LogEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                  const QString& Category, const QString& EventName, const QString& EventFunction, QString& Comment,
                  const QString& Severity, const QString& Icon, const QString& FlagState,
                  const QVariantList& EventVariables);

    // LogEvent in two steps, for a caller that spools several calls in one
    // write: prepareEvent does everything short of queuing, appending the
    // record to `into` unless the project is paused (false then);
    // queueEvents spools and queues records so prepared, in order.
    bool prepareEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                      const QString& Category, const QString& EventName, const QString& EventFunction, QString& Comment,
                      const QString& Severity, const QString& Icon, const QString& FlagState,
                      const QVariantList& EventVariables, PackedEvents& into);
    void queueEvents(const PackedEvents& records);

private:
    DataMarshal& marshal_;
};

} // namespace tracelet::bwdatalog
