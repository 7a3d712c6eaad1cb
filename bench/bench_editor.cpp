// How fast the event editor opens, shows an event, fills the application
// list, exports an application's definitions and runs the tree's commands on
// a large project ("project"), lists the procedures of a module of 100,000
// ("procedures") and rescans one procedure holding 3,000 copies of one
// logging line ("duplicates"): `bench_editor [part]`, all three without one.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
// The large project is generated first: 50 modules of 200 procedures, one
// logging line each (5 applications of 2,000 events, 20 categories, two
// captured variables); the log store holds 1,000 application names.
#include "bench/BenchFigures.h"
#include "BWDB/EventDatabase.h"
#include "TLAddin/editor/CategoryStore.h"
#include "TLAddin/host/NodeKey.h"
#include "TLAddin/editor/frmEventMaint.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "platform/db/Connection.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/TLAddin/editor/FormControls.h"
#include "tests/fixtures/TestBus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <cstdio>

using namespace tracelet;
using namespace tracelet::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kModules = 50;
constexpr int kProcedures = 200;
constexpr int kApplications = 5;
constexpr int kCategories = 20;
const QString kProject = QStringLiteral("BigProject");

QString application(int n) { return QStringLiteral("Application%1").arg(n + 1); }
QString eventName(int module, int procedure) { return QStringLiteral("Event_%1_%2").arg(module).arg(procedure); }

