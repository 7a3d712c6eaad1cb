// The export of an application's event definitions: a copy of the template
// database holding one row per event, for the viewer's import of event names.

#include "TLAddin/editor/CategoryStore.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/clsEvent.h"
#include "platform/base/Error.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"
#include "platform/dialogs/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tracelet::addin {

namespace {

// Module name handed to procedure() together with each method name; EventRemoval.cpp passes the
// same string.
const QString kModule = QStringLiteral("frmEventMaint");
const QString kExportTitle = QStringLiteral("Export Error");

// One row of the ExportedEvents table, with the fields in the order of the INSERT's columns.
struct ExportedEvent {
    QString application;
    QString project;
    QString eventName;
    QString description;
};

// The one template path used for the existence check before the dialog, as the copy's source, and
// in the protected list.
QString templatePath() { return QDir(paths::dataDir()).filePath(QStringLiteral("Event Template.db")); }

// The files an export must never take the place of: the event database and
// the files kept beside it, its backups, the category database and the
// template. Compared as resolved, so a link or ".." does not get past.
bool isProtectedTarget(const QString& target)
{
    // The data source's path if the lookup yields one, else BWTracelet2000.db in the data folder;
    // the journal, WAL, shared-memory and lock names are built from it.
    const QString database = db::datasources::lookup(QStringLiteral("DSBWTracelet2000"))
                                 .value_or(QDir(paths::dataDir()).filePath(QStringLiteral("BWTracelet2000.db")));
    const QString resolvedTarget = paths::resolved(target);
    const QStringList files{database,
                            database + QStringLiteral("-journal"),
                            database + QStringLiteral("-wal"),
                            database + QStringLiteral("-shm"),
                            database + QStringLiteral(".lock"),
                            categories::path(),
                            templatePath()};
    for (const QString& file : files) {
        if (resolvedTarget == paths::resolved(file))
            return true;
    }
    // A target anywhere below either backups folder is refused. The added '/' keeps a sibling
    // folder from matching: ".../backups2/x.db" does not start with ".../backups/".
    const QStringList backupFolders{QFileInfo(database).absolutePath() + QStringLiteral("/backups"),
                                    paths::dataDir() + QStringLiteral("/backups")};
    for (const QString& folder : backupFolders) {
        if (resolvedTarget.startsWith(paths::resolved(folder) + u'/'))
            return true;
    }
    return false;
}

// Throws, so every check that calls it ends writeExport there, and the QTemporaryFile's
// auto-removal deletes the copy.
[[noreturn]] void exportFailed(const QString& what)
{
    throw Error(QStringLiteral("Export"), what);
}

// Fills a copy of the template made beside the target, all rows in one
// transaction, and only then puts it in the target's place: a failure
// leaves an earlier export as it was and no partial file behind.
void writeExport(const QString& target, const QList<ExportedEvent>& events)
{
    const QFileInfo info(target);
    // The copy sits in the target's own folder under a hidden name. For a target of "/x/out.db" it
    // is "/x/.out.db." followed by six characters that QTemporaryFile fills in. Keeping it in the
    // same folder keeps the rename within one file system.
    QTemporaryFile copy(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!copy.open())
        exportFailed(QStringLiteral("cannot write in '%1': %2").arg(info.absolutePath(), copy.errorString()));
    QFile source(templatePath());
    if (!source.open(QIODevice::ReadOnly))
        exportFailed(QStringLiteral("cannot read '%1': %2").arg(source.fileName(), source.errorString()));
    // A short write or a failed flush counts as a failure, so a truncated template is never
    // filled.
    if (copy.write(source.readAll()) != source.size() || !copy.flush())
        exportFailed(QStringLiteral("cannot write '%1': %2").arg(copy.fileName(), copy.errorString()));
    // Kept by name because the connection opens the copy by path and the rename needs the path
    // afterwards.
    const QString copyName = copy.fileName();
    {
        // The inner block ends the connection and the transaction before the copy is renamed.
        const db::Connection connection(copyName);
        db::Transaction transaction(connection);
        for (const ExportedEvent& event : events) {
            connection.execute(QStringLiteral("INSERT INTO ExportedEvents (Application, Project, EventName, "
                                              "Description) VALUES (?, ?, ?, ?)"),
                               {event.application, event.project, event.eventName, event.description});
        }
        transaction.commit();
    }
    // The rename is the only step that touches the target. If it fails, errno's text is reported
    // and the copy is still removed on the way out.
    if (std::rename(QFile::encodeName(copyName).constData(), QFile::encodeName(target).constData()) != 0)
        exportFailed(QStringLiteral("cannot replace '%1': %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    // The file now lives under the target's name, so auto-removal is turned off before the
    // temporary object is destroyed.
    copy.setAutoRemove(false);
}

} // namespace

// Exports every event of the application node that is selected, as rows in a copy of the template
// written to a file the user picks. Each step runs under its own number in the procedure guard.
void frmEventMaint::mnuExportAppDefinitions_Click()
{
    procedure(kModule, QStringLiteral("mnuExportAppDefinitions_Click"), [&](guard::Procedure& p) {
        QTreeWidgetItem* application = nullptr;
        p(1, [&] { application = tvwAllEvents->currentItem(); });
        // Only an application, the top level, goes on. No selection, or a category or event
        // selected, ends the command without a message.
        if (!application || EventTree::Level(application) != 1)
            return;
        // The missing template is reported before any dialog opens, so no file is picked in vain.
        if (!p.test(2, [&] { return QFileInfo::exists(templatePath()); })) {
            p(3, [&] {
                MsgBox(QStringLiteral("Export template not found. No events exported."),
                       dialogs::OkOnly | dialogs::Exclamation, kExportTitle);
            });
            return;
        }
        std::optional<QString> target;
        p(4, [&] {
            dialogs::FileRequest request;
            request.mode = dialogs::FileRequest::Save;
            request.title = QStringLiteral("Export Events to");
            // The dialog opens in the data folder, asks before overwriting, and adds ".db" when no
            // suffix is typed.
            request.fileName = paths::dataDir();
            request.filter = QStringLiteral("Databases (*.db)");
            request.owner = this;
            request.confirmOverwrite = true;
            request.defaultSuffix = QStringLiteral("db");
            target = dialogs::service().file(request);
        });
        // A cancelled dialog ends the command.
        if (!target || target->isEmpty())
            return;
        // Checked after the dialog's own overwrite confirmation. Confirming the overwrite does not
        // get past this check.
        if (p.test(5, [&] { return isProtectedTarget(*target); })) {
            p(6, [&] {
                MsgBox(QStringLiteral("That file cannot be replaced by an export."),
                       dialogs::OkOnly | dialogs::Exclamation, kExportTitle);
            });
            return;
        }
        QList<ExportedEvent> events;
        p(7, [&] {
            const QString name = EventTree::Text(application);
            // Item() counts from 1 over every node in the order they were added. Level-3 nodes are
            // events, and an event's grandparent is its application, compared by name through
            // vbstr::same.
            for (qint32 i = 1; i <= tvwAllEvents->Count(); ++i) {
                QTreeWidgetItem* node = tvwAllEvents->Item(i);
                if (EventTree::Level(node) != 3 || !vbstr::same(EventTree::Text(node->parent()->parent()), name))
                    continue;
                // A node that yields no event is skipped rather than failing the export.
                const std::shared_ptr<clsEvent> event = commands_.CreateEventFromTreeView(node);
                if (!event)
                    continue;
                // An empty comment is written as a single space. For example, "" becomes " ".
                const QString comment = event->Comment().isEmpty() ? QStringLiteral(" ") : event->Comment();
                events.append({event->Application(), event->ProjectName(), event->EventName(), comment});
            }
        });
        // With no matching events, the export is a plain copy of the template with no rows added.
        p(8, [&] { writeExport(*target, events); });
    });
}

} // namespace tracelet::addin
