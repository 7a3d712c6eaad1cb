/*
 * Checks the object model without any window: each test builds a Vbe, opens projects or groups
 * through VBProjects, and drives components, code modules, references, command bars, tool windows
 * and add-ins as an add-in would. Failures are checked by the runtime error number each call must
 * raise, read through errorOf. Tests that save work on a copy of a fixture in a per-test temporary
 * directory, then reopen it in a second Vbe to prove what was written. Several tests compare
 * objects by address, because components of different projects that name one file must share one
 * ComponentDocument.
 */
#include "IdeFixtures.h"

#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet::ide;
using namespace tracelet::testing;
using namespace Qt::StringLiterals;

using vb6::errorOf;

// Projects, groups, components, references and the root object.
class TestIdeProject : public QObject {
    Q_OBJECT

    QTemporaryDir* tmp_ = nullptr;

    // Copies a fixture directory into this test's temporary directory and returns the copy's path,
    // so saving never touches the fixtures themselves.
    QString copy(const QString& fixture) { return vb6::copyFixture(fixture, tmp_->path()); }

private slots:
    // A fresh directory per test, removed with everything in it by cleanup.
    void init() { tmp_ = new QTemporaryDir; }
    void cleanup() { delete tmp_; }

    // Until something is opened or chosen, the three active-object getters raise rather than
    // return nothing, and the empty project list raises on any lookup, by index or by name.
    void noActiveObjectRaises91()
    {
        Vbe vbe;
        QCOMPARE(errorOf([&] { vbe.ActiveVBProject(); }), 91);
        QCOMPARE(errorOf([&] { vbe.ActiveCodePane(); }), 91);
        QCOMPARE(errorOf([&] { vbe.SelectedVBComponent(); }), 91);
        QCOMPARE(vbe.VBProjects().Count(), 0);
        QCOMPARE(errorOf([&] { vbe.VBProjects().Item(1); }), 9);
        QCOMPARE(errorOf([&] { vbe.VBProjects().Item(u"Nothing"_s); }), 9);
    }

    void groupOpensProjectsThatShareComponentNames()
    {
        Vbe vbe;
        const QString dir = copy(u"Group"_s);
        // Opening the group file loads both projects and returns the start-up one, which is
        // Item(1) and the active project.
        VBProject& startup = vbe.VBProjects().AddFromFile(dir + u"/Suite.vbg"_s);
        QCOMPARE(vbe.VBProjects().Count(), 2);
        QCOMPARE(&startup, &vbe.VBProjects().Item(1));
        QCOMPARE(&vbe.ActiveVBProject(), &startup);
        QCOMPARE(vbe.VBProjects().groupFileName(), dir + u"/Suite.vbg"_s);
        QStringList names;
        for (VBProject& project : vbe.VBProjects())
            names << project.Name();
        QCOMPARE(names, (QStringList{"SuiteClient", "SuiteServer"}));
        // Project and component lookups by name ignore letter case.
        VBProject& server = vbe.VBProjects().Item(u"suiteserver"_s);
        QCOMPARE(server.Type(), int(ActiveXExe));
        VBComponent& clientShared = startup.VBComponents().Item(u"modShared"_s);
        VBComponent& serverShared = server.VBComponents().Item(u"MODSHARED"_s);
        QVERIFY(&clientShared != &serverShared);
        QCOMPARE(&serverShared.Collection().Parent(), &server);
        QCOMPARE(clientShared.FileName(), dir + u"/Shared/modShared.bas"_s);
        QCOMPARE(clientShared.CodeModule().Lines(4, 1), u"    Version = \"Client 1.0\""_s);
        QCOMPARE(serverShared.CodeModule().Lines(4, 1), u"    Version = \"Server 1.0\""_s);
        // Editing one never touches the other's file.
        serverShared.CodeModule().ReplaceLine(4, u"    Version = \"Server 2.0\""_s);
        // Saving the server writes only the server's copy in the Server folder; the client's copy
        // in the Shared folder keeps its own text.
        server.Save();
        QVERIFY(vb6::bytes(dir + u"/Server/modShared.bas"_s).contains("Server 2.0"));
        QVERIFY(vb6::bytes(dir + u"/Shared/modShared.bas"_s).contains("Client 1.0"));
    }

