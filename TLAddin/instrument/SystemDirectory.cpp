#include "TLAddin/instrument/SystemDirectory.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace tracelet::addin {

QString SystemDirectory()
{
    // The file this code was loaded from: the add-in library.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&SystemDirectory), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace tracelet::addin
