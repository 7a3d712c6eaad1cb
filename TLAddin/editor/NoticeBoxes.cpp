/*
 * Shows notices through the add-in's message box, each with its own text, style and title.
 */
#include "TLAddin/editor/NoticeBoxes.h"

#include "TLAddin/host/Globals.h"

namespace tracelet::addin {

void show(const Notice& notice) { MsgBox(notice.text, notice.style, notice.title); }

void show(const QList<Notice>& notices)
{
    for (const Notice& notice : notices)
        show(notice);
}

} // namespace tracelet::addin