    // Two projects of a group that list one file (named in other letter
    // case) show one document: an edit through either is the file's, and
    // saving writes it once with every change.
    void aFileListedByTwoProjectsIsOneDocument()
    {
        Vbe vbe;
        const QString dir = copy(u"SharedGroup"_s);
        const QString file = dir + u"/Common/modCommon.bas"_s;
        vbe.VBProjects().AddFromFile(dir + u"/Suite.vbg"_s);
        VBProject& app = vbe.VBProjects().Item(u"App"_s);
        VBProject& tools = vbe.VBProjects().Item(u"Tools"_s);
        VBComponent& inApp = app.VBComponents().Item(u"modCommon"_s);
        VBComponent& inTools = tools.VBComponents().Item(u"modCommon"_s);
        QCOMPARE(&inTools.Collection().Parent(), &tools);
        // One insertion fires codeChanged twice, once for each project's component of the one
        // document, and marks both projects unsaved.
        QSignalSpy changed(&vbe, &Vbe::codeChanged);
        inApp.CodeModule().InsertLines(2, u"' edited through App"_s);
        QCOMPARE(inTools.CodeModule().Lines(2, 1), u"' edited through App"_s);
        QCOMPARE(changed.count(), 2); // heard as a change of each project's component
        QVERIFY(!tools.Saved());
        // Edits through both before a save: saving App writes the file once with both lines in
        // order and marks Tools saved too, and saving Tools again writes the same bytes.
        inTools.CodeModule().InsertLines(3, u"' and through Tools"_s);
        app.Save();
        QVERIFY(tools.Saved());
        const QByteArray saved = vb6::bytes(file);
        QVERIFY(saved.contains("' edited through App\r\n' and through Tools\r\n"));
        tools.Save();
        QCOMPARE(vb6::bytes(file), saved);

        // Saved under another name, the component leaves Tools the file it had.
        inApp.SaveAs(dir + u"/App/modCommon.bas"_s);
        // App's component now has a document of its own: this edit reaches neither Tools' text nor
        // its saved state, and only App is unsaved.
        inApp.CodeModule().InsertLines(1, u"' App's own"_s);
        QCOMPARE(inTools.CodeModule().Lines(1, 1), u"' Shared by App and Tools."_s);
        QVERIFY(tools.Saved());
        QVERIFY(!app.Saved());
    }

    // However a project file names a file (in other letter case, through
    // "..", through a link to its folder, by its full path), the projects
    // that list it show one document.
    void aFileIsOneDocumentHoweverItIsNamed_data()
    {
        QTest::addColumn<QString>("path"); // Tools' name for Common/modCommon.bas
        QTest::newRow("letter case") << u"..\\COMMON\\MODCOMMON.BAS"_s;
        QTest::newRow("a detour") << u"..\\App\\..\\Common\\modCommon.bas"_s;
        QTest::newRow("a link to the folder") << u"..\\Linked\\modCommon.bas"_s;
        // %1 is filled with the copy's directory by the test, giving an absolute path.
        QTest::newRow("the full path") << u"%1/Common/modCommon.bas"_s;
    }

    void aFileIsOneDocumentHoweverItIsNamed()
    {
        QFETCH(QString, path);
        const QString dir = copy(u"SharedGroup"_s);
        // The link is made for every row, though only one row names it.
        QVERIFY(QFile::link(dir + u"/Common"_s, dir + u"/Linked"_s));
        QFile tools(dir + u"/Tools/Tools.vbp"_s);
        QVERIFY(tools.open(QIODevice::ReadWrite));
        QByteArray text = tools.readAll();
        // The Tools project file is rewritten with the row's name for the common module in place
        // of the one it ships with.
        text.replace("..\\COMMON\\modCommon.bas", path.arg(dir).toUtf8());
        tools.resize(0);
        tools.write(text);
        tools.close();
        Vbe vbe;
        vbe.VBProjects().AddFromFile(dir + u"/Suite.vbg"_s);
        ComponentDocument& inApp = vbe.VBProjects().Item(u"App"_s).VBComponents().Item(u"modCommon"_s).document();
        ComponentDocument& inTools = vbe.VBProjects().Item(u"Tools"_s).VBComponents().Item(u"modCommon"_s).document();
        // Same address: every spelling resolves to the file App already opened, so both components
        // share one document.
        QCOMPARE(&inTools, &inApp);
    }

