#pragma once

#include "platform/dialogs/DialogService.h"

#include <QList>

// Messages the instrumentation hands back for its caller to show: the
// instrumentation itself asks the user nothing.
namespace tracelet::addin {

// A message box to show; an empty title stands for the add-in's.
using Notice = dialogs::Message;

// Shows each notice in turn through the add-in's message box.
void show(const QList<Notice>& notices);
void show(const Notice& notice);

} // namespace tracelet::addin
