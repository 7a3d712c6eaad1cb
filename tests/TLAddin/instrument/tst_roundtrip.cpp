// Logging lines written into conditional code, procedures on one line and
// procedures named like events, read back by the rescan and removed again:
// the files come back byte for byte.

#include "tests/TLAddin/editor/FormHarness.h"
#include "tests/TLAddin/editor/Scratch.h"

#include <QFile>
#include <QMap>

#include "TLAddin/host/NodeKey.h"
#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/LocationLists.h"
#include "platform/ide/CodePage.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;
using testing::vb6::snapshot;

namespace {

struct Placement {
    QString component;
    QString procedure;
    int option; // 0 top, 2 end; -1 below the line given
    QString line;
    QString event;
};

// Events in the procedures around the one-line ones, in both copies of a
// conditional function, and in a Sub that shares its name with an Event.
const QList<Placement> kPlacements = {
    {u"modGadgets"_s, u"Wait"_s, 0, {}, u"WaitStarted"_s},
    {u"modGadgets"_s, u"Wait"_s, 2, {}, u"WaitEnded"_s},
    {u"modGadgets"_s, u"Platform"_s, 0, {}, u"PlatformNew"_s},
    {u"modGadgets"_s, u"Platform"_s, -1, u"    Platform = \"VB6\""_s, u"PlatformOld"_s}, // the second copy
    {u"clsWorker"_s, u"Progress"_s, 0, {}, u"ProgressMade"_s},
    {u"clsWorker"_s, u"Run"_s, 2, {}, u"RunDone"_s},
};

int lineOf(const ide::CodeModule& module, const QString& text)
{
    for (int n = 1; n <= module.CountOfLines(); ++n) {
        if (module.Lines(n, 1) == text)
            return n;
    }
    return 0;
}

// Writes the text to the file as the code page has it.
bool writeInCodePage(const QString& path, const QString& text, const ide::CodePage& page)
{
    QFile file(path);
    const std::optional<QByteArray> bytes = page.tryEncode(text);
    return bytes && file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size();
}

void describe(clsEvent& event, const Placement& at)
{
    event.setStatus(u"Enabled"_s);
    event.setSysOpts(16);
    event.setApplication(u"Gadgets"_s);
    event.setProjectName(u"Gadgets"_s);
    event.setCategory(u"Timing"_s);
    event.setEventName(at.event);
    event.setMethodName(at.procedure);
    event.setComment(at.event);
    event.setSeverity(u"Low"_s);
    event.setIconKey(u"Other"_s);
    event.setFlag(u"NoFlag"_s);
    event.setComponentName(at.component);
}

} // namespace

