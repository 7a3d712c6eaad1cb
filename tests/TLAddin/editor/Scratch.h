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
    form.cmbProject_GotFocus();
    form.cmbProject->setListIndex(form.cmbProject->findText(project));
    form.cmbModule_GotFocus();
    form.cmbModule->setListIndex(form.cmbModule->findText(component));
    form.cmbFunction_GotFocus();
    form.cmbFunction->setListIndex(form.cmbFunction->findText(procedure));
}

// Fills the Description page's three required entries.
inline void describeEvent(tracelet::addin::frmEventMaint& form)
{
    form.cmbApplication->setEditText(QStringLiteral("Payroll"));
    form.imcCategory->AddItem(QStringLiteral("Money"), QStringLiteral("Money"), QStringLiteral("aa"));
    form.imcCategory->setCurrentIndex(0);
    form.txtName->setText(QStringLiteral("Paid"));
}
