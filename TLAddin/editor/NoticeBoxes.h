#pragma once

#include "TLAddin/instrument/Notices.h"

namespace tracelet::addin {

// Shows each notice in turn through the add-in's message box.
void show(const QList<Notice>& notices);
void show(const Notice& notice);

} // namespace tracelet::addin