class TestRoundTrip : public FormTestCase {
    Q_OBJECT

private slots:
    void insertRescanRemove()
    {
        ide::VBProject& project = h_->open(u"Gadgets"_s, u"Gadgets.vbp"_s);
        const QString folder = h_->path(u"Gadgets"_s);
        const auto original = snapshot(folder);
        frmEventMaint& form = *h_->form;
        form.state().intEditMode = 1;

        for (const Placement& at : kPlacements) {
            chooseLocation(form, u"Gadgets"_s, at.component, at.procedure);
            QCOMPARE(controls(form).cmbFunction->Text(), at.procedure);
            if (at.option >= 0)
                controls(form).optInsertLoc[std::size_t(at.option)]->setValue(true);
            else
                form.state().lngInsertPoint = lineOf(h_->module(u"Gadgets"_s, at.component), at.line) + 1;
            clsEvent event;
            describe(event, at);
            QVERIFY2(form.commands().AddEventToTree(event), qPrintable(at.event));
        }
        project.Save();
        const auto instrumented = snapshot(folder);
        QVERIFY(instrumented != original);

        // The rescan finds every line where it was put, and changes none. It
        // starts from an empty tree, as the dialog does each time it opens.
        controls(form).tvwAllEvents->Clear();
        QVERIFY(form.RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        for (const Placement& at : kPlacements)
            QVERIFY2(form.commands().CheckNodeExist(nodekey::event(u"Gadgets"_s, at.event)), qPrintable(at.event));
        QVERIFY(project.Saved());

        for (const Placement& at : kPlacements) {
            clsEvent event;
            describe(event, at);
            form.state().strCurrentEventKey = nodekey::event(u"Gadgets"_s, at.event);
            form.commands().GetTrueEventLine(u"Gadgets"_s, at.component, at.procedure, form.state().lngInsertPoint, at.event, u"Gadgets"_s);
            QVERIFY2(form.commands().RemoveEventFromCode(event), qPrintable(at.event));
        }
        project.Save();
        QCOMPARE(snapshot(folder), original);
        QCOMPARE(controls(form).tvwAllEvents->Count(), 0);
    }

    // B declared inside A, and an End Sub too many: a line put at the end of
    // A stays in A, where the rescan reads it, and its removal leaves the
    // module as it was.
    void theEndOfAnUnpairedProcedureIsInsideIt()
    {
        ide::CodeModule& module = scratchModule(*h_, {u"Public Sub A()"_s, u"    x = 1"_s, u"Public Sub B()"_s,
                                                      u"    y = 2"_s, u"End Sub"_s, u"End Sub"_s})
                                      .CodeModule();
        const QString original = module.Lines(1, module.CountOfLines());
        frmEventMaint& form = *h_->form;
        form.state().intEditMode = 1;
        chooseLocation(form, u"Project1"_s, u"Module1"_s, u"A"_s);
        controls(form).optInsertLoc[2]->setValue(true);
        const Placement at{u"Module1"_s, u"A"_s, 2, {}, u"Ended"_s};
        clsEvent event;
        describe(event, at);
        event.setProjectName(u"Project1"_s);
        QVERIFY(form.commands().AddEventToTree(event));
        int kind = 0;
        QCOMPARE(module.ProcOfLine(form.state().lngInsertPoint, kind), u"A"_s);

        controls(form).tvwAllEvents->Clear();
        QVERIFY(form.RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(form.commands().CreateEventFromTreeView(controls(form).tvwAllEvents->find(
                                                             nodekey::event(u"Gadgets"_s, at.event)))->MethodName(),
                 u"A"_s);
        form.state().strCurrentEventKey = nodekey::event(u"Gadgets"_s, at.event);
        QVERIFY(form.RemoveEvent());
        QCOMPARE(module.Lines(1, module.CountOfLines()), original);
    }

    // A logging line outside every procedure is shown by the rescan with no
    // procedure, and the Remove command takes it out.
    void aLineOutsideEveryProcedureCanBeRemoved_data()
    {
        QTest::addColumn<QStringList>("code");
        QTest::addColumn<int>("line");
        const QString call = u"objBrackwell.LogEvent 16, \"Gadgets\", \"Project1\", \"Timing\", \"Stray\", \"A\", "
                             "\"Stray\", \"Low\", 1, \"NoFlag\""_s;
        QTest::newRow("after an End Sub too many")
            << QStringList{u"Public Sub A()"_s, u"    x = 1"_s, u"Public Sub B()"_s, u"End Sub"_s, u"End Sub"_s,
                           u"    "_s + call}
            << 6;
        QTest::newRow("disabled, after the last procedure")
            << QStringList{u"Sub A()"_s, u"End Sub"_s, u"'"_s + call} << 3;
        QTest::newRow("disabled, among the declarations")
            << QStringList{u"'"_s + call, u"Dim x As Long"_s, QString(), u"Sub A()"_s, u"End Sub"_s} << 1;
    }

    void aLineOutsideEveryProcedureCanBeRemoved()
    {
        QFETCH(QStringList, code);
        QFETCH(int, line);
        ide::CodeModule& module = scratchModule(*h_, code).CodeModule();
        code.removeAt(line - 1);
        frmEventMaint& form = *h_->form;
        QVERIFY(form.RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        const QString key = nodekey::event(u"Gadgets"_s, u"Stray"_s);
        QTreeWidgetItem* node = controls(form).tvwAllEvents->find(key);
        QVERIFY(node);
        QCOMPARE(form.commands().CreateEventFromTreeView(node)->MethodName(), QString());
        form.state().strCurrentEventKey = key;
        QVERIFY(form.RemoveEvent());
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(module.Lines(1, module.CountOfLines()), code.join(u"\r\n"_s));
        QCOMPARE(controls(form).tvwAllEvents->Count(), 0);
    }

    // In code page 932 a procedure named with a symbol is offered, and γa
    // and Γa are two procedures: a line goes into the one chosen, a line in
    // one that names the other is repaired, and every line comes out again.
    void doubleByteNames()
    {
        h_->vbe.setCodePage(ide::CodePage(932));
        const QString stale = u"    objBrackwell.LogEvent 16, \"Gadgets\", \"Project1\", \"Timing\", \"Lower\", \"Γa\", "
                              "\"Lower\", \"Low\", 1, \"NoFlag\""_s;
        QStringList code{u"Public Function ∫xdx(α As Double) As Double"_s, u"    ∫xdx = α * α / 2"_s,
                         u"End Function"_s, QString(), u"Public Sub γa()"_s, stale, u"End Sub"_s, QString(),
                         u"Public Sub Γa()"_s, u"End Sub"_s};
        ide::CodeModule& module = scratchModule(*h_, code).CodeModule();
        code.removeAt(5);
        QCOMPARE(locationlists::procedures(u"Project1"_s, u"Module1"_s), (QStringList{u"γa"_s, u"Γa"_s, u"∫xdx"_s}));

        frmEventMaint& form = *h_->form;
        form.state().intEditMode = 1;
        for (const Placement& at : {Placement{u"Module1"_s, u"∫xdx"_s, 2, {}, u"Integral"_s},
                                    Placement{u"Module1"_s, u"Γa"_s, 2, {}, u"Upper"_s}}) {
            chooseLocation(form, u"Project1"_s, at.component, at.procedure);
            QCOMPARE(controls(form).cmbFunction->Text(), at.procedure);
            controls(form).optInsertLoc[2]->setValue(true);
            clsEvent event;
            describe(event, at);
            event.setProjectName(u"Project1"_s);
            QVERIFY2(form.commands().AddEventToTree(event), qPrintable(at.event));
            int kind = 0;
            QCOMPARE(module.ProcOfLine(form.state().lngInsertPoint, kind), at.procedure);
        }

        controls(form).tvwAllEvents->Clear();
        h_->okToMessages();
        QVERIFY(form.RefreshTree());
        QCOMPARE(h_->messages(), QStringList{u"Remove Event Error: Event 'Lower' not found in treeview."_s});
        const QList<std::pair<QString, QString>> shown{
            {u"Integral"_s, u"∫xdx"_s}, {u"Lower"_s, u"γa"_s}, {u"Upper"_s, u"Γa"_s}};
        for (const auto& [name, procedure] : shown) {
            const QString key = nodekey::event(u"Gadgets"_s, name);
            QTreeWidgetItem* node = controls(form).tvwAllEvents->find(key);
            QVERIFY2(node, qPrintable(name));
            const std::shared_ptr<clsEvent> event = form.commands().CreateEventFromTreeView(node);
            QCOMPARE(event->MethodName(), procedure);
            form.state().strCurrentEventKey = key;
            form.commands().GetTrueEventLine(event->ProjectName(), event->ComponentName(), event->MethodName(),
                                             form.state().lngInsertPoint, name, event->Application());
            QVERIFY2(form.commands().RemoveEventFromCode(*event), qPrintable(name));
        }
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(module.Lines(1, module.CountOfLines()), code.join(u"\r\n"_s));
    }

    // A variable whose name holds a character the code page writes in two
    // bytes, a symbol as much as a letter, goes the whole way: offered in
    // the variable list, captured by a new logging line, read back from the
    // saved files by a rescan after reopening, edited and updated unchanged,
    // and taken out with the event, every file as it was. Beside it stands
    // its twin in the other case, another name in the code page: the tree
    // shows only the names captured, and the update captures the same.
    void aCapturedNameInTheCodePageGoesTheWholeWay_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("scope");
        QTest::newRow("932, a symbol, local") << 932 << QStringList{u"∫total"_s} << u"LocalVar"_s;
        QTest::newRow("932, a symbol, Public") << 932 << QStringList{u"※sum"_s} << u"GlobalVar"_s;
        QTest::newRow("932, a Greek letter") << 932 << QStringList{u"γa"_s} << u"ModuleVar"_s;
        QTest::newRow("932, a full-width letter, a parameter") << 932 << QStringList{u"ｘ"_s} << u"LocalVar"_s;
        QTest::newRow("950, a symbol, local") << 950 << QStringList{u"∫total"_s} << u"LocalVar"_s;
        QTest::newRow("950, a symbol, Public") << 950 << QStringList{u"※sum"_s} << u"GlobalVar"_s;
        QTest::newRow("932, a Greek capital") << 932 << QStringList{u"Γa"_s} << u"ModuleVar"_s;
        QTest::newRow("932, a full-width word") << 932 << QStringList{u"ａｂｃ"_s} << u"LocalVar"_s;
        QTest::newRow("932, a full-width word in capitals") << 932 << QStringList{u"ＡＢＣ"_s} << u"LocalVar"_s;
        QTest::newRow("932, a full-width word in both cases") << 932 << QStringList{u"ａｂｃ"_s, u"ＡＢＣ"_s} << u"LocalVar"_s;
    }

    void aCapturedNameInTheCodePageGoesTheWholeWay()
    {
        QFETCH(int, codePage);
        QFETCH(QStringList, variables);
        QFETCH(QString, scope);
        const ide::CodePage page(codePage);
        const QString folder = h_->path(u"Calc"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeInCodePage(folder + u"/Calc.vbp"_s,
                                u"Type=Exe\r\nModule=modCalc; modCalc.bas\r\nName=\"Calc\"\r\n"_s, page));
        QVERIFY(writeInCodePage(folder + u"/modCalc.bas"_s,
                                u"Attribute VB_Name = \"modCalc\"\r\nOption Explicit\r\n"
                                "Public ※sum As Long\r\nPrivate γa As String\r\nPrivate Γa As String\r\n\r\n"
                                "Public Sub Calc(ｘ As Double)\r\n    Dim ∫total As Double\r\n"
                                "    Dim ａｂｃ As Long\r\n    Dim ＡＢＣ As Long\r\n"
                                "    ∫total = ｘ * 2\r\n    ※sum = ※sum + 1\r\nEnd Sub\r\n"_s,
                                page));
        const auto original = snapshot(folder);
        h_->vbe.setCodePage(page);
        ide::VBProject* project = &h_->vbe.VBProjects().AddFromFile(folder + u"/Calc.vbp"_s);
        frmEventMaint& form = *h_->form;
        form.state().intEditMode = 1;

        chooseLocation(form, u"Calc"_s, u"modCalc"_s, u"Calc"_s);
        form.PopulateVariables(u"Calc"_s, u"modCalc"_s, u"Calc"_s);
        QString captured;
        for (const QString& variable : variables) {
            const QList<QListWidgetItem*> offered = controls(form).lvwVariables->findItems(variable, Qt::MatchExactly);
            QCOMPARE(offered.size(), 1);
            QCOMPARE(VariableList::SmallIcon(offered[0]), scope);
            offered[0]->setSelected(true);
            captured += u", \""_s + variable + u"\", "_s + variable;
        }
        describeEvent(form);
        controls(form).optInsertLoc[2]->setValue(true);
        QVERIFY(form.AddEvent());
        QCOMPARE(h_->messages(), QStringList());
        const auto moduleText = [&] {
            const ide::CodeModule& module = h_->module(u"Calc"_s, u"modCalc"_s);
            return module.Lines(1, module.CountOfLines());
        };
        QVERIFY(moduleText().contains(captured + u"\r\nEnd Sub"_s));
        const auto shownVariables = [&] {
            QStringList shown;
            const QTreeWidgetItem* node =
                controls(form).tvwAllEvents->find(nodekey::detail(nodekey::kVariables, u"Payroll"_s, u"Paid"_s));
            for (int i = 0; node && i < node->childCount(); ++i)
                shown << EventTree::Text(node->child(i));
            return shown;
        };
        QCOMPARE(shownVariables(), variables);
        project->Save();
        QVERIFY(snapshot(folder) != original);

        // Opened again, the rescan reads the line back into the tree.
        h_->vbe.VBProjects().clear();
        controls(form).tvwAllEvents->Clear();
        project = &h_->vbe.VBProjects().AddFromFile(folder + u"/Calc.vbp"_s);
        QVERIFY(form.RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        const QString key = nodekey::event(u"Payroll"_s, u"Paid"_s);
        QVERIFY(controls(form).tvwAllEvents->find(key));
        QCOMPARE(shownVariables(), variables);
        QVERIFY(project->Saved());

        // Edit, then Update with nothing changed, writes the line as it was.
        const QStringList saved = moduleText().split(u"\r\n"_s);
        form.tvwAllEvents_NodeClick(controls(form).tvwAllEvents->find(key));
        form.cmdEditEvent_Click();
        form.cmdUpdateEvent_Click();
        QCOMPARE(h_->messages(), QStringList());
        QCOMPARE(moduleText().split(u"\r\n"_s), saved);
        QCOMPARE(shownVariables(), variables);

        form.state().strCurrentEventKey = key;
        QVERIFY(form.RemoveEvent());
        QCOMPARE(h_->messages(), QStringList());
        project->Save();
        QCOMPARE(snapshot(folder), original);
        QCOMPARE(controls(form).tvwAllEvents->Count(), 0);
    }

    // In code page 932 two procedures whose names differ only in the case
    // of letters written in two bytes are two, each with its own locals; a
    // name of one-byte letters finds its procedure in any case; procedures
    // of one name in two modules are two. Read back, each event shows the
    // local its line captures, and Edit then Update with nothing changed
    // leaves the modules as they were.
    void eachProcedureShowsItsOwnCapturedLocal_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("procedures");
        QTest::addColumn<QStringList>("named"); // the procedure each line names
        QTest::addColumn<QStringList>("locals");
        QTest::addColumn<QStringList>("modules"); // the module each procedure is in
        QTest::newRow("full-width letters in both cases")
            << u"Sub"_s << QStringList{u"ａｂｃ"_s, u"ＡＢＣ"_s} << QStringList{u"ａｂｃ"_s, u"ＡＢＣ"_s}
            << QStringList{u"x1"_s, u"y1"_s} << QStringList{u"modNames"_s, u"modNames"_s};
        QTest::newRow("Greek letters in both cases")
            << u"Function"_s << QStringList{u"γa"_s, u"Γa"_s} << QStringList{u"γa"_s, u"Γa"_s}
            << QStringList{u"g1"_s, u"g2"_s} << QStringList{u"modNames"_s, u"modNames"_s};
        QTest::newRow("one-byte letters, named in capitals")
            << u"Sub"_s << QStringList{u"abc"_s} << QStringList{u"ABC"_s} << QStringList{u"z1"_s}
            << QStringList{u"modNames"_s};
        QTest::newRow("a Work in each of two modules")
            << u"Sub"_s << QStringList{u"Work"_s, u"Work"_s} << QStringList{u"Work"_s, u"Work"_s}
            << QStringList{u"w1"_s, u"w2"_s} << QStringList{u"modFirst"_s, u"modSecond"_s};
    }

    void eachProcedureShowsItsOwnCapturedLocal()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, procedures);
        QFETCH(QStringList, named);
        QFETCH(QStringList, locals);
        QFETCH(QStringList, modules);
        const auto eventName = [](qsizetype i) { return u"Ev"_s + QString::number(i + 1); };
        QMap<QString, QString> code; // of each module
        QString listed;
        for (qsizetype i = 0; i < procedures.size(); ++i) {
            QString& text = code[modules[i]];
            if (text.isEmpty()) {
                text = u"Attribute VB_Name = \"%1\"\r\nOption Explicit\r\n"_s.arg(modules[i]);
                listed += u"Module=%1; %1.bas\r\n"_s.arg(modules[i]);
            }
            text += u"\r\n%1 %2()\r\n    Dim %3 As Long\r\n    objBrackwell.LogEvent 16, \"Names\", \"Names\", \"Timing\", "
                    "\"%4\", \"%5\", \"%4\", \"Low\", 1, \"NoFlag\", \"%3\", %3\r\nEnd %1\r\n"_s
                        .arg(keyword, procedures[i], locals[i], eventName(i), named[i]);
        }
        const ide::CodePage page(932);
        const QString folder = h_->path(u"Names"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeInCodePage(folder + u"/Names.vbp"_s, u"Type=Exe\r\n"_s + listed + u"Name=\"Names\"\r\n"_s, page));
        for (auto it = code.cbegin(); it != code.cend(); ++it)
            QVERIFY(writeInCodePage(folder + u'/' + it.key() + u".bas"_s, it.value(), page));
        const auto original = snapshot(folder);
        h_->vbe.setCodePage(page);
        ide::VBProject& project = h_->vbe.VBProjects().AddFromFile(folder + u"/Names.vbp"_s);
        frmEventMaint& form = *h_->form;

        const auto shownVariables = [&](const QString& event) {
            QStringList shown;
            const QTreeWidgetItem* node =
                controls(form).tvwAllEvents->find(nodekey::detail(nodekey::kVariables, u"Names"_s, event));
            for (int i = 0; node && i < node->childCount(); ++i)
                shown << EventTree::Text(node->child(i));
            return shown;
        };
        QVERIFY(form.RefreshTree());
        QCOMPARE(h_->messages(), QStringList());
        for (qsizetype i = 0; i < locals.size(); ++i)
            QCOMPARE(shownVariables(eventName(i)), QStringList{locals[i]});

        // The lines' category with its picture (icon 1), as the list has it.
        controls(form).imcCategory->AddItem(u"Timing"_s, u"Timing"_s, u"Other"_s);
        for (qsizetype i = 0; i < locals.size(); ++i) {
            QTreeWidgetItem* node = controls(form).tvwAllEvents->find(nodekey::event(u"Names"_s, eventName(i)));
            QVERIFY(node);
            form.tvwAllEvents_NodeClick(node);
            form.cmdEditEvent_Click();
            form.cmdUpdateEvent_Click();
            QCOMPARE(h_->messages(), QStringList());
            QCOMPARE(shownVariables(eventName(i)), QStringList{locals[i]});
        }
        project.Save();
        QCOMPARE(snapshot(folder), original);
    }
};

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
