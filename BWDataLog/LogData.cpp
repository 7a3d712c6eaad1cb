#include "BWDataLog/LogData.h"

#include "BWDataLog/Conversions.h"
#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/MachineFacts.h"
#include "BWDataLog/NameValueArrays.h"
#include "BWDataLog/PauseFlags.h"
#include "BWDataLog/SettingsWatch.h"

namespace tracelet::bwdatalog {

LogData::LogData(DataMarshal& marshal)
    : marshal_(marshal)
{
}

LogData::~LogData()
{
    marshal_.queue().terminate();
}

void LogData::TLPause(bool Pause, const QString& ProjName)
{
    PauseFlags::TLPause(Pause, ProjName);
}

bool LogData::LogEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                       const QString& Category, const QString& EventName, const QString& EventFunction,
                       QString& Comment, const QString& Severity, const QString& Icon, const QString& FlagState,
                       const QVariantList& EventVariables)
{
    PackedEvents packed;
    if (!prepareEvent(SystemOpts, Application, Project, Category, EventName, EventFunction, Comment, Severity, Icon,
                      FlagState, EventVariables, packed))
        return false;
    queueEvents(packed);
    return true;
}

void LogData::queueEvents(const PackedEvents& records)
{
    marshal_.queue().QueueEvents(records);
}

bool LogData::prepareEvent(const QString& SystemOpts, const QString& Application, const QString& Project,
                           const QString& Category, const QString& EventName, const QString& EventFunction,
                           QString& Comment, const QString& Severity, const QString& Icon, const QString& FlagState,
                           const QVariantList& EventVariables, PackedEvents& into)
{
    // Never waits on the log store: an unreachable one leaves the event queued.
    marshal_.logs().SetDebugOff();
    const quint64 settings = SettingsWatch::generation(); // one look for the pause flags and the computer name
    if (PauseFlags::isPaused(Project, settings))
        return false;

    EventRecord record;
    record.ComputerName = marshal_.facts().computerName(settings);
    const qint32 mask = conversions::toLong(SystemOpts, QStringLiteral("SystemOpts"));
    const FactsTable facts = marshal_.facts().facts(mask);
    NameValueArrays arrays = MergeNameValueArrays(facts, EventVariables);
    if (Comment.isEmpty())
        Comment = QStringLiteral(" ");
    const qint32 icon = conversions::toLong(Icon, QStringLiteral("Icon"));

    record.ProjectName = Project;
    record.Application = Application;
    record.Category = Category;
    record.EventName = EventName;
    record.MethodName = EventFunction;
    record.Comment = Comment;
    record.Severity = Severity;
    record.Icon = QString::number(icon);
    record.Flag = FlagState == QLatin1String("Flag");
    record.User = facts.user;
    record.Names = std::move(arrays.Names);
    record.Values = std::move(arrays.Values);
    EventQueue::pack(record, into);
    return true;
}

} // namespace tracelet::bwdatalog
