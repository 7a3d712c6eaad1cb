// The logging object's declaration, the reference to the data marshal, and
// the statement that releases the object.

#include "tests/TLAddin/editor/FormHarness.h"
#include "tests/windows/CaptionCheck.h"

#include "TLAddin/editor/Controls.h"
#include "TLAddin/editor/frmGetProtoComp.h"
#include "TLAddin/instrument/Prototype.h"
#include "TLAddin/instrument/SystemDirectory.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using testing::vb6::bytes;
using testing::vb6::snapshot;

namespace {

// Tests of the prototype step (prototype::SetPrototype) and of the release statement that the
// form's DestroyMarshallClass inserts, run against VB6 fixture projects opened through the harness
// h_. A test opens a fixture, runs the step, then checks component names, module lines and
// reference counts, or saves and compares the files with golden copies under kGolden. Where the
// reference is expected, installMarshal first writes the marshal file into SystemDirectory(), and
// tidy deletes it again. The chooser tests drive frmGetProtoComp either through a scripted answer
// to the dialog or by building it directly after setting lngGetProtoCompMode and
// vbpInsertProtoProject.
const QString kGolden = QStringLiteral(TRACELET_GOLDEN);
// The exact text expected on the declaration's line; the tests compare by string, so letter case
// and leading spaces matter.
const QString kDeclaration = QStringLiteral("Public objBrackwell As New BWDataLog.LogData");

// Keeps one entry per component in the project's order, duplicates included, so count() can show
// that exactly one modTracelet exists.
QStringList componentNames(ide::VBProject& project)
{
    QStringList names;
    for (ide::VBComponent& component : project.VBComponents())
        names << component.Name();
    return names;
}

// Collects reference names the same way, so a test can look for BWDataLog by name.
QStringList referenceNames(ide::VBProject& project)
{
    QStringList names;
    for (ide::Reference& reference : project.References())
        names << reference.Name();
    return names;
}

} // namespace

class TestPrototype : public FormTestCase {
    Q_OBJECT

protected:
    // Deleting the marshal file keeps a test that never installs it, such as the "no file" row of
    // theReference, from seeing one left behind by an earlier test.
    void tidy() override { QFile::remove(marshal()); }

private slots:
    void theSystemDirectoryHoldsTheAddInsCode()
    {
        QCOMPARE(SystemDirectory(), QCoreApplication::applicationDirPath());
    }

    // With no declaration in any module, the step adds one modTracelet whose first five lines come
    // back as the declaration alone, and it adds the BWDataLog reference because installMarshal
    // put the file in place.
    void aProjectWithoutTheDeclarationGetsModTraceletAndTheReference()
    {
        installMarshal();
        ide::VBProject& project = h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        prototype::SetPrototype();
        QCOMPARE(componentNames(project).count(u"modTracelet"_s), 1);
        QCOMPARE(h_->module(u"PayCalc"_s, u"modTracelet"_s).Lines(1, 5), kDeclaration);
        QVERIFY(referenceNames(project).contains(u"BWDataLog"_s));
        project.Save();
        QByteArray vbp = bytes(h_->path(u"Payroll/Payroll.vbp"_s));
        // The saved .vbp holds the marshal's full path, which depends on where the tests run;
        // swapping it for a fixed placeholder keeps the golden comparison the same on every
        // machine.
        vbp.replace(marshal().toUtf8(), "<system directory>/BWDataLog");
        COMPARE_GOLDEN(vbp, kGolden + u"/prototype/Payroll.vbp"_s);
        COMPARE_GOLDEN(bytes(h_->path(u"Payroll/modTracelet.bas"_s)), kGolden + u"/prototype/modTracelet.bas"_s);

        // The next opening finds the declaration and changes nothing.
        const auto once = snapshot(h_->path(u"Payroll"_s));
        // The snapshot is taken after the first save, so any change made by the second run of the
        // step and save makes the comparison fail.
        prototype::SetPrototype();
        project.Save();
        QCOMPARE(snapshot(h_->path(u"Payroll"_s)), once);
    }

    void aNewModuleWithOptionExplicitGetsTheDeclarationBelowIt()
    {
        // When variable declaration is required, a new module starts with Option Explicit, so the
        // declaration is expected on the line below it.
        h_->vbe.setRequireVariableDeclaration(true);
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        prototype::SetPrototype();
        QCOMPARE(h_->module(u"PayCalc"_s, u"modTracelet"_s).Lines(1, 5), u"Option Explicit\r\n"_s + kDeclaration);
    }

