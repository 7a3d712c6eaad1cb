#pragma once

#include "TLAddin/instrument/Notices.h"

#include <QString>

namespace tracelet::ide {
class VBComponent;
}

// Where in a procedure a logging line goes by the Location page's options.
namespace tracelet::addin::insertlocation {

// GetTopInsertLocation: the first line after the declaration and the Dim,
// Static and comment statements of the procedure.
qint32 top(ide::VBComponent& component, const QString& procName);

// InsertAtEnd: the procedure's End Sub or End Function line, scanning back
// from the line after `extentName`'s lines; 0 when it has none, and then,
// unless the procedure is on one line (the inserter says why it refuses),
// `notices` tells the user.
qint32 end(ide::VBComponent& component, const QString& extentName, const QString& procName, QList<Notice>& notices);

} // namespace tracelet::addin::insertlocation
