#pragma once

#include "platform/dialogs/DialogService.h"

#include <QList>

// Messages the instrumentation hands back for its caller to show: the
// instrumentation itself asks the user nothing.
namespace tracelet::addin {

// A message box to show; an empty title stands for the add-in's.
using Notice = dialogs::Message;

} // namespace tracelet::addin
