#include "BWDB/Logs.h"

#include "BWDB/Backups.h"
#include "BWDB/LogStore.h"
#include "BWDB/SizeMaintenance.h"
#include "platform/base/Error.h"

#include <limits>

namespace tracelet::bwdb {

namespace {

[[noreturn]] void notBuilt(const char* member)
{
    throw Error(QStringLiteral("NotSupported"), QStringLiteral("%1 is not available in this build").arg(QLatin1String(member)));
}

} // namespace

Logs::Logs(LogStore& store)
    : store_(store)
{
    store_.objectStarted();
}

void Logs::testfunction1(qint16 inputvariable, qint16& outputvariable)
{
    if (inputvariable == std::numeric_limits<qint16>::max())
        throw Error(QStringLiteral("Overflow"), QStringLiteral("Overflow"));
    outputvariable = qint16(inputvariable + 1);
}

void Logs::SetFinished(bool val)
{
    store_.setFinished(val);
}

void Logs::SetDebug(bool val)
{
    CommitEngine& engine = store_.engine();
    engine.setDebug(val);
    engine.captions().setVisible(val);
}

void Logs::LogEvent(const QVariantList& EventInformation)
{
    store_.keepEventInformation(EventInformation);
    store_.engine().captions().setVisible(true);
}

void Logs::LogEvents(const EventRecordList& colEs)
{
    store_.queue(colEs);
}

db::Recordset Logs::getmaintenence()
{
    return SizeMaintenance(store_.database()).settings();
}

void Logs::SetMaintenence(bool SizeValidity, qint32 DBSize, bool DPeriodValidity, qint32 DeletionPeriod)
{
    SizeMaintenance(store_.database()).setSettings(SizeValidity, DBSize, DPeriodValidity, DeletionPeriod);
}

void Logs::BackUpDB()
{
    Backups(store_.database()).backUp();
}

void Logs::BackUpDBAs(const QString& FileName)
{
    Backups(store_.database()).backUpAs(FileName);
}

// Members still to come.

db::Recordset Logs::GetEventGroups(const QString&)
{
    notBuilt("GetEventGroups");
}

db::Recordset Logs::GetEvents()
{
    notBuilt("GetEvents");
}

db::Recordset Logs::GetEventsForGraphs()
{
    notBuilt("GetEventsForGraphs");
}

void Logs::GetEventVariables(db::Recordset&)
{
    notBuilt("GetEventVariables");
}

db::Recordset Logs::GetContact()
{
    notBuilt("GetContact");
}

db::Recordset Logs::GetVariablesForEventID(qint32)
{
    notBuilt("GetVariablesForEventID");
}

db::Recordset Logs::ChooseEvents(const std::optional<QString>&, const std::optional<qint32>&, const std::optional<QString>&)
{
    notBuilt("ChooseEvents");
}

void Logs::AddEmailContact(const QString&, const QString&, const QString&, const QString&, bool&)
{
    notBuilt("AddEmailContact");
}

void Logs::AddContact(const QString&, bool&)
{
    notBuilt("AddContact");
}

void Logs::AddPagerContact(const QString&, const QString&, const QString&)
{
    notBuilt("AddPagerContact");
}

void Logs::DeleteContact(const QString&, bool&)
{
    notBuilt("DeleteContact");
}

void Logs::DeleteContactNotifications(const QString&)
{
    notBuilt("DeleteContactNotifications");
}

void Logs::DeletePagerContact(const QString&)
{
    notBuilt("DeletePagerContact");
}

void Logs::ModifyContact(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, bool&)
{
    notBuilt("ModifyContact");
}

void Logs::ModifyPagerContact(const QString&, const QString&)
{
    notBuilt("ModifyPagerContact");
}

db::Recordset Logs::GetEventTypes()
{
    notBuilt("GetEventTypes");
}

void Logs::AddToNotifications(const QString&, const QString&, const QString&, const QString&, bool&)
{
    notBuilt("AddToNotifications");
}

db::Recordset Logs::GetClientMachines()
{
    notBuilt("GetClientMachines");
}

db::Recordset Logs::GetApplicationName()
{
    notBuilt("GetApplicationName");
}

db::Recordset Logs::GetEventNameForApp(const QString&)
{
    notBuilt("GetEventNameForApp");
}

db::Recordset Logs::GetUser()
{
    notBuilt("GetUser");
}

db::Recordset Logs::GetEventGroupsName()
{
    notBuilt("GetEventGroupsName");
}

db::Recordset Logs::GetEventNames()
{
    notBuilt("GetEventNames");
}

db::Recordset Logs::GetRestoreRequests()
{
    notBuilt("GetRestoreRequests");
}

db::Recordset Logs::GetNotifications()
{
    notBuilt("GetNotifications");
}

db::Recordset Logs::GetRestoreRequestsName(const QString&)
{
    notBuilt("GetRestoreRequestsName");
}

db::Recordset Logs::GetEventIdforEventName(const QString&, const QString&)
{
    notBuilt("GetEventIdforEventName");
}

void Logs::RemoveNotification(const QString&, const std::optional<QString>&, const std::optional<QString>&)
{
    notBuilt("RemoveNotification");
}

void Logs::ModifyNotifications(const QString&, const QString&, const QString&, const QString&, const QString&, const QString&, bool&)
{
    notBuilt("ModifyNotifications");
}

void Logs::DelInOfApp(const QString&)
{
    notBuilt("DelInOfApp");
}

void Logs::DelEvtOfApp(const QString&)
{
    notBuilt("DelEvtOfApp");
}

void Logs::DeleteAllEvents()
{
    notBuilt("DeleteAllEvents");
}

void Logs::DelEventsBefore(const QString&)
{
    notBuilt("DelEventsBefore");
}

void Logs::FreeDataBase()
{
    notBuilt("FreeDataBase");
}

db::Recordset Logs::NotifyOfEvent()
{
    notBuilt("NotifyOfEvent");
}

db::Recordset Logs::CheckNotification(qint32)
{
    notBuilt("CheckNotification");
}

db::Recordset Logs::GetGraphs()
{
    notBuilt("GetGraphs");
}

void Logs::delevent(const QList<qint32>&)
{
    notBuilt("delevent");
}

void Logs::importevents(const db::Recordset&)
{
    notBuilt("importevents");
}

} // namespace tracelet::bwdb
