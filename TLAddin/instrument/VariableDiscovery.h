#pragma once

#include <QString>

#include <memory>

namespace tracelet::ide {
class VBComponent;
}

// Variable discovery: the loggable variables in scope at a place, read from
// the declarations of a component and a procedure. Run-time errors go to
// the error report under module "frmEventMaint" and the procedures' names.
namespace tracelet::addin {

class clsVariable;
class colVariables;

namespace variables {

// The loggable variables of the component's declarations section, then
// (when both component names agree) the procedure's parameters and Dim and
// Static lines; a property procedure has none. Each named
// "component.variable"; no collection after a failure that left.
std::shared_ptr<colVariables> GetAllVariables(const QString& project, const QString& component,
                                              const QString& procedure, const QString& secondComponent);
// A declaration of the declarations section: Dim, Private, Public or Global.
void GetModuleGlobal(const QString& line, colVariables& collection, ide::VBComponent& component);
void GetAllVarsOnLine(QString& declaration, colVariables& collection, const QString& scope,
                      ide::VBComponent& component);
// The qualified name of the one variable `declaration` declares, which is
// left holding its type (or the rest of the declaration when it has none).
QString GetVariableName(QString& declaration, ide::VBComponent& component);
bool IsAllowed(const QString& typeText, const QString& name);

// A variable as the variable list shows it: its key (by scope, with its
// place among the variables from 1), name, scope (the list's picture) and type.
struct ListedVariable {
    QString key;
    QString name;
    QString scope;
    QString type;
};
ListedVariable listed(const clsVariable& record, qint32 position);

} // namespace variables

} // namespace tracelet::addin
