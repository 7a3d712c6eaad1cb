// tracelet2000-register [--startup]
// Lists the add-in library beside this program in the development
// environment's add-in list, to be loaded with the environment when
// --startup is given.

#include "TLAddin/host/Globals.h"
#include "platform/ide/host/AddInManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Tracelet2000.so"));
    QTextStream out(stdout);
    if (!QFileInfo::exists(library)) {
        QTextStream(stderr) << "no add-in library at " << library << Qt::endl;
        return 1;
    }
    const bool startup = QCoreApplication::arguments().contains(QStringLiteral("--startup"));
    using tracelet::ide::AddInManager;
    const QString progId = tracelet::addin::kConnectProgId;
    AddInManager::registerAddIn(progId, library, QStringLiteral("Tracelet 2000 "),
                                QStringLiteral("Defines logged events in the open projects and shows them as they arrive."),
                                startup);
    out << "registered " << progId << " (" << library << ")" << (startup ? ", loaded at start-up" : "") << Qt::endl;
    return 0;
}
