#pragma once

#include "FormHarness.h"

#include <QLineEdit>

// A new project "Project1" holding one standard module "Module1" with the
// given code, for tables of small cases.
inline tracelet::ide::VBComponent& scratchModule(FormHarness& h, const QStringList& lines)
{
    tracelet::ide::VBProject& project = h.vbe.VBProjects().Add(tracelet::ide::StandardExe);
    tracelet::ide::VBComponent& module = project.VBComponents().Add(tracelet::ide::StdModule);
    module.CodeModule().InsertLines(1, lines.join(QStringLiteral("\r\n")));
    return module;
}

// Chooses project, component and procedure on the Location page as the user does.
inline void chooseLocation(tracelet::addin::frmEventMaint& form, const QString& project, const QString& component,
                           const QString& procedure)
{
    const EditorControls ui(form);
    form.cmbProject_GotFocus();
    ui.cmbProject->setListIndex(ui.cmbProject->findText(project));
    form.cmbModule_GotFocus();
    ui.cmbModule->setListIndex(ui.cmbModule->findText(component));
    form.cmbFunction_GotFocus();
    ui.cmbFunction->setListIndex(ui.cmbFunction->findText(procedure));
}

// Fills the Description page's three required entries.
inline void describeEvent(tracelet::addin::frmEventMaint& form)
{
    const EditorControls ui(form);
    ui.cmbApplication->setEditText(QStringLiteral("Payroll"));
    ui.imcCategory->AddItem(QStringLiteral("Money"), QStringLiteral("Money"), QStringLiteral("aa"));
    ui.imcCategory->setCurrentIndex(0);
    ui.txtName->setText(QStringLiteral("Paid"));
}
