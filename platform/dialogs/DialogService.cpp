/*
 * Holds the test's service in a file-wide pointer, and service() falls back to one Qt service
 * built on first use; msgBox packs its arguments into a Message for it.
 */
#include "platform/dialogs/DialogService.h"

#include "platform/dialogs/QtDialogService.h"

#include <utility>

namespace tracelet::dialogs {

namespace {

Service* installed = nullptr;

} // namespace

Service& service()
{
    static QtDialogService qtService;
    return installed ? *installed : qtService;
}

Service* setService(Service* replacement) { return std::exchange(installed, replacement); }

int msgBox(const QString& text, int style, const QString& title, QWidget* owner)
{
    return service().message(Message{text, title, style, owner});
}

} // namespace tracelet::dialogs
