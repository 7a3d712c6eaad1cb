// The add-in library's one exported symbol: the connection object the
// environment's add-in manager asks for.

#include "TLAddin/host/Connect.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/monitor/docAddIn.h"

#include <QWidget>

namespace {

// The tool window's document: the live event monitor, started as it is made.
QWidget* makeDocument(const QString& progId)
{
    if (progId.compare(tracelet::addin::kDocumentProgId, Qt::CaseInsensitive) != 0)
        return nullptr;
    auto* document = new tracelet::monitor::docAddIn;
    document->UserDocument_Initialize();
    return document;
}

} // namespace

extern "C" __attribute__((visibility("default"))) tracelet::ide::AddIn* tracelet_create_addin()
{
    return new tracelet::addin::Connect(&makeDocument);
}