    // Each row inserts a line into modMain of SuiteClient; "added" tells whether modTracelet must
    // still be created. A commented-out copy does not count as the declaration, while one in other
    // letter case or with leading spaces does.
    void whatCountsAsTheDeclaration_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("added");
        QTest::newRow("commented out") << u"modMain"_s << u"'Public objBrackwell As New BWDataLog.LogData"_s << true;
        QTest::newRow("other letter case") << u"modMain"_s << u"Public objBrackwell As New bwdatalog.logdata"_s << false;
        QTest::newRow("indented") << u"modMain"_s << u"   Public objBrackwell As New BWDataLog.LogData"_s << false;
    }

    void whatCountsAsTheDeclaration()
    {
        QFETCH(QString, component);
        QFETCH(QString, line);
        QFETCH(bool, added);
        h_->open(u"Group"_s, u"Suite.vbg"_s);
        h_->module(u"SuiteClient"_s, component).InsertLines(2, line);
        prototype::SetPrototype();
        ide::VBProject& client = h_->vbe.VBProjects().Item(u"SuiteClient"_s);
        QCOMPARE(componentNames(client).contains(u"modTracelet"_s), added);
        // Each project of the group is judged by its own modules.
        QVERIFY(componentNames(h_->vbe.VBProjects().Item(u"SuiteServer"_s)).contains(u"modTracelet"_s));
    }

    // A Private copy of the declaration inside the class clsEmployee does not stop the step from
    // adding modTracelet.
    void aDeclarationInAClassDoesNotCount()
    {
        ide::VBProject& project = h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        h_->module(u"PayCalc"_s, u"clsEmployee"_s).InsertLines(2, u"Private objBrackwell As New BWDataLog.LogData"_s);
        prototype::SetPrototype();
        QVERIFY(componentNames(project).contains(u"modTracelet"_s));
    }

    void aModTraceletThatLostItsDeclarationIsReused()
    {
        ide::VBProject& project = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        ide::CodeModule& module = h_->module(u"StockKeeper"_s, u"modTracelet"_s);
        module.ReplaceLine(2, u"'Public objBrackwell As New BWDataLog.LogData"_s);
        const QStringList before = componentNames(project);
        prototype::SetPrototype();
        QCOMPARE(componentNames(project), before);
        QCOMPARE(module.Lines(1, 3),
                 u"Option Explicit\r\n"_s + kDeclaration + u"\r\n'Public objBrackwell As New BWDataLog.LogData"_s);
    }

    // A class module already named modTracelet keeps its name and its code; the declaration goes
    // into a new module called Module1 instead.
    void aClassNamedModTraceletKeepsItsName()
    {
        ide::VBProject& project = h_->open(u"Group"_s, u"Suite.vbg"_s);
        ide::VBComponent& cls = h_->vbe.VBProjects().Item(u"SuiteClient"_s).VBComponents().Add(ide::ClassModule);
        cls.setName(u"modTracelet"_s);
        const QString classCode = cls.CodeModule().Lines(1, cls.CodeModule().CountOfLines());
        prototype::SetPrototype();
        ide::VBProject& client = h_->vbe.VBProjects().Item(u"SuiteClient"_s);
        QVERIFY(componentNames(client).contains(u"Module1"_s));
        QCOMPARE(h_->module(u"SuiteClient"_s, u"Module1"_s).Lines(1, 1), kDeclaration);
        QCOMPARE(cls.CodeModule().Lines(1, cls.CodeModule().CountOfLines()), classCode);
        Q_UNUSED(project)
    }

    // The first two rows differ only in whether the marshal file exists, which decides between one
    // reference and none for SuiteServer. The third row runs on the Instrumented fixture, which
    // already has the reference, and expects 2.
    void theReference_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("references");
        QTest::newRow("added") << true << u"Group"_s << u"Suite.vbg"_s << u"SuiteServer"_s << 1;
        QTest::newRow("no file, quietly none") << false << u"Group"_s << u"Suite.vbg"_s << u"SuiteServer"_s << 0;
        QTest::newRow("one there already") << true << u"Instrumented"_s << u"Inventory.vbp"_s << u"StockKeeper"_s << 2;
    }

    void theReference()
    {
        QFETCH(bool, fileThere);
        QFETCH(QString, fixture);
        QFETCH(QString, file);
        QFETCH(QString, project);
        QFETCH(int, references);
        if (fileThere)
            installMarshal();
        h_->open(fixture, file);
        prototype::SetPrototype();
        QCOMPARE(h_->vbe.VBProjects().Item(project).References().Count(), references);
    }

    // The release statement

    void aFormReleasesTheObjectInItsUnload()
    {
        ide::VBProject& project = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        ide::VBComponent& form = project.VBComponents().Item(u"frmStock"_s);
        // For a form, the release is written without the chooser being shown, and the call reports
        // "Success".
        QCOMPARE(h_->form->DestroyMarshallClass(form), u"Success"_s);
        project.Save();
        COMPARE_GOLDEN(bytes(h_->path(u"Instrumented/frmStock.frm"_s)), kGolden + u"/prototype/frmStock.frm"_s);
    }

    // For a standard module the release statement needs a procedure, so DestroyMarshallClass shows
    // frmGetProtoComp in method mode; the scripted answer below plays the user.
    void aModuleAsksForTheProcedure()
    {
        ide::VBProject& project = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        ide::VBComponent& module = project.VBComponents().Item(u"modStock"_s);
        QString caption;
        QString prompt;
        QStringList offered;
        h_->test.script.answerForm([&](QDialog& dialog) {
            auto& chooser = static_cast<frmGetProtoComp&>(dialog);
            caption = chooser.windowTitle();
            prompt = chooser.lblTitle->text();
            // Any fault that CaptionCheck finds in the chooser fails the test and lists each fault
            // on its own line.
            const QStringList cut = testing::CaptionCheck(chooser).faults();
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
            // Both attempts to leave with nothing chosen give a "Choose Method" message, and the
            // dialog stays open after the second one.
            chooser.cmdOK->click(); // nothing chosen yet
            dialog.reject();        // the close box, nothing chosen
            QVERIFY(dialog.isVisible());
            // The list is filled on focus, so the entries are read only after this call.
            chooser.cmbChoices_GotFocus();
            for (int i = 0; i < chooser.cmbChoices->count(); ++i)
                offered << chooser.cmbChoices->itemText(i);
            chooser.cmbChoices->setListIndex(chooser.cmbChoices->findText(u"LoadStock"_s));
            chooser.cmdOK->click();
        });
        // Answers the two "Choose Method" messages raised by the empty OK click and the blocked
        // close.
        h_->okToMessages(2);
        QCOMPARE(h_->form->DestroyMarshallClass(module), u"Success"_s);
        QCOMPARE(caption, u"Select Method"_s);
        QCOMPARE(prompt, u"Please choose the method of StockKeeper to insert the Tracelet 2000 log class destructor into."_s);
        QCOMPARE(offered, (QStringList{u"LoadStock"_s, u"SaveItem"_s}));
        QCOMPARE(h_->messages(), (QStringList{u"Select Method: frmGetProtoComp"_s, u"Choose Method: Please choose a method "_s,
                                              u"Choose Method: Please choose a method "_s}));
        // Mode 3 is the method mode in which DestroyMarshallClass ran the chooser.
        QCOMPARE(lngGetProtoCompMode, 3);
        QCOMPARE(h_->form->state().strGetProtoCompReturn, u"LoadStock"_s);
        project.Save();
        COMPARE_GOLDEN(bytes(h_->path(u"Instrumented/modStock.bas"_s)), kGolden + u"/prototype/modStock.bas"_s);
    }

    // Modes 1 and 2 pick a component rather than a method; each row gives the caption, prompt and
    // message for one mode.
    void theChoosersOtherModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("message");
        QTest::newRow("declaration") << 1 << u"Insert Class Reference"_s
                                     << u"Please choose the component of StockKeeper to insert the Tracelet 2000 log class reference into."_s
                                     << u"Choose module: Please select a module "_s;
        QTest::newRow("release") << 2 << u"Insert Class Destructor"_s
                                 << u"Please choose the component of StockKeeper to insert the Tracelet 2000 log class destructor into."_s
                                 << u"Choose module: Please select a module "_s;
    }

    void theChoosersOtherModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(QString, prompt);
        QFETCH(QString, message);
        ide::VBProject& project = h_->open(u"Instrumented"_s, u"Inventory.vbp"_s);
        // The constructor reads the project and the mode to set the caption and prompt, so both
        // are set before the chooser is built.
        h_->form->state().vbpInsertProtoProject = &project;
        lngGetProtoCompMode = mode;
        frmGetProtoComp chooser(*h_->form);
        QCOMPARE(chooser.windowTitle(), caption);
        QCOMPARE(chooser.lblTitle->text(), prompt);
        // The list stays locked until it gets focus, which is also when it is filled.
        QVERIFY(chooser.cmbChoices->Locked());
        h_->okToMessages(2);
        // With nothing chosen, OK gives one message and QueryUnload returns true to keep the form
        // open, which gives the second.
        chooser.cmdOK_Click();
        QVERIFY(chooser.Form_QueryUnload(0));
        QCOMPARE(h_->messages(), (QStringList{message, u"Choose Module: Please choose a module"_s}));
        chooser.cmbChoices_GotFocus();
        QVERIFY(!chooser.cmbChoices->Locked());
        QStringList offered;
        for (int i = 0; i < chooser.cmbChoices->count(); ++i)
            offered << chooser.cmbChoices->itemText(i);
        QCOMPARE(offered, (QStringList{u"frmStock"_s, u"modStock"_s, u"modTracelet"_s}));
        // Choosing index 1 (modStock) lets QueryUnload return false and leaves the choice in
        // strGetProtoCompReturn.
        chooser.cmbChoices->setListIndex(1);
        QVERIFY(!chooser.Form_QueryUnload(0));
        QCOMPARE(h_->form->state().strGetProtoCompReturn, u"modStock"_s);
    }

private:
    // The marshal is looked for by this full path inside SystemDirectory().
    static QString marshal() { return SystemDirectory() + u'/' + kMarshalFile; }

    // Only the file's presence matters, so an empty file created by opening it for writing is
    // enough.
    static void installMarshal()
    {
        QFile file(marshal());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

QTEST_MAIN(TestPrototype)
#include "tst_prototype.moc"
