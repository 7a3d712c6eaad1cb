/*
 * Drives the IDE host end to end. Each test builds a Host (the object model, the add-in manager
 * and the main window, wired in that order), then acts either through the window's widgets and
 * actions or through the automation objects an add-in would use, and checks that the other side
 * follows. Projects come from fixtures, copied into a per-test temporary directory whenever a test
 * saves, and files on disk are compared byte for byte or by snapshot. Dialogs are answered in
 * advance through ScriptedDialogService, whose answers are used in the order given and whose
 * shown() list records what was asked. Add-in tests end by comparing the test add-in's whole log,
 * one line per event the host passed it.
 */
#include "IdeFixtures.h"

#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/host/AddInManager.h"
#include "platform/ide/host/AddInManagerDialog.h"
#include "platform/ide/host/MainWindow.h"
#include "platform/registry/SettingsStore.h"

#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTreeWidget>

using namespace tracelet::ide;
using namespace tracelet::testing;
using namespace Qt::StringLiterals;

namespace {

// Prog id the test add-in is registered under; every expected add-in log below repeats it, so the
// two must change together.
const QString progId = u"TestAddIn.Connect"_s;
// Key that dockFor is asked for; the tests expect the test add-in's tool window to be docked under
// it and to be gone from it after disconnection.
const QString dockId = u"{5D0B7A1E-2C44-4F0B-9E0A-6A3D2C1B0F11}"_s;

// The environment as the host program puts it together.
struct Host {
    // Members are built in declaration order and destroyed in reverse: addins is constructed from
    // vbe and window from both, so vbe must stay first to exist before them and outlive them.
    Vbe vbe;
    AddInManager addins{vbe};
    MainWindow window{vbe, addins};

    // The registered add-in list is read here, so a test registers its add-ins before building the
    // Host; after one registerTestAddIn call, vbe.Addins() holds exactly one entry.
    Host() { addins.loadList(); }
    // Number of entries on the Add-Ins menu: 1 when only the Add-In Manager entry is there, 2 once
    // a connected add-in has added its button.
    int addinsMenuSize() const { return int(window.menuFor(u"Add-Ins"_s)->actions().size()); }
};

// Replaces the file's whole content with exactly these bytes, used both to write project files in
// a chosen code page and to change a file behind the open project's back.
void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Registers the library built as the test add-in; loadAtStartup decides whether
// connectStartupAddIns connects it or leaves it Unloaded until something asks.
void registerTestAddIn(bool loadAtStartup)
{
    AddInManager::registerAddIn(progId, QStringLiteral(TRACELET_TEST_ADDIN), u"Test add-in"_s,
                                u"Shows a window and logs what the host asks of it."_s, loadAtStartup);
}

} // namespace

// The host window and the add-in manager on the offscreen platform, with a
// real add-in library loaded and unloaded.
class TestIdeHost : public QObject {
    Q_OBJECT

    QTemporaryDir* tmp_ = nullptr;