    // A component saved under another name takes its document along: a
    // project opened later that lists the new file shows that document, one
    // that lists the old file reads the file as it is.
    void aDocumentSavedUnderAnotherNameIsThatFilesDocument()
    {
        const QString dir = copy(u"SharedGroup"_s);
        Vbe vbe;
        // Only App is opened at first; its module is edited in memory, then written to a new file.
        VBComponent& moved = vbe.VBProjects().AddFromFile(dir + u"/App/App.vbp"_s).VBComponents().Item(u"modCommon"_s);
        moved.CodeModule().InsertLines(1, u"' moved"_s);
        moved.SaveAs(dir + u"/App/modMoved.bas"_s);
        QFile other(dir + u"/Other.vbp"_s);
        QVERIFY(other.open(QIODevice::WriteOnly));
        // A project file made on the spot that lists the new file relative to its own folder.
        other.write("Type=Exe\r\nModule=modCommon; App\\modMoved.bas\r\nName=\"Other\"\r\n");
        other.close();
        VBProject& reopened = vbe.VBProjects().AddFromFile(dir + u"/Other.vbp"_s);
        // Opening it finds the moved document already open, so it shares it with App.
        QCOMPARE(&reopened.VBComponents().Item(u"modCommon"_s).document(), &moved.document());
        // Tools still lists the old file, which SaveAs left untouched: it gets a separate document
        // read from disk, without the inserted line.
        VBProject& tools = vbe.VBProjects().AddFromFile(dir + u"/Tools/Tools.vbp"_s);
        VBComponent& old = tools.VBComponents().Item(u"modCommon"_s);
        QVERIFY(&old.document() != &moved.document());
        QCOMPARE(old.FileName(), dir + u"/Common/modCommon.bas"_s);
        QCOMPARE(old.CodeModule().Lines(1, 1), u"' Shared by App and Tools."_s);
    }

    void componentTypes()
    {
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(vb6::fixturesDir() + u"/Payroll/Payroll.vbp"_s);
        QStringList names;
        QList<int> types;
        // Components come back in the project file's order with their Type() numbers; the fourth
        // one's type, 8, reappears below as a type Add refuses.
        for (VBComponent& component : project.VBComponents()) {
            names << component.Name();
            types << component.Type();
        }
        QCOMPARE(names, (QStringList{"frmMain", "modPayroll", "clsEmployee", "ctlGauge"}));
        QCOMPARE(types, (QList<int>{5, 1, 2, 8}));
        // Unknown names and indexes past the fourth component raise 9.
        QCOMPARE(errorOf([&] { project.VBComponents().Item(u"modNothing"_s); }), 9);
        QCOMPARE(errorOf([&] { project.VBComponents().Item(5); }), 9);
    }

