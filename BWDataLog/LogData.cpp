/*
 * Implements the marshal's logging entry points. LogEvent checks every text for whole characters,
 * consults the pause flags, builds an EventRecord from the call's fields and the machine facts,
 * packs it and hands the packed form to the marshal's event queue. TLPause forwards to PauseFlags,
 * and destroying a LogData terminates the marshal's queue.
 */
#include "BWDataLog/LogData.h"

#include "BWDataLog/Conversions.h"
#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/MachineFacts.h"
#include "BWDataLog/NameValueArrays.h"
#include "BWDataLog/PauseFlags.h"
#include "BWDataLog/SettingsWatch.h"

#include <array>

namespace tracelet::bwdatalog {

namespace {

// Text that did not cross the bus (a direct channel's) may hold what the bus
// would have refused.
void requireWholeCharacters(const std::array<const QString*, 10>& texts, const QVariantList& variables)
{
    // The names line up with `texts` by index, so their order must match the brace list that
    // prepareEvent passes.
    static const std::array<QString, 10> names = {
        QStringLiteral("SystemOpts"), QStringLiteral("Application"), QStringLiteral("Project"),
        QStringLiteral("Category"),   QStringLiteral("EventName"),   QStringLiteral("EventFunction"),
        QStringLiteral("Comment"),    QStringLiteral("Severity"),    QStringLiteral("Icon"),
        QStringLiteral("FlagState")};
    for (std::size_t i = 0; i < texts.size(); ++i)
        conversions::requireWholeCharacters(*texts[i], names[i]);
    for (qsizetype i = 0; i < variables.size(); ++i) {
        // Only string elements are checked; variables of other types pass as they are.
        if (variables[i].metaType() != QMetaType::fromType<QString>())
            continue;
        const QString text = variables[i].toString();
        if (!text.isValidUtf16()) // the name of the element only then: this runs for every call
            conversions::requireWholeCharacters(text, QStringLiteral("EventVariables element %1").arg(i));
    }
}

} // namespace

LogData::LogData(DataMarshal& marshal)
    : marshal_(marshal)
{
}

LogData::~LogData()
{
    // Terminates the queue the marshal holds, not one of LogData's own.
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
    // prepareEvent returns false only when the project is paused; nothing is queued then.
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
    requireWholeCharacters({&SystemOpts, &Application, &Project, &Category, &EventName, &EventFunction, &Comment,
                            &Severity, &Icon, &FlagState},
                           EventVariables);
    // Never waits on the log store: an unreachable one leaves the event queued.
    marshal_.logs().SetDebugOff();
    const quint64 settings = SettingsWatch::generation(); // one look for the pause flags and the computer name
    if (PauseFlags::isPaused(Project, settings))
        return false;

    EventRecord record;
    record.ComputerName = marshal_.facts().computerName(settings);
    // SystemOpts is parsed as a number that selects which machine facts go with the event.
    const qint32 mask = conversions::toLong(SystemOpts, QStringLiteral("SystemOpts"));
    const FactsTable facts = marshal_.facts().facts(mask);
    NameValueArrays arrays = MergeNameValueArrays(facts, EventVariables);
    // Comment is a reference, so the caller's empty text also becomes a single space.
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
    // The stored icon is the decimal text of the parsed number, not the text the caller gave.
    record.Icon = QString::number(icon);
    // Only the exact, case-sensitive text "Flag" sets the flag.
    record.Flag = FlagState == QLatin1String("Flag");
    record.User = facts.user;
    // The arrays are moved, as nothing uses them after this.
    record.Names = std::move(arrays.Names);
    record.Values = std::move(arrays.Values);
    EventQueue::pack(record, into);
    return true;
}

} // namespace tracelet::bwdatalog
