// The insert-location options of the Location page and their line finders.

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "TLAddin/instrument/frmInsertCall.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

void frmEventMaint::optInsertLoc_Click(qint16 Index)
{
    procedure(kModule, QStringLiteral("optInsertLoc_Click"), [&](guard::Procedure& p) {
        if (p.test(1, [&] {
                return cmbProject->ListIndex() == -1 || cmbModule->ListIndex() == -1 || cmbFunction->ListIndex() == -1;
            })) {
            p(2, [&] {
                MsgBox(QStringLiteral("Function must be selected first"), dialogs::OkOnly,
                       QStringLiteral("Event Definition Error"));
            });
            p(3, [&] { optInsertLoc[std::size_t(Index)]->setValue(false); });
            return;
        }
        ide::VBComponent* component = nullptr;
        p(4, [&] {
            component = &vbe().VBProjects().Item(cmbProject->Text()).VBComponents().Item(cmbModule->Text());
            component->CodeModule().Members().Item(cmbFunction->Text());
        });
        if (!component)
            return;
        if (Index == 0) {
            p(5, [&] { lngInsertPoint = GetTopInsertLocation(*component); });
        } else if (Index == 1) {
            // A procedure on one line has no line to pick: the insertion is refused.
            if (p.test(9, [&] { return proctext::isOneLine(component->CodeModule(), cmbFunction->Text()); })) {
                p(10, [&] { lngInsertPoint = 0; });
                return;
            }
            if (p.test(6, [&] { return intEditMode == 1 || intEditMode == 2; })) {
                p(7, [&] {
                    frmInsertCall picker(*this);
                    dialogs::service().exec(picker);
                });
            }
        } else if (Index == 2) {
            p(8, [&] { lngInsertPoint = InsertAtEnd(*component, cmbFunction->Text()); });
        }
    });
}

qint32 frmEventMaint::GetTopInsertLocation(ide::VBComponent& component)
{
    qint32 line = 0;
    procedure(kModule, QStringLiteral("GetTopInsertLocation"), [&](guard::Procedure& p) {
        p(1, [&] { line = proctext::topInsertLine(component.CodeModule(), cmbFunction->Text()); });
    });
    return line;
}

qint32 frmEventMaint::InsertAtEnd(ide::VBComponent& component, const QString& procName)
{
    qint32 line = 0;
    procedure(kModule, QStringLiteral("InsertAtEnd"), [&](guard::Procedure& p) {
        bool oneLine = false;
        p(1, [&] {
            oneLine = proctext::isOneLine(component.CodeModule(), procName);
            line = oneLine ? 0 : proctext::closingLine(component.CodeModule(), cmbFunction->Text(), procName);
        });
        // Without its End line the procedure has no place for the line: 0
        // makes the inserter refuse rather than write outside it. A procedure
        // on one line has its End line; the inserter says why it refuses.
        if (line == 0 && !oneLine) {
            p(2, [&] {
                MsgBox(QStringLiteral("End of method ") + procName + QStringLiteral(" not found"), dialogs::OkOnly,
                       QStringLiteral("Insertion Error"));
            });
        }
    });
    return line;
}

} // namespace tracelet::addin