    void addedModulesAreNumberedAndSaved()
    {
        Vbe vbe;
        const QString dir = copy(u"Instrumented"_s);
        VBProject& project = vbe.VBProjects().AddFromFile(dir + u"/Inventory.vbp"_s);
        // An added module is named Module1, empty (Lines on it returns an empty string rather than
        // raising), has no file yet and marks the project unsaved.
        VBComponent& first = project.VBComponents().Add(StdModule);
        QCOMPARE(first.Name(), u"Module1"_s);
        QCOMPARE(first.Type(), int(StdModule));
        QCOMPARE(first.CodeModule().CountOfLines(), 0);
        QCOMPARE(first.CodeModule().Lines(1, 1), QString());
        QCOMPARE(first.FileName(), QString());
        QVERIFY(!project.Saved());
        // The option affects only modules added afterwards: Module2 starts with Option Explicit,
        // counted as a declaration line, while Module1 stays empty, as its saved file shows.
        vbe.setRequireVariableDeclaration(true);
        VBComponent& second = project.VBComponents().Add(StdModule);
        QCOMPARE(second.Name(), u"Module2"_s);
        QCOMPARE(second.CodeModule().Lines(1, 1), u"Option Explicit"_s);
        QCOMPARE(second.CodeModule().CountOfDeclarationLines(), 1);
        // Class modules are numbered separately, starting at Class1.
        QCOMPARE(project.VBComponents().Add(ClassModule).Name(), u"Class1"_s);
        // 8, the type number of ctlGauge above, cannot be added and raises 5.
        QCOMPARE(errorOf([&] { project.VBComponents().Add(8); }), 5);

        // A component named modTracelet is there already: the new module cannot take the name.
        QCOMPARE(errorOf([&] { first.setName(u"MODTRACELET"_s); }), 32813);
        // The project's own name is taken as well.
        QCOMPARE(errorOf([&] { first.setName(u"StockKeeper"_s); }), 32813);
        // Names must be valid identifiers: a leading digit or a space raises 380.
        QCOMPARE(errorOf([&] { first.setName(u"1st"_s); }), 380);
        QCOMPARE(errorOf([&] { first.setName(u"has space"_s); }), 380);
        first.setName(u"modExtra"_s);
        first.CodeModule().InsertLines(1, u"Public objExtra As Long"_s);
        // Saving names each new file after its component's current name and puts it beside the
        // project file.
        project.Save();
        QVERIFY(project.Saved());
        // New files are as private as the project file beside them.
        QCOMPARE(QFile::permissions(dir + u"/Inventory.vbp"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // Each new file gets exactly the permissions of the project file beside it, checked above
        // as owner read and write only.
        for (const QString& file : {u"/modExtra.bas"_s, u"/Module2.bas"_s, u"/Class1.cls"_s})
            QCOMPARE(QFile::permissions(dir + file), QFile::permissions(dir + u"/Inventory.vbp"_s));
        QCOMPARE(first.FileName(), dir + u"/modExtra.bas"_s);
        QCOMPARE(vb6::bytes(dir + u"/modExtra.bas"_s), QByteArray("Attribute VB_Name = \"modExtra\"\r\nPublic objExtra As Long\r\n"));
        const QByteArray vbp = vb6::bytes(dir + u"/Inventory.vbp"_s);
        // New entries follow the existing ones in the order the modules were added, the first
        // under its new name, and come before the Startup line.
        QVERIFY(vbp.contains("Module=modTracelet; modTracelet.bas\r\nModule=modExtra; modExtra.bas\r\nModule=Module2; Module2.bas\r\nClass=Class1; Class1.cls\r\nStartup="));

        Vbe again;
        VBProject& reopened = again.VBProjects().AddFromFile(dir + u"/Inventory.vbp"_s);
        // Six components: the three in the fixture's project file and the three added.
        QCOMPARE(reopened.VBComponents().Count(), 6);
        QCOMPARE(reopened.VBComponents().Item(u"modExtra"_s).CodeModule().Lines(1, 1), u"Public objExtra As Long"_s);
        QCOMPARE(reopened.VBComponents().Item(u"Class1"_s).Type(), int(ClassModule));
    }

    void renamingWritesTheFileAndTheProject()
    {
        Vbe vbe;
        const QString dir = copy(u"Payroll"_s);
        VBProject& project = vbe.VBProjects().AddFromFile(dir + u"/Payroll.vbp"_s);
        // Renames change names only: the form keeps frmMain.frm and the module modPayroll.bas,
        // while the form's Begin line, its VB_Name attribute, the Module entry and the Startup
        // entry take the new names.
        project.VBComponents().Item(u"frmMain"_s).setName(u"frmPayroll"_s);
        project.VBComponents().Item(u"modPayroll"_s).setName(u"modPay"_s);
        project.VBComponents().Item(u"modPay"_s).setName(u"modPay"_s); // unchanged
        project.Save();
        const QByteArray form = vb6::bytes(dir + u"/frmMain.frm"_s);
        QVERIFY(form.contains("\r\nBegin VB.Form frmPayroll \r\n"));
        QVERIFY(form.contains("\r\nAttribute VB_Name = \"frmPayroll\"\r\n"));
        const QByteArray vbp = vb6::bytes(dir + u"/Payroll.vbp"_s);
        QVERIFY(vbp.contains("\r\nForm=frmMain.frm\r\nModule=modPay; modPayroll.bas\r\n"));
        QVERIFY(vbp.contains("\r\nStartup=\"frmPayroll\"\r\n"));
        Vbe again;
        // Reopened, the components keep their positions under their new names.
        VBProject& reopened = again.VBProjects().AddFromFile(dir + u"/Payroll.vbp"_s);
        QCOMPARE(reopened.VBComponents().Item(1).Name(), u"frmPayroll"_s);
        QCOMPARE(reopened.VBComponents().Item(2).Name(), u"modPay"_s);
    }

    void references()
    {
        Vbe vbe;
        const QString dir = copy(u"Group"_s);
        vbe.VBProjects().AddFromFile(dir + u"/Suite.vbg"_s);
        VBProject& client = vbe.VBProjects().Item(u"SuiteClient"_s);
        VBProject& server = vbe.VBProjects().Item(u"SuiteServer"_s);
        QCOMPARE(client.References().Count(), 0);
        // A missing file, whether given by full path or by a path from the root, raises 53 and
        // adds nothing.
        QCOMPARE(errorOf([&] { client.References().AddFromFile(dir + u"/missing/BWDataLog.Exe"_s); }), 53);
        QCOMPARE(errorOf([&] { client.References().AddFromFile(u"\\BWDataLog.Exe"_s); }), 53);
        QCOMPARE(client.References().Count(), 0);

        // An empty file is enough: the reference takes its name from the file name without the
        // extension and keeps the full path as given.
        const QString library = tmp_->filePath(u"BWDataLog.Exe"_s);
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Reference& added = client.References().AddFromFile(library);
        QCOMPARE(added.Name(), u"BWDataLog"_s);
        QCOMPARE(added.FullPath(), library);
        QCOMPARE(client.References().Count(), 1);
        QCOMPARE(client.References().Item(1).Name(), u"BWDataLog"_s);
        // Lookups by name ignore letter case; adding the same file again raises 32813.
        QCOMPARE(client.References().Item(u"bwdatalog"_s).Name(), u"BWDataLog"_s);
        QCOMPARE(errorOf([&] { client.References().AddFromFile(library); }), 32813);
        QCOMPARE(server.References().Count(), 0); // each project has its own
        QVERIFY(!client.Saved());
        client.Save();

        Vbe again;
        again.VBProjects().AddFromFile(dir + u"/Suite.vbg"_s);
        QCOMPARE(again.VBProjects().Item(1).References().Count(), 1);
        QCOMPARE(again.VBProjects().Item(1).References().Item(1).Name(), u"BWDataLog"_s);
        // The saved reference goes right after the Type line, and reopening the group reads it
        // back into the client, which is Item(1) as the start-up project.
        QVERIFY(vb6::bytes(dir + u"/Client/Client.vbp"_s).startsWith("Type=Exe\r\nReference=*\\G{"));
    }

    void existingReferencesAreRead()
    {
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(vb6::fixturesDir() + u"/Instrumented/Inventory.vbp"_s);
        // References are read in the project file's order, with their names and descriptions.
        QCOMPARE(project.References().Count(), 2);
        QCOMPARE(project.References().Item(1).Name(), u"STDOLE2"_s);
        QCOMPARE(project.References().Item(1).Description(), u"OLE Automation"_s);
        QCOMPARE(project.References().Item(2).Name(), u"BWDataLog"_s);
        // Index 3 is past the two references and raises 9.
        QCOMPARE(errorOf([&] { project.References().Item(3); }), 9);
    }

    void activeObjects()
    {
        Vbe vbe;
        // Choosing the active pane emits activeCodePaneChanged; choosing the selected component
        // does not, so the spy counts one.
        QSignalSpy paneChanged(&vbe, &Vbe::activeCodePaneChanged);
        VBProject& project = vbe.VBProjects().AddFromFile(vb6::fixturesDir() + u"/Payroll/Payroll.vbp"_s);
        QCOMPARE(vbe.ActiveVBProject().Name(), u"PayCalc"_s);
        // The project's file name is reported as the path it was opened by.
        QCOMPARE(vbe.ActiveVBProject().FileName(), vb6::fixturesDir() + u"/Payroll/Payroll.vbp"_s);
        VBComponent& module = project.VBComponents().Item(u"modPayroll"_s);
        vbe.setActiveCodePane(&module);
        vbe.setSelectedVBComponent(&module);
        QCOMPARE(paneChanged.size(), 1);
        QCOMPARE(vbe.ActiveCodePane().CodeModule().Parent().Name(), u"modPayroll"_s);
        QCOMPARE(&vbe.SelectedVBComponent(), &module);
        // Removing the project clears the active project, pane and selected component alike, so
        // all three raise again.
        vbe.VBProjects().Remove(project);
        QCOMPARE(errorOf([&] { vbe.ActiveVBProject(); }), 91);
        QCOMPARE(errorOf([&] { vbe.ActiveCodePane(); }), 91);
        QCOMPARE(errorOf([&] { vbe.SelectedVBComponent(); }), 91);
    }

    void newProjectIsNeverSavedUntilSavedAs()
    {
        Vbe vbe;
        CommandBarControl& newProject = vbe.CommandBars().Item(u"File"_s).Controls().Item(u"New Project"_s);
        // Executing the control creates an unsaved project with one form, both numbered from 1.
        newProject.Execute();
        VBProject& project = vbe.ActiveVBProject();
        QCOMPARE(project.Name(), u"Project1"_s);
        QCOMPARE(project.FileName(), QString());
        QCOMPARE(project.VBComponents().Item(1).Name(), u"Form1"_s);
        QCOMPARE(project.VBComponents().Item(1).Type(), int(VBForm));
        // With no file name there is nothing to save to, so Save raises 5 until SaveAs gives one.
        QCOMPARE(errorOf([&] { project.Save(); }), 5);
        const QString file = tmp_->filePath(u"Project1.vbp"_s);
        project.SaveAs(file);
        QCOMPARE(project.FileName(), file);
        QVERIFY(project.Saved());
        Vbe again;
        // Reopened in another Vbe, the form keeps its type and has no code, so SaveAs wrote the
        // form as well as the project file.
        VBProject& reopened = again.VBProjects().AddFromFile(file);
        QCOMPARE(reopened.Name(), u"Project1"_s);
        VBComponent& form = reopened.VBComponents().Item(u"Form1"_s);
        QCOMPARE(form.Type(), int(VBForm));
        QCOMPARE(form.CodeModule().CountOfLines(), 0);
        QCOMPARE(form.CodeModule().CreateEventProc(u"Load"_s, u"Form"_s), 1);
        // A second New Project takes the next number, Project2, beside the first.
        newProject.Execute();
        QCOMPARE(vbe.VBProjects().Count(), 2);
        QCOMPARE(vbe.VBProjects().Item(2).Name(), u"Project2"_s);
    }

    void runningDisablesNewProject()
    {
        Vbe vbe;
        // Control lookup by caption accepts the name with the accelerator ampersand as well as the
        // plain "New Project" used elsewhere.
        CommandBarControl& newProject = vbe.CommandBars().Item(u"File"_s).Controls().Item(u"&New Project"_s);
        CommandBarControls& run = vbe.CommandBars().Item(u"Run"_s).Controls();
        QVERIFY(newProject.Enabled());
        // End is disabled until the program runs; Start then disables itself and New Project, and
        // End enables New Project again.
        QVERIFY(!run.Item(u"End"_s).Enabled());
        run.Item(u"Start"_s).Execute();
        QVERIFY(vbe.isRunning());
        QVERIFY(!newProject.Enabled());
        QVERIFY(!run.Item(u"Start"_s).Enabled());
        run.Item(u"End"_s).Execute();
        QVERIFY(newProject.Enabled());
        // A bar that does not exist, such as View, raises 9.
        QCOMPARE(errorOf([&] { vbe.CommandBars().Item(u"View"_s); }), 9);
    }

    void commandBarButtonsAndTheirEvents()
    {
        Vbe vbe;
        // Bar lookup ignores letter case.
        CommandBar& bar = vbe.CommandBars().Item(u"add-ins"_s);
        // Inserted before position 1, the button takes index 1 and pushes the Add-In Manager entry
        // to 2.
        CommandBarControl& button = bar.Controls().Add(ControlButton, 0, QString(), 1, false);
        button.setCaption(u"Tracelet 2000"_s);
        QCOMPARE(button.Index(), 1);
        QCOMPARE(bar.Controls().Item(2).Caption(), u"Add-In Manager..."_s);
        // Click events come from an object made for one control; each Execute emits Click once
        // with the control itself as argument.
        std::unique_ptr<CommandBarEvents> events = vbe.Events().CommandBarEvents(button);
        QSignalSpy clicks(events.get(), &CommandBarEvents::Click);
        button.Execute();
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0][0].value<CommandBarControl*>(), &button);
        QCOMPARE(errorOf([&] { button.PasteFace(); }), 5); // no picture on the clipboard
        // Deleting the button leaves only the Add-In Manager entry, and its caption no longer
        // resolves.
        button.Delete();
        QCOMPARE(bar.Controls().Count(), 1);
        QCOMPARE(errorOf([&] { bar.Controls().Item(u"Tracelet 2000"_s); }), 9);
    }

