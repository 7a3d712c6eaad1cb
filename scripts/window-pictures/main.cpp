// Takes the README's pictures of the three windows on sample events: the
// development environment host with the Tracelet 2000 tool window, the
// event maintenance dialog, and the log viewer. It logs the events through
// the data marshal on the session bus (scripts/pictures gives it a private
// one, where the real log store and data marshal start by activation) and
// runs offscreen.
//
//     window-pictures <project.vbp> <folder for the pictures>
//
// The add-in must be listed for start-up (tracelet2000-register --startup).
#include "BWDB/client/LogsProxy.h"
#include "BWDataLog/client/LogDataProxy.h"
#include "TLViewer/ViewerSettings.h"
#include "TLViewer/frmEventViewer.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/grid/GridView.h"
#include "platform/ide/Vbe.h"
#include "platform/ide/host/AddInManager.h"
#include "platform/ide/host/MainWindow.h"
#include "platform/looks/Fonts.h"
#include "platform/registry/SettingsStore.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

using namespace tracelet;

namespace {

struct SampleEvent {
    const char* category;
    const char* name;
    const char* function;
    const char* comment;
    const char* severity;
    const char* icon;
    const char* flag;
    QVariantList variables;
};

// What the sample project's logging calls report in a short session.
QList<SampleEvent> sampleEvents()
{
    return {
        {"Stock", "StockLoaded", "LoadStock", "Stock read from file", "Moderate", "1", "NoFlag", {"mlngOnHand", 240}},
        {"Stock", "Restock", "cmdRestock_Click", "Restock pressed", "Low", "1", "NoFlag", {"intCount", 12}},
        {"Database", "SaveStarted", "SaveItem", "Saving one item", "Low", "2", "NoFlag",
         {"strItem", "Hex bolt M8", "lngQty", 12}},
        {"Stock", "Restock", "cmdRestock_Click", "Restock pressed", "Low", "1", "NoFlag", {"intCount", 0}},
        {"Database", "SaveStarted", "SaveItem", "Saving one item", "Low", "2", "NoFlag",
         {"strItem", "Hex bolt M8", "lngQty", 0}},
        {"Database", "SaveFailed", "SaveItem", "Nothing to save", "High", "3", "Flag", {}},
        {"Stock", "StockLoaded", "LoadStock", "Stock read from file", "Moderate", "1", "NoFlag", {"mlngOnHand", 252}},
    };
}

void fail(const QString& message)
{
    QTextStream(stderr) << "window-pictures: " << message << Qt::endl;
    std::exit(1);
}

// Lets the event loop run until `done` holds; false after `ms` without.
bool waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

void settle() { waitFor([] { return false; }, 500); }

void save(QWidget& window, const QString& file)
{
    if (!window.grab().save(file))
        fail(QStringLiteral("cannot write %1").arg(file));
    QTextStream(stdout) << file << Qt::endl;
}

// Logs the sample events and waits until the log store has committed them.
void logSampleEvents()
{
    const QList<SampleEvent> events = sampleEvents();
    {
        bwdatalog::LogDataProxy log;
        for (const SampleEvent& e : events) {
            QThread::msleep(700); // time stamps a little apart, as in use
            log.LogEvent(QStringLiteral("0"), QStringLiteral("Inventory"), QStringLiteral("StockKeeper"),
                         QString::fromLatin1(e.category), QString::fromLatin1(e.name), QString::fromLatin1(e.function),
                         QString::fromLatin1(e.comment), QString::fromLatin1(e.severity), QString::fromLatin1(e.icon),
                         QString::fromLatin1(e.flag), e.variables);
        }
    }
    bwdb::LogsProxy logs;
    if (!waitFor([&] { return logs.ChooseEvents().recordCount() >= events.size(); }, 30000))
        fail(QStringLiteral("the log store did not commit the sample events"));
}

// Opens every node of the dialog's event tree and selects the event of the
// sample's save, so its pages show what the code logs.
void showAnEvent(QDialog& dialog)
{
    auto* tree = dialog.findChild<QTreeView*>();
    if (!tree)
        fail(QStringLiteral("the event maintenance dialog has no tree"));
    tree->expandAll();
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       QStringLiteral("SaveStarted"), 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        fail(QStringLiteral("the event tree lacks the sample's events"));
    // A click, as the user would make it, fills the pages.
    tree->scrollTo(found.first(), QAbstractItemView::PositionAtTop);
    settle();
    const QPoint point = tree->visualRect(found.first()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, point, tree->viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &click);
    }
}

