#pragma once

#include <QString>

namespace tracelet::ide {

class VBComponent;

// The procedure the environment writes for an object's event.
struct EventProcedure {
    QString name;       // "Form_Unload", "cmdOK_Click"
    QString parameters; // "Cancel As Integer"
};

namespace eventprocs {

// The event procedure of `objectName` ("Form", "MDIForm", "UserControl",
// "Class", or a control of the component's designer) for `eventName`, both
// without regard to case. RuntimeError 5 when the component has no such
// object or the object no such event.
EventProcedure lookup(const VBComponent& component, const QString& eventName, const QString& objectName);

} // namespace eventprocs

} // namespace tracelet::ide