    // Lines the test add-in has written to the file named in init, blank lines dropped, in the
    // order written.
    QStringList addinLog() const
    {
        return QString::fromUtf8(vb6::bytes(tmp_->filePath(u"addin.log"_s))).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    // Each test gets a fresh temporary directory holding its configuration and the add-in's log,
    // so registrations and options saved by one test are not seen by the next;
    // brokenLibrariesFailWithAReason relies on this when it expects exactly its own two prog ids.
    void init()
    {
        tmp_ = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", tmp_->path().toLocal8Bit());
        qputenv("TRACELET_TEST_ADDIN_LOG", tmp_->filePath(u"addin.log"_s).toLocal8Bit());
    }

    // Deleting the directory removes the configuration, the log and any copied fixtures with it.
    void cleanup() { delete tmp_; }

    // Uses the fixture in place: nothing here is saved, so every edit stays in memory.
    void opensAProjectAndShowsItsCode()
    {
        Host host;
        Vbe& vbe = host.vbe;
        host.window.show();
        // openProject reports failure as message text; an empty string means the project opened.
        QCOMPARE(host.window.openProject(vb6::fixturesDir() + u"/Payroll/Payroll.vbp"_s), QString());
        QTreeWidget* tree = host.window.projectTree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QVERIFY(tree->topLevelItem(0)->text(0).startsWith(u"PayCalc ("_s));
        // The project node has one child per component, four for Payroll, in the project file's
        // order, so child 1 is the module.
        QCOMPARE(tree->topLevelItem(0)->childCount(), 4);
        QTreeWidgetItem* module = tree->topLevelItem(0)->child(1);
        QCOMPARE(module->text(0), u"modPayroll"_s);
        // Selecting a component in the tree is what makes it both the active code pane and the
        // selected component in the object model.
        tree->setCurrentItem(module);
        QCOMPARE(vbe.ActiveCodePane().CodeModule().Parent().Name(), u"modPayroll"_s);
        QCOMPARE(vbe.SelectedVBComponent().Name(), u"modPayroll"_s);
        QPlainTextEdit* code = host.window.codePane();
        QVERIFY(code->toPlainText().startsWith(u"' Payroll calculations shared by the forms.\n"_s));
        // The pane shows the code without the file's Attribute header lines.
        QVERIFY(!code->toPlainText().contains(u"Attribute"_s));
        // An edit through the object model is mirrored in the pane at once, with no save or
        // refresh in between.
        vbe.ActiveCodePane().CodeModule().InsertLines(1, u"' edited"_s);
        QVERIFY(code->toPlainText().startsWith(u"' edited\n"_s));
        // A missing project file yields a message starting with the reason instead of an empty
        // string.
        QVERIFY(host.window.openProject(tmp_->filePath(u"missing.vbp"_s)).startsWith(u"File not found"_s));
    }

    // The code pane as the user's editor: the current component's code,
    // edited with undo into the code module, the add-in's changes shown as
    // they happen; a status bar with the caret's place; tree columns that fit.
    void theCodePaneIsAWorkingEditor()
    {
        // Copied, because this test saves and then compares the whole directory with the snapshot
        // taken before any change.
        const QString dir = vb6::copyFixture(u"Payroll"_s, tmp_->path());
        const auto before = vb6::snapshot(dir);
        Host host;
        host.window.show();
        QCOMPARE(host.window.openProject(dir + u"/Payroll.vbp"_s), QString());
        VBProject& project = host.vbe.VBProjects().Item(1);
        VBComponent& module = project.VBComponents().Item(u"modPayroll"_s);
        CodeModule& code = module.CodeModule();
        // The module's full text with CRLF line ends, kept to check that undo restores it exactly.
        const QString original = code.Lines(1, code.CountOfLines());

        // The add-in makes a component current: the tree and the pane follow.
        host.vbe.setActiveCodePane(&module);
        QTreeWidget* tree = host.window.projectTree();
        QCOMPARE(tree->currentItem()->text(0), u"modPayroll"_s);
        const QTreeWidgetItem* top = tree->topLevelItem(0);
        // Both tree columns are sized wider than the text they show: column 0 for the project
        // label, column 1 for each component's second-column text.
        QVERIFY(tree->header()->sectionSize(0) > tree->fontMetrics().horizontalAdvance(top->text(0)));
        for (int i = 0; i < top->childCount(); ++i)
            QVERIFY(tree->header()->sectionSize(1) > tree->fontMetrics().horizontalAdvance(top->child(i)->text(1)));
        QPlainTextEdit* pane = host.window.codePane();
        QVERIFY(!pane->isReadOnly());
        // The pane holds LF line ends where the module holds CRLF, so the expected text converts
        // the original first.
        QCOMPARE(pane->toPlainText(), QString(original).replace(u"\r\n"_s, u"\n"_s));

        pane->setFocus();
        pane->moveCursor(QTextCursor::Start);
        // Typing at the very start and pressing Return splits the first line: if it read X,
        // Lines(1, 2) is then "' typed" CRLF X, since the module joins lines with CRLF and
        // receives the keystrokes as they are typed.
        QTest::keyClicks(pane, u"' typed"_s);
        QTest::keyClick(pane, Qt::Key_Return);
        QCOMPARE(code.Lines(1, 2), u"' typed\r\n"_s + original.section(u"\r\n"_s, 0, 0));
        // The caret place counts from 1: after Return the caret sits at the start of the second
        // line.
        QCOMPARE(host.window.caretPlace(), u"Ln 2, Col 1"_s);
        // A keystroke in the pane marks the project as changed.
        QVERIFY(!project.Saved());
        // Undoing every step must bring the module back to the original text, and saving then must
        // write files identical to the untouched copy.
        while (pane->document()->isUndoAvailable())
            pane->undo();
        QCOMPARE(code.Lines(1, code.CountOfLines()), original);
        project.Save();
        QCOMPARE(vb6::snapshot(dir), before);

        code.InsertLines(3, u"' from the add-in"_s);
        QCOMPARE(pane->document()->findBlockByNumber(2).text(), u"' from the add-in"_s);
        QVERIFY(!pane->document()->isUndoAvailable());
    }

    // The code page is the environment's "CodePage" option; text typed into
    // the code pane that it cannot hold is refused and the module keeps its
    // text. A number the C library has no converter for keeps Windows-1252.
    void theCodePageIsAnOptionAndTypedTextMustFitIt()
    {
        tracelet::dialogs::ScriptedDialogService script;
        // Saved before any Host exists, because the code page is read when the object model is
        // built.
        tracelet::settings::save(AddInManager::settingsApplication(), u"Options"_s, u"CodePage"_s, u"1251"_s);
        // The project and module are written as raw single-byte text, so what the pane shows
        // depends entirely on the configured code page; the module's file name is given as a
        // Unicode path.
        overwrite(tmp_->filePath(u"W.vbp"_s), "Type=Exe\r\nModule=mod\xC4\xE0\xED\xED\xFB\xE5; mod\xC4\xE0\xED\xED\xFB\xE5.bas\r\n");
        overwrite(tmp_->filePath(u"modДанные.bas"_s), "Attribute VB_Name = \"mod\xC4\xE0\xED\xED\xFB\xE5\"\r\n' \xCF\xF0\xE8\xE2\xE5\xF2\r\n");
        {
            // This first Host lives in its own scope so it is gone before the second one is built
            // with the changed option.
            Host host;
            host.window.show();
            QCOMPARE(host.vbe.codePage().number(), 1251);
            QCOMPARE(host.window.openProject(tmp_->filePath(u"W.vbp"_s)), QString());
            VBProject& project = host.vbe.VBProjects().Item(1);
            VBComponent& module = project.VBComponents().Item(u"modДанные"_s);
            host.vbe.setActiveCodePane(&module);
            QPlainTextEdit* pane = host.window.codePane();
            QCOMPARE(pane->toPlainText(), u"' Привет"_s);

            // Answer for the one refusal message expected below.
            script.answerMessage(tracelet::dialogs::Ok);
            pane->moveCursor(QTextCursor::End);
            // Text the code page cannot encode: QTRY_COMPARE lets the refusal arrive through the
            // event loop, and afterwards the pane, the module and the project's saved flag are all
            // as before.
            pane->textCursor().insertText(u"\n' café"_s);
            QTRY_COMPARE(script.shown().size(), 1);
            QVERIFY2(script.shown().first().text.contains(u"code page 1251 cannot hold the character \"é\""_s),
                     qPrintable(script.shown().first().text));
            QCOMPARE(pane->toPlainText(), u"' Привет"_s);
            QCOMPARE(module.CodeModule().Lines(1, module.CodeModule().CountOfLines()), u"' Привет"_s);
            QVERIFY(project.Saved());

            pane->moveCursor(QTextCursor::End);
            pane->textCursor().insertText(u"\n' мир"_s);
            QCOMPARE(module.CodeModule().Lines(2, 1), u"' мир"_s);
            // The saved file keeps the Attribute line and the first line byte for byte and adds
            // the new line, encoded in the same code page, with a CRLF end.
            QVERIFY(project.Save());
            QCOMPARE(vb6::bytes(tmp_->filePath(u"modДанные.bas"_s)),
                     QByteArray("Attribute VB_Name = \"mod\xC4\xE0\xED\xED\xFB\xE5\"\r\n' \xCF\xF0\xE8\xE2\xE5\xF2\r\n' \xEC\xE8\xF0\r\n"));
        }
        // A number with no converter: the new Host falls back to 1252 and reports it in the status
        // bar rather than in a dialog.
        tracelet::settings::save(AddInManager::settingsApplication(), u"Options"_s, u"CodePage"_s, u"4711"_s);
        Host host;
        QCOMPARE(host.vbe.codePage().number(), 1252);
        QVERIFY(host.window.statusBar()->currentMessage().contains(u"code page 4711 is not available"_s));
        QVERIFY(script.unexpected().isEmpty());
    }

    // A module an add-in adds and names shows under its name straight away;
    // File > Save Project tells in the status bar that it saved.
    void anAddedModuleShowsItsNameAndSavingSaysSo()
    {
        // Copied because the Save Project action writes into the fixture directory.
        const QString dir = vb6::copyFixture(u"Instrumented"_s, tmp_->path());
        Host host;
        host.window.show();
        QCOMPARE(host.window.openProject(dir + u"/Inventory.vbp"_s), QString());
        // Added and named through the object model; the tree appends the new component after the
        // three from the project file, under its new name rather than Module1.
        host.vbe.VBProjects().Item(1).VBComponents().Add(StdModule).setName(u"modAdded"_s);
        QStringList shown;
        const QTreeWidgetItem* project = host.window.projectTree()->topLevelItem(0);
        for (int i = 0; i < project->childCount(); ++i)
            shown << project->child(i)->text(0);
        QCOMPARE(shown, (QStringList{u"frmStock"_s, u"modStock"_s, u"modTracelet"_s, u"modAdded"_s}));

        // The Save Project action is found by its text among the File menu's actions, as a user
        // would reach it, rather than through the object model.
        QAction* save = nullptr;
        for (QAction* action : host.window.menuFor(u"File"_s)->actions()) {
            if (action->text() == u"Save Project"_s)
                save = action;
        }
        QVERIFY(save);
        // Triggering it writes the new module next to the project in a file named after the
        // component, and the status bar names the project, StockKeeper.
        save->trigger();
        QVERIFY(QFile::exists(dir + u"/modAdded.bas"_s));
        QCOMPARE(host.window.statusBar()->currentMessage(), u"Saved StockKeeper"_s);
    }

    // A file that changed on disk since it was read: the user replaces it,
    // reads it again or cancels.
    void savingAsksAboutAFileChangedOnDisk()
    {
        tracelet::dialogs::ScriptedDialogService script;
        const QString dir = vb6::copyFixture(u"Instrumented"_s, tmp_->path());
        const QString path = dir + u"/modStock.bas"_s;
        Host host;
        QCOMPARE(host.window.openProject(dir + u"/Inventory.vbp"_s), QString());
        VBProject& project = host.vbe.VBProjects().Item(1);
        CodeModule& code = project.VBComponents().Item(u"modStock"_s).CodeModule();
        // Our edit, appended in memory only; the file is then changed on disk with a line of its
        // own, so the two versions differ.
        code.InsertLines(code.CountOfLines() + 1, u"' ours"_s);
        const QByteArray theirs = vb6::bytes(path) + "' theirs\r\n";
        overwrite(path, theirs);

        // Cancel aborts the whole save: saveAll returns false, the file keeps the other line and
        // the project stays unsaved.
        script.answerMessage(tracelet::dialogs::Cancel);
        QVERIFY(!host.window.saveAll());
        QCOMPARE(vb6::bytes(path), theirs);
        QVERIFY(!project.Saved());
        // No reads the file again: the disk version wins, the in-memory line is dropped, the
        // module now ends with the other line and the project counts as saved without anything
        // written.
        script.answerMessage(tracelet::dialogs::No);
        QVERIFY(host.window.saveAll());
        QCOMPARE(vb6::bytes(path), theirs);
        QVERIFY(project.Saved());
        QCOMPARE(code.Lines(code.CountOfLines(), 1), u"' theirs"_s);

        // One question per saveAll call, two in all; the message opens with the file's native path
        // and a blank line and uses the Yes, No, Cancel buttons with the Exclamation style.
        const auto shown = script.takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].title, u"Tracelet IDE"_s);
        QVERIFY(shown[0].text.startsWith(QDir::toNativeSeparators(path) + u"\n\nThis file has changed on disk"_s));
        QCOMPARE(shown[0].style, int(tracelet::dialogs::YesNoCancel | tracelet::dialogs::Exclamation));
    }

    // Closing with unsaved changes (what the add-in writes: a module, a
    // reference, a line) asks for each changed project: Cancel keeps the
    // window open, Yes saves, No drops the changes.
    void closingAsksToSaveEachChangedProject()
    {
        tracelet::dialogs::ScriptedDialogService script;
        const QString dir = vb6::copyFixture(u"Group"_s, tmp_->path());
        Host host;
        host.window.show();
        QCOMPARE(host.window.openProject(dir + u"/Suite.vbg"_s), QString());
        VBProject& client = host.vbe.VBProjects().Item(u"SuiteClient"_s);
        VBProject& server = host.vbe.VBProjects().Item(u"SuiteServer"_s);
        // Three kinds of change, none yet on disk: a new module with a line, a reference to an
        // existing file, and a line in the server's module; the snapshot comes after them, so
        // closing alone decides what is written.
        VBComponent& added = client.VBComponents().Add(StdModule);
        added.setName(u"modTracelet"_s);
        added.CodeModule().InsertLines(1, u"Public objBrackwell As New BWDataLog.LogData"_s);
        client.References().AddFromFile(dir + u"/Client/modMain.bas"_s);
        server.VBComponents().Item(u"modMain"_s).CodeModule().InsertLines(1, u"' logged"_s);
        const auto before = vb6::snapshot(dir);

        // Cancel on the first question stops the close: close() returns false, the window stays
        // visible and the server is never asked, which is why three questions are shown in all and
        // not four.
        script.answerMessage(tracelet::dialogs::Cancel);
        QVERIFY(!host.window.close());
        QVERIFY(host.window.isVisible());
        // Answers for the second try, in the order the projects are asked: Yes for the client, No
        // for the server.
        script.answerMessage(tracelet::dialogs::Yes);
        script.answerMessage(tracelet::dialogs::No);
        QVERIFY(host.window.close());

        const auto shown = script.takeShown();
        QCOMPARE(shown.size(), 3);
        // The client's list names its project file and the new module by name only, since it has
        // no file yet; the server's list names both files by path.
        QCOMPARE(shown[1].text, u"Save changes to the following files?\n\n"_s
                                    + QDir::toNativeSeparators(dir + u"/Client/Client.vbp"_s) + u"\nmodTracelet"_s);
        QCOMPARE(shown[1].style, int(tracelet::dialogs::YesNoCancel | tracelet::dialogs::Question));
        QCOMPARE(shown[2].text, u"Save changes to the following files?\n\n"_s
                                    + QDir::toNativeSeparators(dir + u"/Server/Server.vbp"_s) + u"\n"_s
                                    + QDir::toNativeSeparators(dir + u"/Server/modMain.bas"_s));
        // Yes wrote the client's project file and the new module; No left the server unsaved and
        // its module file exactly as it was.
        QVERIFY(client.Saved());
        QVERIFY(!server.Saved());
        const auto after = vb6::snapshot(dir);
        QVERIFY(after.value(u"Client/modTracelet.bas"_s).contains("Public objBrackwell As New BWDataLog.LogData"));
        QVERIFY(after.value(u"Client/Client.vbp"_s).contains("Module=modTracelet; modTracelet.bas"));
        QCOMPARE(after.value(u"Server/modMain.bas"_s), before.value(u"Server/modMain.bas"_s));
    }

    void runCommandDisablesNewProject()
    {
        Host host;
        CommandBars& bars = host.vbe.CommandBars();
        CommandBarControl& newProject = bars.Item(u"File"_s).Controls().Item(u"New Project"_s);
        // actionFor maps a command bar control to the window's QAction, whose enabled state
        // follows the control's Enabled.
        QAction* newAction = host.window.actionFor(&newProject);
        QVERIFY(newAction->isEnabled());
        // Start, triggered as a user would, disables New Project in the model and in the window;
        // End enables it again.
        host.window.actionFor(&bars.Item(u"Run"_s).Controls().Item(u"Start"_s))->trigger();
        QVERIFY(!newProject.Enabled());
        QVERIFY(!newAction->isEnabled());
        host.window.actionFor(&bars.Item(u"Run"_s).Controls().Item(u"End"_s))->trigger();
        QVERIFY(newAction->isEnabled());
        // New Project from the window adds a project with no file name, and it is the only project
        // in the tree.
        newAction->trigger();
        QCOMPARE(host.vbe.ActiveVBProject().FileName(), QString());
        QCOMPARE(host.window.projectTree()->topLevelItemCount(), 1);
    }

    void buttonFaceComesFromTheClipboard()
    {
        Host host;
        // Added before position 1, so the button becomes the Add-Ins menu's first action.
        CommandBarControl& button = host.vbe.CommandBars().Item(u"Add-Ins"_s).Controls().Add(ControlButton, 0, QString(), 1);
        QImage face(16, 16, QImage::Format_ARGB32);
        face.fill(Qt::red);
        // The picture must be on the clipboard before PasteFace, which copies it into the button's
        // face and the action's icon.
        QGuiApplication::clipboard()->setImage(face);
        button.PasteFace();
        QCOMPARE(button.face().pixelColor(3, 3), QColor(Qt::red));
        QVERIFY(!host.window.actionFor(&button)->icon().isNull());
        QCOMPARE(host.window.menuFor(u"Add-Ins"_s)->actions().first(), host.window.actionFor(&button));
        QVERIFY(!QGuiApplication::clipboard()->image().isNull()); // the clipboard keeps the picture
    }

    void loadsAnAddInAtStartupAndUnloadsIt()
    {
        // Registered to load at startup, so the Host's list holds it and connectStartupAddIns
        // connects it.
        registerTestAddIn(true);
        Host host;
        QCOMPARE(host.vbe.Addins().Count(), 1);
        // Steps follow the host's start-up order: project opened, start-up add-ins connected,
        // window shown, then startupComplete; this start-up connection is logged with 1, where the
        // connections in later tests log 0.
        host.window.openProject(vb6::fixturesDir() + u"/Instrumented/Inventory.vbp"_s);
        host.addins.connectStartupAddIns();
        host.window.show();
        host.addins.startupComplete();
        QCOMPARE(host.addins.state(progId), AddInManager::State::Connected);
        QVERIFY(host.vbe.Addins().Item(progId).Connect());

        // The button comes first on "Add-Ins"; the tool window is docked, hidden.
        QAction* button = host.window.menuFor(u"Add-Ins"_s)->actions().value(0);
        // The dock is created on connection but stays hidden until the add-in's window is asked to
        // show.
        QCOMPARE(button->text(), u"Test Add-In"_s);
        QDockWidget* dock = host.window.dockFor(dockId);
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), u"Test Window"_s);
        QCOMPARE(qobject_cast<QLabel*>(dock->widget())->text(), u"Test document"_s);
        QVERIFY(dock->isHidden());

        // The click reaches the add-in, logged as "click", and its tool window becomes visible;
        // the dock shows through the event loop, hence QTRY_VERIFY.
        button->trigger();
        QTRY_VERIFY(dock->isVisible());
        QVERIFY(host.vbe.Windows().Item(1).Visible());

        // A user disconnection unloads at once: state, Connect, the window list, the dock and the
        // button are all gone, and the log ends with a disconnection made while the window was
        // visible.
        QVERIFY(host.addins.disconnect(progId, DisconnectUserClosed));
        QCOMPARE(host.addins.state(progId), AddInManager::State::Unloaded);
        QVERIFY(!host.vbe.Addins().Item(progId).Connect());
        QCOMPARE(host.vbe.Windows().Count(), 0);
        QVERIFY(!host.window.dockFor(dockId));
        QCOMPARE(host.addinsMenuSize(), 1); // the Add-In Manager only
        QCOMPARE(addinLog(), (QStringList{u"connect 1 TestAddIn.Connect"_s, u"startup complete"_s, u"click"_s,
                                          u"disconnect 1 visible"_s}));
    }

    void connectsThroughTheAddinObject()
    {
        registerTestAddIn(false);
        Host host;
        // Not a start-up add-in, so connectStartupAddIns leaves it Unloaded.
        host.addins.connectStartupAddIns();
        host.addins.startupComplete();
        QCOMPARE(host.addins.state(progId), AddInManager::State::Unloaded);
        // Setting Connect through the Addin object connects at once.
        host.vbe.Addins().Item(progId).setConnect(true);
        QVERIFY(host.vbe.Addins().Item(progId).Connect());
        host.addins.startupComplete(); // not a start-up connection: nothing to complete
        // Clearing Connect does not unload at once; the disconnection runs later from the event
        // loop, hence QTRY_COMPARE.
        host.vbe.Addins().Item(progId).setConnect(false);
        QTRY_COMPARE(host.addins.state(progId), AddInManager::State::Unloaded);
        // Connected again: a new object, a new window, one button.
        QVERIFY(host.addins.connect(progId, ConnectAfterStartup));
        // Reconnecting creates a fresh add-in object with one tool window and one button again,
        // not two, because the first connection's window and button were removed.
        QCOMPARE(host.vbe.Windows().Count(), 1);
        QCOMPARE(host.addinsMenuSize(), 2);
        // Host shutdown is logged with 0 where the earlier Connect = False logged 1; both found
        // the window hidden since nothing showed it.
        host.addins.disconnectAll(DisconnectHostShutdown);
        QCOMPARE(addinLog(), (QStringList{u"connect 0 TestAddIn.Connect"_s, u"disconnect 1 hidden"_s,
                                          u"connect 0 TestAddIn.Connect"_s, u"disconnect 0 hidden"_s}));
    }

    // The disconnection waits until the add-in's own code has returned.
    void anAddInDisconnectsItselfFromItsButton()
    {
        registerTestAddIn(false);
        Host host;
        QVERIFY(host.addins.connect(progId, ConnectAfterStartup));
        CommandBarControl& button = host.vbe.CommandBars().Item(u"Add-Ins"_s).Controls().Item(u"Test Add-In"_s);
        // With this tag, clicking ends in the add-in's disconnection, as the log's order, click
        // then disconnect, shows.
        button.setTag(u"disconnect"_s);
        host.window.actionFor(&button)->trigger();
        // Still connected right after the click: the disconnection waits until the add-in's
        // handler has returned, then runs from the event loop.
        QVERIFY(host.vbe.Addins().Item(progId).Connect());
        QTRY_COMPARE(host.addins.state(progId), AddInManager::State::Unloaded);
        QVERIFY(!host.vbe.Addins().Item(progId).Connect());
        QCOMPARE(host.addinsMenuSize(), 1);
        QCOMPARE(host.vbe.Windows().Count(), 0);
        QCOMPARE(addinLog(), (QStringList{u"connect 0 TestAddIn.Connect"_s, u"click"_s, u"disconnect 1 visible"_s}));
    }

    // Asked back before the disconnection happens, the add-in stays connected.
    void aReconnectionCancelsAPendingDisconnection()
    {
        registerTestAddIn(false);
        Host host;
        Addin& addin = host.vbe.Addins().Item(progId);
        // On, off and on again without returning to the event loop: the off leaves a pending
        // disconnection that the second on cancels, so the log holds one connection and no
        // disconnection.
        addin.setConnect(true);
        addin.setConnect(false);
        addin.setConnect(true);
        QCoreApplication::processEvents(); // where the disconnection would run
        QCOMPARE(host.addins.state(progId), AddInManager::State::Connected);
        QVERIFY(addin.Connect());
        QCOMPARE(addinLog(), QStringList{u"connect 0 TestAddIn.Connect"_s});
    }

    void externalConnectionAddsNoButton()
    {
        registerTestAddIn(false);
        Host host;
        // An external connection gets its tool window but no Add-Ins button, so the menu keeps
        // only the Add-In Manager entry.
        QVERIFY(host.addins.connect(progId, ConnectExternal));
        QCOMPARE(host.addinsMenuSize(), 1);
        QVERIFY(host.window.dockFor(dockId));
    }

    void brokenLibrariesFailWithAReason()
    {
        // One registration points at a file that does not exist, the other at the IDE library,
        // which loads but has no add-in entry point; both are marked to load at startup.
        AddInManager::registerAddIn(u"Missing.Connect"_s, tmp_->filePath(u"nothing.so"_s), QString(), QString(), true);
        AddInManager::registerAddIn(u"NoEntry.Connect"_s, QStringLiteral(TRACELET_IDE_LIBRARY), QString(), QString(), true);
        Host host;
        QCOMPARE(host.addins.progIds(), (QStringList{u"Missing.Connect"_s, u"NoEntry.Connect"_s}));
        // Each add-in fails on its own with state Failed and an error text; the missing entry
        // point is named in its error, and its Addin object, Item(2), stays disconnected.
        host.addins.connectStartupAddIns();
        QCOMPARE(host.addins.state(u"Missing.Connect"_s), AddInManager::State::Failed);
        QVERIFY(!host.addins.error(u"Missing.Connect"_s).isEmpty());
        QCOMPARE(host.addins.state(u"NoEntry.Connect"_s), AddInManager::State::Failed);
        QVERIFY(host.addins.error(u"NoEntry.Connect"_s).contains(u"tracelet_create_addin"_s));
        QVERIFY(!host.vbe.Addins().Item(2).Connect());
    }

    void toolWindowKeepsItsPlace()
    {
        registerTestAddIn(true);
        {
            Host host;
            host.addins.connectStartupAddIns();
            host.window.show();
            QDockWidget* dock = host.window.dockFor(dockId);
            // The dock is moved to the left area before the window closes; a second Host built
            // afterwards must put it back there, so the place outlives the first Host.
            host.window.addDockWidget(Qt::LeftDockWidgetArea, dock);
            host.vbe.Windows().Item(1).setVisible(true);
            QTRY_VERIFY(dock->isVisible());
            host.window.close();
        }
        Host host;
        host.addins.connectStartupAddIns();
        host.window.show();
        QCOMPARE(host.window.dockWidgetArea(host.window.dockFor(dockId)), Qt::LeftDockWidgetArea);
    }

    void addInManagerDialogConnectsAndDisconnects()
    {
        registerTestAddIn(false);
        Host host;
        {
            AddInManagerDialog dialog(host.vbe, host.addins);
            // One row per registered add-in: column 0 its registered name, column 1 whether it is
            // connected, column 2 whether it loads at startup.
            QCOMPARE(dialog.table()->rowCount(), 1);
            // Listed under its registered name, with its description.
            QCOMPARE(dialog.table()->item(0, 0)->text(), u"Test add-in"_s);
            QCOMPARE(dialog.description()->toPlainText(), u"Shows a window and logs what the host asks of it."_s);
            QCOMPARE(dialog.table()->item(0, 1)->checkState(), Qt::Unchecked);
            // Ticking both and accepting connects the add-in and marks it to load at startup.
            dialog.table()->item(0, 1)->setCheckState(Qt::Checked);
            dialog.table()->item(0, 2)->setCheckState(Qt::Checked);
            dialog.accept();
        }
        QCOMPARE(host.addins.state(progId), AddInManager::State::Connected);
        QVERIFY(host.addins.loadAtStartup(progId));
        {
            AddInManagerDialog dialog(host.vbe, host.addins);
            // A new dialog reads the current state, so column 1 starts ticked; unticking it and
            // accepting unloads the add-in, logged as a disconnection with the window hidden.
            QCOMPARE(dialog.table()->item(0, 1)->checkState(), Qt::Checked);
            dialog.table()->item(0, 1)->setCheckState(Qt::Unchecked);
            dialog.accept();
        }
        QCOMPARE(host.addins.state(progId), AddInManager::State::Unloaded);
        QCOMPARE(addinLog(), (QStringList{u"connect 0 TestAddIn.Connect"_s, u"disconnect 1 hidden"_s}));
    }
};

// Creates the application that the widgets and the clipboard need, then runs each private slot as
// a test, with init before and cleanup after each.
QTEST_MAIN(TestIdeHost)
#include "tst_ide_host.moc"
