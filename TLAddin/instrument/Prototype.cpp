/*
 * Makes sure each open project declares the logging object and references its library, and adds
 * the statement that releases it. SetPrototype() collects the projects first. For each one it asks
 * CheckForPrototype() whether any standard module declares the object; if none does, it picks or
 * adds a standard module and calls InsertPrototype(). It then adds the reference unless one named
 * "BWDataLog" is there. DestroyMarshallClass() is called on its own and inserts the release at a
 * procedure's top insert point.
 */
#include "TLAddin/instrument/Prototype.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "TLAddin/instrument/SystemDirectory.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

namespace tracelet::addin::prototype {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");
const QString kDeclarationModule = QStringLiteral("modTracelet");
const QString kDetection = QStringLiteral("BWDataLog.LogData");
const QString kDeclaration = QStringLiteral("objBrackwell As New BWDataLog.LogData");
const QString kReference = QStringLiteral("BWDataLog");

} // namespace

void SetPrototype()
{
    procedure(kModule, QStringLiteral("SetPrototype"), [](guard::Procedure& p) {
        QList<ide::VBProject*> projects;
        p(1, [&] {
            // Projects here, and standard modules in step 2, are gathered into lists first; step 3
            // may add a component while a project is being handled.
            for (ide::VBProject& project : vbe().VBProjects())
                projects << &project;
        });
        for (ide::VBProject* project : projects) {
            bool found = false;
            p(2, [&] {
                QList<ide::VBComponent*> modules;
                for (ide::VBComponent& component : project->VBComponents()) {
                    if (component.Type() == ide::StdModule)
                        modules << &component;
                }
                // found only ever turns true, so a single declaring module is enough.
                for (ide::VBComponent* module : modules)
                    CheckForPrototype(*module, found);
            });
            if (!found) {
                ide::VBComponent* target = nullptr;
                p(3, [&] {
                    // A "modTracelet" that lost its declaration gets it back;
                    // no second, empty module is added beside it.
                    ide::VBComponent* existing = project->VBComponents().find(kDeclarationModule);
                    if (existing && existing->Type() == ide::StdModule) {
                        target = existing;
                        return;
                    }
                    // If a component named "modTracelet" exists but is not a standard module, the
                    // new module keeps its default name rather than taking the same one.
                    target = &project->VBComponents().Add(ide::StdModule);
                    if (!existing)
                        target->setName(kDeclarationModule);
                });
                if (target)
                    p(4, [&] { InsertPrototype(*target, found); });
            }
            QString systemDirectory;
            p(5, [&] { systemDirectory = SystemDirectory(); });
            // A project that cannot get the reference goes without it, quietly.
            bool referenced = false;
            // Errors in these two steps are ignored. A reference whose Item() throws counts as
            // found, so AddFromFile is then not tried.
            p.ignoring(6, [&] {
                ide::References& references = project->References();
                for (qint32 i = 1; i <= references.Count() && !referenced; ++i) {
                    try {
                        referenced = vbstr::same(references.Item(i).Name(), kReference);
                    } catch (const std::exception&) {
                        referenced = true;
                    }
                }
            });
            if (!referenced)
                p.ignoring(7, [&] { project->References().AddFromFile(systemDirectory + u'/' + kMarshalFile); });
        }
    });
}

void CheckForPrototype(ide::VBComponent& component, bool& found)
{
    procedure(kModule, QStringLiteral("CheckForPrototype"), [&](guard::Procedure& p) {
        p(1, [&] {
            ide::CodeModule& module = component.CodeModule();
            const int count = module.CountOfDeclarationLines();
            for (int i = 1; i <= count; ++i) {
                const QString line = module.Lines(i, 1);
                // Only the declarations section is searched. A line whose trimmed text starts with
                // an apostrophe is a comment and does not count; a match anywhere else in a line,
                // letter case ignored, does.
                if (!vbstr::trim(line).startsWith(u'\'') && line.contains(kDetection, Qt::CaseInsensitive))
                    found = true;
            }
        });
    });
}

void InsertPrototype(ide::VBComponent& component, bool found)
{
    procedure(kModule, QStringLiteral("InsertPrototype"), [&](guard::Procedure& p) {
        int line = 1;
        p(1, [&] {
            ide::CodeModule& module = component.CodeModule();
            while (module.Lines(line, 1).contains(QLatin1String("Option"), Qt::CaseInsensitive)
                   && line <= module.CountOfDeclarationLines() && !found)
                ++line;
        });
        p(2, [&] {
            // Standard modules get a Public declaration and other components a Private one, except
            // ActiveX designers, which get none.
            if (component.Type() == ide::StdModule)
                component.CodeModule().InsertLines(line, QStringLiteral("Public ") + kDeclaration);
            else if (component.Type() != ide::ActiveXDesigner)
                component.CodeModule().InsertLines(line, QStringLiteral("Private ") + kDeclaration);
        });
    });
}

QString DestroyMarshallClass(ide::VBComponent& component, const ProcedureChooser& choose)
{
    QString result;
    procedure(kModule, QStringLiteral("DestroyMarshallClass"), [&](guard::Procedure& p) {
        ide::CodeModule& module = component.CodeModule();
        QString procName;
        // Forms release the object in Form_Unload. A lookup error other than ProcedureNotDefined
        // propagates, and a missing handler is created as the Form's Unload event.
        if (component.Type() == ide::VBForm || component.Type() == ide::VBMDIForm) {
            p(1, [&] {
                procName = QStringLiteral("Form_Unload");
                try {
                    module.ProcBodyLine(procName, 0);
                } catch (const ide::RuntimeError& e) {
                    if (e.number() != ide::ProcedureNotDefined)
                        throw;
                    module.CreateEventProc(QStringLiteral("Unload"), QStringLiteral("Form"));
                }
            });
        } else {
            // For other components, the caller's chooser names the procedure.
            p(3, [&] { procName = choose(component); });
        }
        // Inserted at the top insert point, after the declaration and its Dim, Static and comment
        // lines.
        p(5, [&] { module.InsertLines(proctext::topInsertLine(module, procName), QStringLiteral("Set objBrackwell = Nothing")); });
        // result becomes "Success" only when this step is reached after the insertion.
        p(6, [&] { result = QStringLiteral("Success"); });
    });
    return result;
}

} // namespace tracelet::addin::prototype