// The sample's categories, as the event maintenance dialog's Add Category
// would have stored them.
void addSampleCategories()
{
    db::Connection categories(QDir(paths::dataDir()).filePath(QStringLiteral("TLK.db")));
    categories.execute(QStringLiteral("INSERT INTO categories (Category, Icon) VALUES ('Stock', 0), ('Database', 1)"));
}

// The host with the tool window, then the event maintenance dialog opened
// from the tool window's Maintain Events button.
void hostPictures(const QString& project, const QDir& folder)
{
    settings::save(QStringLiteral("Tracelet"), QStringLiteral("Settings"), QStringLiteral("DisplayOnConnect"),
                   QStringLiteral("1"));
    ide::Vbe vbe;
    ide::AddInManager addins(vbe);
    addins.loadList();
    ide::MainWindow window(vbe, addins);
    const QString problem = window.openProject(project);
    if (!problem.isEmpty())
        fail(problem);
    addins.connectStartupAddIns();
    window.resize(1440, 820);
    window.show();
    addins.startupComplete();
    if (QList<QTreeWidgetItem*> module = window.projectTree()->findItems(
            QStringLiteral("modStock"), Qt::MatchExactly | Qt::MatchRecursive);
        !module.isEmpty())
        window.projectTree()->setCurrentItem(module.first());
    // The add-in keeps its own copy of the grid's class: find it as Qt's.
    auto* grid = window.findChild<QAbstractItemView*>(QStringLiteral("TDBGrid1"));
    if (!grid)
        fail(QStringLiteral("the tool window did not open"));
    if (!waitFor([&] { return grid->model() && grid->model()->rowCount() > 0; }, 15000))
        fail(QStringLiteral("the tool window shows no events"));
    settle();
    save(window, folder.filePath(QStringLiteral("host.png")));

    auto* maintain = window.findChild<QAbstractButton*>(QStringLiteral("tlbMaintain"));
    if (!maintain)
        fail(QStringLiteral("no Maintain Events button"));
    bool taken = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != QLatin1String("frmEventMaint"))
                continue;
            poll.stop();
            showAnEvent(*dialog);
            settle();
            save(*dialog, folder.filePath(QStringLiteral("editor.png")));
            taken = true;
            dialog->reject();
        }
    });
    poll.start(100);
    maintain->click();
    if (!taken)
        fail(QStringLiteral("the event maintenance dialog did not open"));
    addins.disconnectAll(ide::DisconnectHostShutdown);
}

void viewerPicture(const QDir& folder)
{
    using namespace viewer;
    for (const QString& key : {column::Flag, column::Severity, column::Date, column::Application, column::Event,
                               column::Category, column::Function, column::Variables, column::Description})
        settings::save(kViewerApp, section::Column, key, kShow);
    frmEventViewer window;
    window.resize(1280, 640);
    window.show();
    grid::GridView& grid = window.grid();
    if (!waitFor([&] { return grid.model() && grid.model()->rowCount() > 0; }, 15000))
        fail(QStringLiteral("the viewer shows no events"));
    // The variables of the third event (two of them) show under it.
    grid.setBookmark(2);
    window.viewer().ExpandOutline();
    grid.rebind();
    settle();
    save(window, folder.filePath(QStringLiteral("viewer.png")));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tracelet IDE"));
    looks::useFreeTwins();
    if (argc != 3)
        fail(QStringLiteral("usage: window-pictures <project.vbp> <folder>"));
    const QString project = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        fail(QStringLiteral("cannot make %1").arg(folder.path()));
    // No message is expected anywhere: one would stop the pictures.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                fail(box->windowTitle() + QStringLiteral(": ") + box->text());
    });
    watch.start(200);
    logSampleEvents();
    addSampleCategories();
    hostPictures(project, folder);
    viewerPicture(folder);
    return 0;
}
