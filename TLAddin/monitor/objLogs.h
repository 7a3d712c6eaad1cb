#pragma once

#include "TLAddin/host/objLogs.h"

// The tool window uses the add-in's one log store client.
namespace tracelet::monitor {

using addin::connectToSessionBus;
using addin::objLogs;
using addin::releaseObjLogs;

} // namespace tracelet::monitor