// Module `m`: procedure p logs event (m, p) of application p mod 5, category p mod 20.
QByteArray moduleSource(int m)
{
    QString text = QStringLiteral("Attribute VB_Name = \"modBig%1\"\r\nOption Explicit\r\n").arg(m);
    for (int p = 0; p < kProcedures; ++p) {
        const QString proc = QStringLiteral("Work%1").arg(p);
        text += QStringLiteral("\r\nPublic Sub %1(strItem As String, lngCount As Long)\r\n").arg(proc);
        text += QStringLiteral("    objBrackwell.LogEvent 16, \"%1\", \"%2\", \"Category%3\", \"%4\", \"%5\", "
                               "\"Generated event\", \"Low\", 1, \"NoFlag\", \"strItem\", strItem, \"lngCount\", "
                               "lngCount\r\n")
                    .arg(application(p % kApplications), kProject)
                    .arg(p % kCategories + 1)
                    .arg(eventName(m, p), proc);
        text += QStringLiteral("    lngCount = lngCount + 1\r\nEnd Sub\r\n");
    }
    return text.toLatin1();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The generated project's file; empty when it could not be written.
QString writeProject(const QString& folder)
{
    QByteArray vbp = "Type=Exe\r\nModule=modTracelet; modTracelet.bas\r\n";
    for (int m = 0; m < kModules; ++m) {
        vbp += QStringLiteral("Module=modBig%1; modBig%1.bas\r\n").arg(m).toLatin1();
        if (!writeFile(folder + QStringLiteral("/modBig%1.bas").arg(m), moduleSource(m)))
            return {};
    }
    vbp += "Name=\"" + kProject.toLatin1() + "\"\r\n";
    const QByteArray declaration =
        "Attribute VB_Name = \"modTracelet\"\r\nOption Explicit\r\nPublic objBrackwell As New BWDataLog.LogData\r\n";
    const QString path = folder + QStringLiteral("/BigProject.vbp");
    if (!writeFile(folder + QStringLiteral("/modTracelet.bas"), declaration) || !writeFile(path, vbp))
        return {};
    return path;
}

constexpr int kManyProcedures = 100000;
constexpr int kIdenticalLines = 3000;

// `count` empty procedures.
QByteArray manyProcedures(int count)
{
    QByteArray text;
    for (int p = 0; p < count; ++p)
        text += "\r\nPublic Sub Work" + QByteArray::number(p) + "()\r\nEnd Sub\r\n";
    return text;
}

// One procedure holding `count` copies of one logging line.
QByteArray identicalLines(int count)
{
    QByteArray text = "\r\nPublic Sub Main(strItem As String)\r\n";
    for (int n = 0; n < count; ++n)
        text += "    objBrackwell.LogEvent 16, \"Shop\", \"Same\", \"Orders\", \"Placed\", \"Main\", \" \", \"Low\", 1, "
                "\"NoFlag\", \"strItem\", strItem\r\n";
    return text + "End Sub\r\n";
}

// A project `name` of one standard module "modWork" with that code after
// its declarations; the project file's path, empty when it could not be
// written.
QString writeOneModule(const QString& folder, const QString& name, const QByteArray& code)
{
    const QByteArray module = "Attribute VB_Name = \"modWork\"\r\nOption Explicit\r\n"
                              "Public objBrackwell As New BWDataLog.LogData\r\n" + code;
    const QString path = folder + u'/' + name + QStringLiteral(".vbp");
    const QByteArray vbp = "Type=Exe\r\nModule=modWork; modWork.bas\r\nName=\"" + name.toLatin1() + "\"\r\n";
    if (!writeFile(folder + QStringLiteral("/modWork.bas"), module) || !writeFile(path, vbp))
        return {};
    return path;
}

// The large generated project: opening, showing, the application list, the
// export and the tree's commands.
bool benchLargeProject(dialogs::ScriptedDialogService& script, const QString& folder)
{
    std::printf("generating %d modules of %d procedures ...\n", kModules, kProcedures);
    std::fflush(stdout);
    const QString projectFile = writeProject(folder);
    if (projectFile.isEmpty()) {
        std::fprintf(stderr, "could not write the project\n");
        return false;
    }

    ide::Vbe vbe;
    addin::vbeIDE = &vbe;
    vbe.VBProjects().AddFromFile(projectFile);
    auto form = std::make_unique<addin::frmEventMaint>();

    line("opening (rescan and DoFormInit)", ms([&] {
             form->RefreshTree();
             form->DoFormInit();
         }),
         "ms", "3000 ms");
    addin::frmWaitRefresh::Unload();
    const EditorControls ui(*form);

    // Clicks on events spread over the modules, the last line of the last module among them.
    QList<QTreeWidgetItem*> events;
    for (int m = 0; m < kModules; m += 7)
        events << ui.tvwAllEvents->find(addin::nodekey::event(application(m % kApplications), eventName(m, m)));
    events << ui.tvwAllEvents->find(addin::nodekey::event(application((kProcedures - 1) % kApplications),
                                                             eventName(kModules - 1, kProcedures - 1)));
    if (events.contains(nullptr)) {
        std::fprintf(stderr, "an event is missing from the tree\n");
        return false;
    }
    int next = 0;
    line("click on an event (NameClick), median", medianMs(int(events.size()), [&] {
             emit ui.tvwAllEvents->itemClicked(events.at(next++), 0);
         }),
         "ms", "50 ms");

    std::printf("event shown after the clicks: %s\n", qPrintable(ui.txtName->text()));
    form->cmdAddEvent_Click();
    line("application list's focus, 1,000 names", ms([&] { form->cmbApplication_GotFocus(); }), "ms", "300 ms");
    std::printf("names listed: %d\n", ui.cmbApplication->count());
    form->cmdClear_Click();

    // The export goes into a new file of the generated project's folder.
    const QString exported = folder + QStringLiteral("/Exported.db");
    script.answerFile(exported);
    ui.tvwAllEvents->setCurrentItem(ui.tvwAllEvents->find(addin::nodekey::application(application(2))));
    line("export of one application (2,000 definitions)", ms([&] { form->mnuExportAppDefinitions_Click(); }), "ms",
         "1000 ms");
    std::printf("exported definitions: %lld\n",
                qlonglong(db::Connection(exported, db::Connection::Mode::ReadOnly)
                              .select(QStringLiteral("SELECT * FROM ExportedEvents"))
                              .recordCount()));

    QTreeWidgetItem* first = ui.tvwAllEvents->find(addin::nodekey::application(application(0)));
    line("Disable All Events of one application (2,000)", ms([&] { form->commands().EnableAppEvents(first, false); }), "ms",
         "3000 ms");
    QTreeWidgetItem* second = ui.tvwAllEvents->find(addin::nodekey::application(application(1)));
    line("Remove All Events of one application (2,000)", ms([&] { form->commands().RemoveAppEvents(second); }), "ms",
         "3000 ms");
    const int left = ui.tvwAllEvents->find(addin::nodekey::application(application(1))) ? 1 : 0;
    std::printf("application left after the removal: %d\n", left);
    for (const QString& shown : script.unexpected())
        std::printf("unexpected dialog: %s\n", qPrintable(shown));

    form.reset();
    vbe.VBProjects().clear();
    return true;
}

// A project of one module, written into a folder of its own and open in an
// environment of its own while this lives.
struct OneModuleProject {
    ide::Vbe vbe;

    OneModuleProject(const QString& folder, const QString& name, const QByteArray& code)
    {
        const QString dir = folder + u'/' + name;
        QDir().mkpath(dir);
        vbe.VBProjects().AddFromFile(writeOneModule(dir, name, code));
        addin::vbeIDE = &vbe;
    }
    ~OneModuleProject()
    {
        vbe.VBProjects().clear();
        addin::vbeIDE = nullptr;
    }
};

// A module of 100,000 procedures: the procedure list of the Location page.
void benchProcedureList(const QString& folder)
{
    const OneModuleProject project(folder, QStringLiteral("Many"), manyProcedures(kManyProcedures));
    addin::frmEventMaint editor;
    const EditorControls ui(editor);
    line("procedure list of a module with 100,000 procedures", ms([&] {
             editor.PopulateFunctionCombo(QStringLiteral("Many"), QStringLiteral("modWork"), ui.cmbFunction);
         }),
         "ms", "2000 ms");
    std::printf("procedures listed: %d\n", ui.cmbFunction->count());
}

// 3,000 logging lines of one event: the rescan renames 2,999 duplicates.
void benchDuplicates(dialogs::ScriptedDialogService& script, const QString& folder)
{
    const OneModuleProject project(folder, QStringLiteral("Same"), identicalLines(kIdenticalLines));
    addin::frmEventMaint editor;
    for (int i = 1; i < kIdenticalLines; ++i)
        script.answerMessage(dialogs::Ok);
    line("rescan of 3,000 identical logging lines", ms([&] { editor.RefreshTree(); }), "ms", "3000 ms");
    std::printf("events in the tree: %d\n", EditorControls(editor).tvwAllEvents->find(addin::nodekey::category(
                                                   QStringLiteral("Shop"), QStringLiteral("Orders")))->childCount());
    script.takeShown();
}

} // namespace

int main(int argc, char** argv)
{
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QApplication app(argc, argv);
    testing::TestBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    dialogs::ScriptedDialogService script;

    // The add-in's data files (TLK.db and the export template), as installed.
    QProcess registration;
    registration.start(QStringLiteral(TRACELET_REGISTER), {});
    if (!registration.waitForFinished(30000) || registration.exitCode() != 0) {
        std::fprintf(stderr, "tracelet2000-register failed\n");
        return 1;
    }
    for (int c = 1; c <= kCategories; ++c)
        addin::categories::add(QStringLiteral("Category%1").arg(c), c);
    // 1,000 application names in the log store.
    const bwdb::EventDatabase database(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
    database.ensureCreated();
    testing::fillBulkEvents(*database.open(),
                            {.events = 1000, .applications = 1000, .eventTypes = 1000, .variables = 0});

    QTemporaryDir folder;
    if ((part.isEmpty() || part == u"project"_s) && !benchLargeProject(script, folder.path()))
        return 1;
    if (part.isEmpty() || part == u"procedures"_s)
        benchProcedureList(folder.path());
    if (part.isEmpty() || part == u"duplicates"_s)
        benchDuplicates(script, folder.path());
    addin::vbeIDE = nullptr;
    return 0;
}
