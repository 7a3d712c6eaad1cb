/*
 * Builds an event record from the editor's values: addNew is handed a callback that copies each
 * argument into the new record unchanged, with no checks. The collection key sKey is kept apart
 * from the record's own Key field.
 */
#include "TLAddin/host/colEvents.h"

namespace tracelet::addin {

std::shared_ptr<clsEvent> colEvents::Add(const QString& Key, std::shared_ptr<addin::colVariables> colVariables,
                                         const QString& Application, const QString& Category, const QString& Comment,
                                         const QString& ComponentName, const QString& ComputerName,
                                         const QString& EventName, const QString& Flag, qint32 Icon,
                                         const QString& MethodName, const QString& ProjectName,
                                         const QString& Severity, const QString& Status, const QString& UserName,
                                         const QString& sKey)
{
    return addNew(sKey, [&](clsEvent& event) {
        event.Key = Key;
        // The variables collection is shared, not copied, so later changes made through the
        // caller's pointer show in the record.
        event.setColVariables(colVariables);
        event.setApplication(Application);
        event.setCategory(Category);
        event.setComment(Comment);
        event.setComponentName(ComponentName);
        event.setComputerName(ComputerName);
        event.setEventName(EventName);
        event.setFlag(Flag);
        event.setIcon(Icon);
        event.setMethodName(MethodName);
        event.setProjectName(ProjectName);
        event.setSeverity(Severity);
        event.setStatus(Status);
        event.setUserName(UserName);
    });
}

} // namespace tracelet::addin
