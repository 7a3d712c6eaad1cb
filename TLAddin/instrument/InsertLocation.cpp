/*
 * Computes where a logging line goes in a procedure. Each function runs as a guarded procedure
 * reported under frmEventMaint. The line number starts at 0 and keeps that value when the
 * statement that sets it does not complete.
 */
#include "TLAddin/instrument/InsertLocation.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/ide/VBProject.h"

namespace tracelet::addin::insertlocation {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

qint32 top(ide::VBComponent& component, const QString& procName)
{
    qint32 line = 0;
    procedure(kModule, QStringLiteral("GetTopInsertLocation"), [&](guard::Procedure& p) {
        p(1, [&] { line = proctext::topInsertLine(component.CodeModule(), procName); });
    });
    return line;
}

qint32 end(ide::VBComponent& component, const QString& extentName, const QString& procName, QList<Notice>& notices)
{
    qint32 line = 0;
    procedure(kModule, QStringLiteral("InsertAtEnd"), [&](guard::Procedure& p) {
        bool oneLine = false;
        p(1, [&] {
            oneLine = proctext::isOneLine(component.CodeModule(), procName);
            // A one-line procedure has no End line to scan for, so it gets 0 without a notice and
            // the inserter then refuses it.
            line = oneLine ? 0 : proctext::closingLine(component.CodeModule(), extentName, procName);
        });
        // Without its End line the procedure has no place for the line: 0
        // makes the inserter refuse rather than write outside it.
        if (line == 0 && !oneLine) {
            p(2, [&] {
                notices.append({QStringLiteral("End of method ") + procName + QStringLiteral(" not found"),
                                QStringLiteral("Insertion Error"), dialogs::OkOnly});
            });
        }
    });
    return line;
}

} // namespace tracelet::addin::insertlocation
