// The dialog's calls into the code instrumentation: the rescan that writes
// the tree anew, its progress window, the release statement and the
// logging line of the pages' event.

#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/editor/frmGetProtoComp.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "TLAddin/instrument/LogCall.h"
#include "TLAddin/instrument/Prototype.h"
#include "TLAddin/instrument/Rescan.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Vbe.h"

#include <QLabel>
#include <QProgressBar>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

} // namespace

// Clears the pages and writes the tree anew from every logging line of the
// open projects, rewriting a line whose project or procedure name is stale
// and renaming a second event of a name; lines that do not read strictly
// are told about and left as they are. Always true.
bool frmEventMaint::RefreshTree()
{
    bool result = true;
    procedure(kModule, QStringLiteral("RefreshTree"), [&](guard::Procedure& p) {
        // The hourglass goes with the progress window, however the scan ends.
        WaitRefreshScope progress;
        p(1, [&] { result = true; });
        p(2, [&] { ClearEventFrame(); });
        p(3, [&] { lngOtherImageIndex = imlTreeview.Index(ImageList::kOther); });
        if (!p.test(4, [] { return vbe().VBProjects().Count() >= 1; }))
            return;
        p(5, [] { frmWaitRefresh::instance().ProgressBar1->setValue(0); });
        Rescan rescan(imlTreeview, [this](const QString& key) { return commands_.CheckNodeExist(key); });
        commands_.showRescan(p, rescan.run(p));
        p(8, [] { frmWaitRefresh::Unload(); });
    });
    return result;
}

void frmEventMaint::ShowSplash()
{
    procedure(kModule, QStringLiteral("ShowSplash"), [this](guard::Procedure& p) {
        p(1, [] { frmWaitRefresh::instance().setCaption(QStringLiteral("Scanning for Events")); });
        p(2, [] { frmWaitRefresh::instance().Label1->setText(QStringLiteral("Please wait while event list is updated")); });
        p(3, [] {
            int components = 0;
            for (ide::VBProject& project : vbe().VBProjects())
                components += project.VBComponents().Count();
            frmWaitRefresh::instance().ProgressBar1->setMinimum(0);
            frmWaitRefresh::instance().ProgressBar1->setMaximum(components);
        });
        p(4, [this] { frmWaitRefresh::instance().Show(this); });
        p(5, [] { frmWaitRefresh::instance().ProgressBar1->setValue(0); });
    });
}

// The procedure is asked for with the module chooser.
QString frmEventMaint::DestroyMarshallClass(ide::VBComponent& component)
{
    return prototype::DestroyMarshallClass(component, [this](ide::VBComponent& target) {
        state_.vbpInsertProtoProject = &target.Collection().Parent();
        state_.vbcInsertProtoComponent = &target;
        lngGetProtoCompMode = 3;
        frmGetProtoComp chooser(*this);
        dialogs::service().exec(chooser);
        return state_.strGetProtoCompReturn;
    });
}

QString frmEventMaint::CreateLogCall()
{
    QString text;
    procedure(kModule, QStringLiteral("CreateLogCall"), [&](guard::Procedure& p) {
        std::shared_ptr<clsEvent> event;
        p(1, [&] { event = CreateEventFromTabView(); });
        if (event)
            p(2, [&] { text = LogCall(imlTreeview).create(*event); });
    });
    return text;
}

} // namespace tracelet::addin
