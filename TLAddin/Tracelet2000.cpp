// The add-in library's one exported symbol: the connection object the
// environment's add-in manager asks for.

#include "TLAddin/host/Connect.h"
#include "TLAddin/host/Globals.h"

#include <QWidget>

namespace {

// The tool window's document. The live event monitor fills it; until it is
// built the window is empty.
QWidget* makeDocument(const QString& progId)
{
    if (progId.compare(tracelet::addin::kDocumentProgId, Qt::CaseInsensitive) != 0)
        return nullptr;
    auto* document = new QWidget;
    document->setObjectName(QStringLiteral("docAddIn"));
    return document;
}

} // namespace

extern "C" __attribute__((visibility("default"))) tracelet::ide::AddIn* tracelet_create_addin()
{
    return new tracelet::addin::Connect(&makeDocument);
}