    void toolWindowsNeedADocumentClass()
    {
        Vbe vbe;
        Addin& addin = vbe.Addins().add(u"Test.Connect"_s, u"A test"_s);
        QWidget* doc = nullptr;
        // Without a document factory the tool window cannot be created, and the call raises 429.
        QCOMPARE(errorOf([&] { vbe.Windows().CreateToolWindow(addin, u"Test.Doc"_s, u"Test"_s, u"{1}"_s, doc); }), 429);
        // The factory makes a widget only for the one prog id and returns nullptr for any other.
        vbe.Windows().setDocumentFactory([](const QString& progId) {
            return progId == u"Test.Doc"_s ? new QWidget : nullptr;
        });
        // The created widget comes back through doc and as the window's document; a new tool
        // window starts hidden.
        Window& window = vbe.Windows().CreateToolWindow(addin, u"Test.Doc"_s, u"Test"_s, u"{1}"_s, doc);
        QVERIFY(doc);
        QCOMPARE(window.document(), doc);
        QCOMPARE(window.Type(), int(WindowToolWindow));
        QVERIFY(!window.Visible());
        window.setVisible(true);
        QVERIFY(window.Visible());
        QCOMPARE(vbe.Windows().Count(), 1);
        // closeOwnedBy removes the add-in's windows and deletes their documents, which the
        // QPointer sees as null.
        QPointer<QWidget> guard(doc);
        vbe.Windows().closeOwnedBy(addin);
        QCOMPARE(vbe.Windows().Count(), 0);
        QVERIFY(guard.isNull());
        // Unknown prog ids raise 9; known ones are found ignoring letter case and are not
        // connected just by being added.
        QCOMPARE(errorOf([&] { vbe.Addins().Item(u"Tracelet.Connect"_s); }), 9);
        QCOMPARE(vbe.Addins().Item(u"test.connect"_s).Connect(), false);
    }
};

// Creates the application, then runs each private slot as a test, with init before and cleanup
// after each.
QTEST_MAIN(TestIdeProject)
#include "tst_ide_project.moc"
