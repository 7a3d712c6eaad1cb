// tracelet2000-register [--startup]
// Lists the add-in library beside this program in the development
// environment's add-in list, to be loaded with the environment when
// --startup is given. Makes the add-in's data files in the data directory
// when they are missing: the category database "TLK.db" and the template
// of exported event definitions "Event Template.db"; existing files are
// never touched.

#include "TLAddin/host/Globals.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/ide/host/AddInManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

void createIfMissing(const QString& file, const QStringList& statements)
{
    if (QFileInfo::exists(file) || !tracelet::paths::createPrivateFile(file))
        return;
    tracelet::db::Connection connection(file);
    for (const QString& sql : statements)
        connection.execute(sql);
}

void createDataFiles()
{
    const QString dir = tracelet::paths::dataDir();
    tracelet::paths::ensurePrivateDir(dir);
    createIfMissing(QDir(dir).filePath(QStringLiteral("TLK.db")),
                    {QStringLiteral("CREATE TABLE categories (Category TEXT COLLATE NOCASE, Icon INTEGER)"),
                     QStringLiteral("INSERT INTO categories (Category, Icon) VALUES ('General', 0)")});
    createIfMissing(QDir(dir).filePath(QStringLiteral("Event Template.db")),
                    {QStringLiteral("CREATE TABLE ExportedEvents (Application TEXT, Project TEXT, EventName TEXT, "
                                    "Description TEXT)")});
}

} // namespace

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
    try {
        createDataFiles();
    } catch (const std::exception& e) {
        QTextStream(stderr) << "cannot make the add-in's data files: " << e.what() << Qt::endl;
        return 1;
    }
    out << "registered " << progId << " (" << library << ")" << (startup ? ", loaded at start-up" : "") << Qt::endl;
    return 0;
}
