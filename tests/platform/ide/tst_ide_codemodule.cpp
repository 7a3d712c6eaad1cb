/*
 * Tests the code-module part of the Vbe object model against the fixture projects, with a new Vbe
 * built in init and deleted in cleanup around every test function, so edits made by one test do
 * not reach the next. Data-driven tests pair a _data table with a slot that fetches its columns
 * and asks a module for procedure extents, the procedure holding a line, declaration counts, text
 * searches, members and generated event procedures. Expected error numbers are read through
 * errorOf, which turns a thrown RuntimeError into its number. Edited modules are also compared
 * with CodeStructure::scan of their current text, so the module's answers and a fresh scan must
 * agree.
 */
#include "IdeFixtures.h"

#include "platform/ide/CodeStructure.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet::ide;
using namespace tracelet::testing;
using namespace Qt::StringLiterals;

using vb6::errorOf;

namespace {

// QVERIFY and QCOMPARE return only from writeFile on failure, so the calling test goes on and then
// fails on the missing or short file; the failure itself is still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The code module operations, pinned on the fixture projects.
class TestIdeCodeModule : public QObject {
    Q_OBJECT

    Vbe* vbe_ = nullptr;

    // The component of whichever open project has it.
    CodeModule& code(const QString& component)
    {
        // Projects are searched in the order init added them, and the first one holding the
        // component wins.
        for (VBProject& project : vbe_->VBProjects()) {
            if (VBComponent* found = project.VBComponents().find(component))
                return found->CodeModule();
        }
        // Throwing instead of returning keeps a misspelt component name in a data row from
        // producing a reference to nothing.
        throw RuntimeError(SubscriptOutOfRange, component);
    }

private slots:
    // Runs before each test function, so every test sees the four fixture projects unedited.
    void init()
    {
        vbe_ = new Vbe;
        vbe_->VBProjects().AddFromFile(vb6::fixturesDir() + u"/Payroll/Payroll.vbp"_s);
        vbe_->VBProjects().AddFromFile(vb6::fixturesDir() + u"/Instrumented/Inventory.vbp"_s);
        vbe_->VBProjects().AddFromFile(vb6::fixturesDir() + u"/Damaged/Ledger.vbp"_s);
        vbe_->VBProjects().AddFromFile(vb6::fixturesDir() + u"/Gadgets/Gadgets.vbp"_s);
    }

    // Deleting the Vbe after each test throws away whatever the test inserted or deleted.
    void cleanup() { delete vbe_; }

    void procedureLines_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("body");
        QTest::addColumn<int>("count");
        // The first procedure starts after the declarations, its comment included.
        QTest::newRow("first, with leading comment") << "modPayroll" << "AddPay" << 0 << 29 << 31 << 10;
        // "End Sub" inside a comment or a string literal must not end the procedure early, or the
        // count would come out short.
        QTest::newRow("comment and string hold End Sub") << "modPayroll" << "LogTotals" << 0 << 39 << 40 << 8;
        QTest::newRow("Static Sub") << "modPayroll" << "CountRuns" << 0 << 47 << 48 << 5;
        QTest::newRow("continued declaration") << "modPayroll" << "Total" << 0 << 52 << 53 << 5;
        QTest::newRow("Property Get") << "modPayroll" << "Company" << 3 << 57 << 58 << 4;
        // The lowercase name still finds Property Let Company, so the lookup ignores case for
        // these letters.
        QTest::newRow("Property Let, last") << "modPayroll" << "company" << 1 << 61 << 62 << 4;
        // A Declare answers as kind 0 with an extent of its own single line, even though it stands
        // in the declarations.
        QTest::newRow("Declare answers kind 0") << "modPayroll" << "GetTickCount" << 0 << 5 << 5 << 1;
        QTest::newRow("Get after hidden attributes") << "clsEmployee" << "Name" << 3 << 12 << 13 << 4;
        QTest::newRow("Let of the same property") << "clsEmployee" << "Name" << 1 << 16 << 17 << 4;
        QTest::newRow("Friend Sub") << "clsEmployee" << "Reset" << 0 << 31 << 32 << 5;
        QTest::newRow("form event procedure") << "frmMain" << "Form_Load" << 0 << 11 << 12 << 5;
        QTest::newRow("control array event") << "frmMain" << "cmdAction_Click" << 0 << 5 << 6 << 6;
        // A procedure on one line ends on that line.
        QTest::newRow("one-line Sub") << "modGadgets" << "Tick" << 0 << 12 << 13 << 2;
        // Start equals body here because the line above already belongs to Tick's extent, which
        // runs 12 to 13.
        QTest::newRow("one-line Property Get") << "modGadgets" << "Ticks" << 3 << 14 << 14 << 1;
        QTest::newRow("after one-line procedures") << "modGadgets" << "Wait" << 0 << 15 << 16 << 7;
        // The extent 32 to 34 takes in the two lines above the declaration, and the module ends on
        // the procedure's own line.
        QTest::newRow("one-line, last in the module") << "modGadgets" << "Reset" << 0 << 32 << 34 << 3;
        // The #If line above is no line of the procedure; the first copy answers.
        QTest::newRow("defined in both branches") << "modGadgets" << "Platform" << 0 << 24 << 24 << 3;
        QTest::newRow("Declare PtrSafe") << "modGadgets" << "GetTickCount" << 0 << 4 << 4 << 1;
        // clsWorker also has an Event named Progress, but only the Sub answers a procedure lookup.
        QTest::newRow("Sub named like an Event") << "clsWorker" << "Progress" << 0 << 7 << 8 << 5;
    }

    // Start plus count minus one is the End line, so the three answers together pin the whole
    // extent.
    void procedureLines()
    {
        QFETCH(QString, component);
        QFETCH(QString, procedure);
        QFETCH(int, kind);
        QFETCH(int, start);
        QFETCH(int, body);
        QFETCH(int, count);
        CodeModule& module = code(component);
        QCOMPARE(module.ProcStartLine(procedure, kind), start);
        QCOMPARE(module.ProcBodyLine(procedure, kind), body);
        QCOMPARE(module.ProcCountLines(procedure, kind), count);
    }

    // Error 35 is raised for any name that is not a procedure of the asked kind.
    void unknownProceduresRaise35_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("kind");
        QTest::newRow("no such name") << "modPayroll" << "Nothing" << 0;
        // Only Get and Let exist for Company, so kind 0 must fail: the kind takes part in the
        // match.
        QTest::newRow("property asked as procedure") << "modPayroll" << "Company" << 0;
        // Kind 2 is asked where no procedure of that kind exists, so the lookup fails even though
        // Get and Let of the name do.
        QTest::newRow("Get that is not there") << "modPayroll" << "Company" << 2;
        QTest::newRow("a variable") << "modPayroll" << "mlngCount" << 0;
        QTest::newRow("an Event") << "clsEmployee" << "SalaryChanged" << 0;
        // In a Declare PtrSafe Function line, the word after PtrSafe is a keyword and must not be
        // taken as the declared name.
        QTest::newRow("the keyword after Declare PtrSafe") << "modGadgets" << "Function" << 0;
    }

    // Each of the three lookups must raise on its own; one failing does not excuse the others.
    void unknownProceduresRaise35()
    {
        QFETCH(QString, component);
        QFETCH(QString, procedure);
        QFETCH(int, kind);
        CodeModule& module = code(component);
        QCOMPARE(errorOf([&] { module.ProcBodyLine(procedure, kind); }), 35);
        QCOMPARE(errorOf([&] { module.ProcStartLine(procedure, kind); }), 35);
        QCOMPARE(errorOf([&] { module.ProcCountLines(procedure, kind); }), 35);
    }

    void procOfLine_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("kind");
        QTest::newRow("declarations") << "modPayroll" << 22 << "" << 0;
        QTest::newRow("last declaration line") << "modPayroll" << 28 << "" << 0;
        QTest::newRow("blank before first procedure") << "modPayroll" << 29 << "AddPay" << 0;
        QTest::newRow("declaration line") << "modPayroll" << 31 << "AddPay" << 0;
        QTest::newRow("End line") << "modPayroll" << 38 << "AddPay" << 0;
        QTest::newRow("line after End") << "modPayroll" << 39 << "LogTotals" << 0;
        QTest::newRow("continuation line") << "modPayroll" << 54 << "Total" << 0;
        QTest::newRow("Property Get") << "modPayroll" << 59 << "Company" << 3;
        QTest::newRow("Property Let") << "modPayroll" << 64 << "Company" << 1;
        // modPayroll has 64 lines, so 65 is past the end and answers no procedure rather than
        // raising an error.
        QTest::newRow("after the last line") << "modPayroll" << 65 << "" << 0;
        // A line number below 1 also answers an empty name, not an error.
        QTest::newRow("no line before 1") << "modPayroll" << -1 << "" << 0;
        QTest::newRow("disabled logging line") << "modStock" << 15 << "LoadStock" << 0;
        QTest::newRow("logging line in a property") << "clsAccount" << 6 << "Balance" << 3;
        QTest::newRow("one-line Sub") << "modGadgets" << 13 << "Tick" << 0;
        QTest::newRow("one-line Property Get") << "modGadgets" << 14 << "Ticks" << 3;
        QTest::newRow("blank after one-line procedures") << "modGadgets" << 15 << "Wait" << 0;
        // #If, #Else and #End If lines around the two Platform copies belong to no procedure.
        QTest::newRow("#If between procedures") << "modGadgets" << 23 << "" << 0;
        QTest::newRow("#Else between copies") << "modGadgets" << 27 << "" << 0;
        QTest::newRow("second copy") << "modGadgets" << 29 << "Platform" << 0;
        QTest::newRow("#End If after the last copy") << "modGadgets" << 31 << "" << 0;
        QTest::newRow("comment above a one-line Sub") << "modGadgets" << 33 << "Reset" << 0;
        QTest::newRow("one-line Sub, last line") << "modGadgets" << 34 << "Reset" << 0;
        QTest::newRow("Event line") << "clsWorker" << 3 << "" << 0;
        QTest::newRow("Sub named like an Event") << "clsWorker" << 10 << "Progress" << 0;
    }

    // The kind starts at -1 so the test shows ProcOfLine writes it every time, including 0 when no
    // procedure holds the line.
    void procOfLine()
    {
        QFETCH(QString, component);
        QFETCH(int, line);
        QFETCH(QString, procedure);
        QFETCH(int, kind);
        int actualKind = -1;
        QCOMPARE(code(component).ProcOfLine(line, actualKind), procedure);
        QCOMPARE(actualKind, kind);
    }

    // The declarations count runs through the last line of the last module-level statement,
    // continuation lines included, and lines is the total line count of the code window.
    void declarationLines_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("declarations");
        QTest::addColumn<int>("lines");
        QTest::newRow("every module-level form, continued last") << "modPayroll" << 28 << 64;
        QTest::newRow("event, variables, hidden attribute") << "clsEmployee" << 7 << 35;
        QTest::newRow("WithEvents in a form") << "frmMain" << 4 << 23;
        QTest::newRow("user control") << "ctlGauge" << 3 << 17;
        QTest::newRow("#If VBA7 declarations") << "modGadgets" << 11 << 34;
    }

    void declarationLines()
    {
        QFETCH(QString, component);
        QFETCH(int, declarations);
        QFETCH(int, lines);
        QCOMPARE(code(component).CountOfDeclarationLines(), declarations);
        QCOMPARE(code(component).CountOfLines(), lines);
    }

    void declarationLinesFollowEveryEdit()
    {
        CodeModule& module = code(u"modPayroll"_s);
        module.InsertLines(29, u"Private mlngAdded As Long"_s);
        QCOMPARE(module.CountOfDeclarationLines(), 29);
        QCOMPARE(module.ProcStartLine(u"AddPay"_s, 0), 30);
        module.DeleteLines(22, 8); // the variables, the new one included
        QCOMPARE(module.CountOfDeclarationLines(), 20); // End Enum
        // A commented-out declaration is no statement.
        module.InsertLines(21, u"'Public objBrackwell As New BWDataLog.LogData"_s);
        QCOMPARE(module.CountOfDeclarationLines(), 20);
        module.DeleteLines(1, 20);
        QCOMPARE(module.Lines(1, 1), u"'Public objBrackwell As New BWDataLog.LogData"_s);
        QCOMPARE(module.CountOfDeclarationLines(), 0);
        QCOMPARE(module.ProcStartLine(u"AddPay"_s, 0), 1);
    }

    void linesReadTheCodeWindow()
    {
        CodeModule& module = code(u"modStock"_s);
        QCOMPARE(module.Lines(1, 1), u"Option Explicit"_s);
        QCOMPARE(module.Lines(16, 3), u"    LoadStock = mlngOnHand\r\nEnd Function"_s);
        QCOMPARE(module.Lines(18, 1), QString()); // the line after the last
        QCOMPARE(module.Lines(5, 0), QString());
        QCOMPARE(errorOf([&] { module.Lines(19, 1); }), 9);
        QCOMPARE(errorOf([&] { module.Lines(0, 1); }), 9);
        QCOMPARE(errorOf([&] { module.Lines(-1, 1); }), 9);
        // The last procedure's extent ends on the last line; one past reads "".
        const int after = module.ProcStartLine(u"LoadStock"_s, 0) + module.ProcCountLines(u"LoadStock"_s, 0);
        QCOMPARE(after, 18);
        QCOMPARE(module.Lines(after, 1), QString());
    }

    void insertAndDeleteKeepOtherLineNumbers()
    {
        CodeModule& module = code(u"modStock"_s);
        const QStringList before = [&] {
            QStringList lines;
            for (int n = 1; n <= module.CountOfLines(); ++n)
                lines << module.Lines(n, 1);
            return lines;
        }();
        const QString logging = module.Lines(10, 1);
        module.DeleteLines(10, 1);
        QCOMPARE(module.Lines(10, 1), u"    End If"_s);
        module.InsertLines(10, logging);
        for (int n = 1; n <= module.CountOfLines(); ++n)
            QCOMPARE(module.Lines(n, 1), before[n - 1]);
        // Inserting at CountOfLines() + 1 appends; the two CRLF-separated lines take the count
        // from 17 to 19.
        module.InsertLines(module.CountOfLines() + 1, u"' appended\r\n' twice"_s);
        QCOMPARE(module.CountOfLines(), 19);
        QCOMPARE(module.Lines(19, 1), u"' twice"_s);
        module.InsertLines(1, QString());
        QCOMPARE(module.Lines(1, 1), QString());
        QCOMPARE(module.Lines(2, 1), u"Option Explicit"_s);
    }

    // Insert accepts 1 to CountOfLines() + 1, here 18, so 19 raises 9. A delete must lie within
    // the 17 lines, so 17 for 2 raises 9, while a count of 0 raises 5. Replace has no append
    // position, so 18 raises 9. The final count shows the failed calls changed nothing.
    void editErrors()
    {
        CodeModule& module = code(u"modStock"_s);
        QCOMPARE(errorOf([&] { module.InsertLines(0, u"x"_s); }), 9);
        QCOMPARE(errorOf([&] { module.InsertLines(19, u"x"_s); }), 9);
        QCOMPARE(errorOf([&] { module.DeleteLines(17, 2); }), 9);
        QCOMPARE(errorOf([&] { module.DeleteLines(0, 1); }), 9);
        QCOMPARE(errorOf([&] { module.DeleteLines(1, 0); }), 5);
        QCOMPARE(errorOf([&] { module.ReplaceLine(18, u"x"_s); }), 9);
        QCOMPARE(module.CountOfLines(), 17);
    }

    // Positions go in as the search range (start line, start column, end line, end column; -1
    // leaves that bound open) and come back as the hit. The end column is one past the last
    // character: the 21-character marker found at 7,5 ends at 26. On failure the positions come
    // back unchanged.
    void find_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QList<int>>("positions"); // start line, start column, end line, end column
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<int>>("result");
        const QString marker = u"objBrackwell.LogEvent"_s;
        QTest::newRow("locator: case, to the end") << marker << QList{1, 1, -1, -1} << false << true << false << true
                                                   << QList{7, 5, 7, 26};
        QTest::newRow("rescan: whole word, any case") << marker << QList{8, -1, -1, -1} << true << false << false
                                                      << true << QList{10, 9, 10, 30};
        QTest::newRow("behind an apostrophe") << marker << QList{11, 1, -1, -1} << true << false << false << true
                                              << QList{15, 6, 15, 27};
        QTest::newRow("none after the last") << marker << QList{16, 1, -1, -1} << true << false << false << false
                                             << QList{16, 1, -1, -1};
        QTest::newRow("other case, match case") << u"OBJBRACKWELL.LOGEVENT"_s << QList{1, 1, -1, -1} << false << true
                                                << false << false << QList{1, 1, -1, -1};
        QTest::newRow("other case, any case") << u"OBJBRACKWELL.LOGEVENT"_s << QList{1, 1, -1, -1} << false << false
                                              << false << true << QList{7, 5, 7, 26};
        QTest::newRow("start column skips a hit") << marker << QList{7, 6, -1, -1} << false << false << false << true
                                                  << QList{10, 9, 10, 30};
        // The hit would end at column 26, past the end column of 20, so a hit must lie wholly
        // inside the range.
        QTest::newRow("end column cuts a hit") << marker << QList{1, 1, 7, 20} << false << false << false << false
                                               << QList{1, 1, 7, 20};
        QTest::newRow("end line bounds the search") << marker << QList{8, 1, 9, -1} << false << false << false
                                                    << false << QList{8, 1, 9, -1};
        // With whole word on, the match inside a longer word at 7,45 is skipped and the one at
        // 15,61 answers.
        QTest::newRow("whole word skips part of a word") << u"Stock"_s << QList{1, 1, -1, -1} << true << false
                                                         << false << true << QList{15, 61, 15, 66};
        QTest::newRow("part of a word") << u"Stock"_s << QList{1, 1, -1, -1} << false << false << false << true
                                        << QList{7, 45, 7, 50};
        // With pattern on, each ? stands for one character: the 10-character pattern spans columns
        // 76 to 86.
        QTest::newRow("pattern ?") << u"Save????ed"_s << QList{1, 1, -1, -1} << false << false << true << true
                                   << QList{10, 76, 10, 86};
        // Each # stands for one digit; the 12-character pattern spans columns 18 to 30.
        QTest::newRow("pattern #") << u"LogEvent ##,"_s << QList{1, 1, -1, -1} << false << false << true << true
                                   << QList{7, 18, 7, 30};
        // A start line past the module's end finds nothing and leaves the range as given.
        QTest::newRow("start past the end") << marker << QList{40, 1, -1, -1} << false << false << false << false
                                            << QList{40, 1, -1, -1};
    }

    // positions[0] to positions[3] are passed as writable references into the list, so comparing
    // the whole list afterwards checks both the hit and the untouched range on failure.
    void find()
    {
        QFETCH(QString, target);
        QFETCH(QList<int>, positions);
        QFETCH(bool, wholeWord);
        QFETCH(bool, matchCase);
        QFETCH(bool, pattern);
        QFETCH(bool, found);
        QFETCH(QList<int>, result);
        CodeModule& module = code(u"modStock"_s);
        QCOMPARE(module.Find(target, positions[0], positions[1], positions[2], positions[3], wholeWord, matchCase, pattern),
                 found);
        QCOMPARE(positions, result);
    }

    // The rescan's loop: search, read the hit, search again from the next line.
    void findWalksEveryLoggingLine()
    {
        // Hits are collected across components in the order VBComponents() yields them, so the
        // expected list holds frmStock's lines first, then modStock's.
        QList<int> hits;
        // Item(u"StockKeeper") has to name one of the projects init opened, or the walk has
        // nothing to search.
        for (VBComponent& component : vbe_->VBProjects().Item(u"StockKeeper"_s).VBComponents()) {
            CodeModule& module = component.CodeModule();
            int line = 1;
            int column = -1, endLine = -1, endColumn = -1;
            while (module.Find(u"objBrackwell.LogEvent"_s, line, column, endLine, endColumn, true, false, false)) {
                hits << line;
                // Advancing past the hit's line, with the other bounds reset to -1, keeps the loop
                // from finding the same hit again and ends it once no line below holds the marker.
                ++line;
                column = endLine = endColumn = -1;
            }
        }
        QCOMPARE(hits, (QList<int>{5, 10, 7, 10, 15})); // frmStock, then modStock
    }

    // Types seen here: 1 for Sub, Function and Declare, 2 for a property, 3 for a variable, 4 for
    // an Event, 5 for a constant. Members follow source order, and Company appears once though it
    // has both a Get and a Let, as does Name in clsEmployee.
    void members_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("types");
        QTest::newRow("module") << "modPayroll"
                                << QStringList{"GetTickCount", "Sleep",       "MAX_EMPLOYEES", "TAX_RATE",   "BONUS_RATE",
                                               "gstrCompany",  "gintRuns",    "gdtmStart",     "mlngCount",  "mblnBusy",
                                               "malngTotals",  "mstrHeader",  "mstrFooter",    "AddPay",     "LogTotals",
                                               "CountRuns",    "Total",       "Company"}
                                << QList{1, 1, 5, 5, 5, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 2};
        QTest::newRow("class") << "clsEmployee"
                               << QStringList{"SalaryChanged", "mstrName", "mcurSalary", "Tag", "Class_Initialize",
                                              "Name",          "Salary",   "Reset"}
                               << QList{4, 3, 3, 3, 1, 2, 2, 1};
        QTest::newRow("form") << "frmMain"
                              << QStringList{"mobjEmployee", "mobjWatched", "cmdAction_Click", "Form_Load",
                                             "mobjWatched_SalaryChanged", "tmrClock_Timer"}
                              << QList{3, 3, 1, 1, 1, 1};
        // Both branches of an #If declare; each copy is a member of its own.
        QTest::newRow("conditional module")
            << "modGadgets"
            << QStringList{"GetTickCount", "Sleep", "GetTickCount", "Sleep", "mlngTicks", "Tick", "Ticks", "Wait",
                           "Platform", "Platform", "Reset"}
            << QList{1, 1, 1, 1, 3, 1, 2, 1, 1, 1, 1};
        QTest::newRow("Event and Sub of one name") << "clsWorker"
                                                   << QStringList{"Progress", "Finished", "mlngDone", "Progress", "Run"}
                                                   << QList{4, 4, 3, 1, 1};
    }

    // Each member's Parent must be the very module it came from, which is why addresses are
    // compared.
    void members()
    {
        QFETCH(QString, component);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, types);
        Members members = code(component).Members();
        QStringList actualNames;
        QList<int> actualTypes;
        for (const Member& member : members) {
            actualNames << member.Name();
            actualTypes << member.Type();
            QCOMPARE(&member.Parent(), &code(component));
        }
        QCOMPARE(actualNames, names);
        QCOMPARE(actualTypes, types);
        QCOMPARE(members.Count(), names.size());
        // The uppercased last name must still find the member, so Item ignores case here.
        QCOMPARE(members.Item(names.last().toUpper()).Name(), names.last());
        // Item by number counts from 1, and 0 raises 9 like an unknown name.
        QCOMPARE(members.Item(1).Name(), names.first());
        QCOMPARE(errorOf([&] { members.Item(u"NoSuchMember"_s); }), 9);
        QCOMPARE(errorOf([&] { members.Item(0); }), 9);
    }

    // Every double-byte character of the project's code page belongs to a
    // name (a symbol as much as a letter) and compares exactly, so that a
    // Greek letter and its capital name two procedures; single-byte letters
    // compare without regard to case, as they always did.
    void namesInTheCodePage_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("lookups");
        QTest::addColumn<QList<int>>("bodyLines"); // 0: no such procedure
        // ∫, α, γ and Γ as the code page writes them.
        const auto integrals = [](const QByteArray& integral, const QByteArray& alpha, const QByteArray& gamma,
                                  const QByteArray& capitalGamma) {
            return "Private " + integral + "total As Double\r\n\r\nPublic Function " + integral + "xdx(" + alpha
                + " As Double) As Double\r\n    " + integral + "xdx = " + alpha + " * " + alpha
                + " / 2\r\nEnd Function\r\n\r\nPublic Sub " + gamma + "a()\r\nEnd Sub\r\n\r\nPublic Sub " + capitalGamma
                + "a()\r\nEnd Sub\r\n";
        };
        const QStringList names{u"∫total"_s, u"∫xdx"_s, u"γa"_s, u"Γa"_s};
        const QStringList lookups{u"∫xdx"_s, u"∫XDX"_s, u"γa"_s, u"γA"_s, u"Γa"_s, u"ΓA"_s, u"Function"_s};
        const QList<int> lines{3, 3, 7, 7, 10, 10, 0};
        QTest::newRow("932") << 932 << integrals("\x81\xE7", "\x83\xBF", "\x83\xC1", "\x83\xA1") << names << lookups
                             << lines;
        QTest::newRow("936") << 936 << integrals("\xA1\xD2", "\xA6\xC1", "\xA6\xC3", "\xA6\xA3") << names << lookups
                             << lines;
        // α ends in the byte of '\'.
        QTest::newRow("950") << 950 << integrals("\xA1\xEC", "\xA3\x5C", "\xA3\x5E", "\xA3\x46") << names << lookups
                             << lines;
        QTest::newRow("949") << 949 << integrals("\xA1\xF2", "\xA5\xE1", "\xA5\xE3", "\xA5\xC3") << names << lookups
                             << lines;
        // A name is the whole name: one that goes on past a member's, or
        // stops short of it, is none.
        QTest::newRow("932, longer names") << 932 << integrals("\x81\xE7", "\x83\xBF", "\x83\xC1", "\x83\xA1")
                                           << names << QStringList{u"∫xdxy"_s, u"γab"_s} << QList<int>{0, 0};
        QTest::newRow("932, shorter names") << 932 << integrals("\x81\xE7", "\x83\xBF", "\x83\xC1", "\x83\xA1")
                                            << names << QStringList{u"∫xd"_s, u"γ"_s} << QList<int>{0, 0};
        QTest::newRow("1252") << 1252 << QByteArray("Public Sub \xC9t\xE9()\r\nEnd Sub\r\n") << QStringList{u"Été"_s}
                              << QStringList{u"ÉTÉ"_s, u"été"_s} << QList<int>{1, 1};
        QTest::newRow("1252, a longer name") << 1252 << QByteArray("Public Sub Save()\r\nEnd Sub\r\n")
                                             << QStringList{u"Save"_s} << QStringList{u"SaveAll"_s} << QList<int>{0};
        QTest::newRow("1252, a shorter name") << 1252 << QByteArray("Public Sub Save()\r\nEnd Sub\r\n")
                                              << QStringList{u"Save"_s} << QStringList{u"Sav"_s} << QList<int>{0};
        QTest::newRow("1251") << 1251 << QByteArray("Public Sub \xC4\xE0()\r\nEnd Sub\r\n") << QStringList{u"Да"_s}
                              << QStringList{u"ДА"_s, u"да"_s} << QList<int>{1, 1};
    }

    void namesInTheCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, code);
        QFETCH(QStringList, names);
        QFETCH(QStringList, lookups);
        QFETCH(QList<int>, bodyLines);
        QTemporaryDir tmp;
        writeFile(tmp.filePath(u"Calc.vbp"_s), "Type=Exe\r\nModule=modCalc; modCalc.bas\r\n");
        writeFile(tmp.filePath(u"modCalc.bas"_s), "Attribute VB_Name = \"modCalc\"\r\n" + code);
        Vbe vbe;
        vbe.setCodePage(CodePage(codePage));
        CodeModule& module =
            vbe.VBProjects().AddFromFile(tmp.filePath(u"Calc.vbp"_s)).VBComponents().Item(1).CodeModule();
        QStringList declared;
        for (const Member& member : module.Members())
            declared << member.Name();
        QCOMPARE(declared, names);
        for (qsizetype i = 0; i < lookups.size(); ++i) {
            const QString& name = lookups[i];
            // A body line of 0 marks a lookup that must fail in both places: error 35 from
            // ProcBodyLine and 9 from Members().Item.
            if (bodyLines[i] == 0) {
                QCOMPARE(errorOf([&] { module.ProcBodyLine(name, 0); }), 35);
                QCOMPARE(errorOf([&] { module.Members().Item(name); }), 9);
                continue;
            }
            QCOMPARE(module.ProcBodyLine(name, 0), bodyLines[i]);
            QCOMPARE(module.Members().Item(name).CodeLocation(), bodyLines[i]);
            int kind = 0;
            // ProcOfLine on the body line must give back the member's declared spelling, whatever
            // spelling the lookup used.
            QCOMPARE(module.ProcOfLine(bodyLines[i], kind), module.Members().Item(name).Name());
        }
    }

    // What the procedure list offers: methods and events whose declaration
    // line lies after the declarations and holds no " Declare "; a member the
    // body-line lookup does not answer for (an Event) is left out.
    void procedureListFilter()
    {
        // Keeps methods and events, then asks for a kind-0 body line by the member's name. Because
        // the lookup goes by name, the Event Progress in clsWorker passes through the Sub of the
        // same name and is offered, while the Event Finished raises 35 and is dropped. Declare
        // lines are kept out by their text and by lying within the declarations.
        QStringList offered;
        for (const char* component : {"modPayroll", "clsEmployee", "modGadgets", "clsWorker"}) {
            CodeModule& module = code(QString::fromLatin1(component));
            for (const Member& member : module.Members()) {
                if (member.Type() != 1 && member.Type() != 4)
                    continue;
                int body = 0;
                if (errorOf([&] { body = module.ProcBodyLine(member.Name(), 0); }) != 0)
                    continue;
                if (!module.Lines(body, 1).contains(u" Declare "_s, Qt::CaseInsensitive)
                    && body > module.CountOfDeclarationLines())
                    offered << member.Name();
            }
        }
        // Platform appears twice because each copy is its own member and both lookups answer the
        // first copy's body line.
        QCOMPARE(offered, (QStringList{"AddPay", "LogTotals", "CountRuns", "Total", "Class_Initialize", "Reset", "Tick",
                                       "Wait", "Platform", "Platform", "Reset", "Progress", "Progress", "Run"}));
    }

    void membersFollowEdits()
    {
        CodeModule& module = code(u"modStock"_s);
        QCOMPARE(module.Members().Count(), 3);
        module.InsertLines(18, u"\r\nPrivate Sub Added()\r\nEnd Sub"_s);
        QCOMPARE(module.Members().Count(), 4);
        QCOMPARE(module.Members().Item(4).Name(), u"Added"_s);
        QCOMPARE(module.ProcStartLine(u"Added"_s, 0), 18);
        QCOMPARE(module.ProcBodyLine(u"Added"_s, 0), 19);
    }

    // Edits inside a procedure's body are followed without a new scan; every
    // other edit scans again. Either way the module reads as a fresh scan of
    // its text reads it.
    void structureFollowsLineEdits_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("inserted");
        const QString gadgets = u"modGadgets"_s;
        QTest::newRow("line added in a body") << gadgets << 18 << 0 << QStringList{u"    Debug.Print lngMs"_s};
        QTest::newRow("two lines added in a body") << gadgets << 18 << 0
                                                   << QStringList{u"    Dim a As Long"_s, u"    Dim b As Long"_s};
        QTest::newRow("line removed from a body") << gadgets << 18 << 1 << QStringList{};
        QTest::newRow("line replaced, End Sub in its comment")
            << gadgets << 19 << 1 << QStringList{u"    Sleep lngMs ' End Sub"_s};
        QTest::newRow("line added above the End line") << gadgets << 21 << 0 << QStringList{u"    Tick"_s};
        QTest::newRow("Sub line added in a body") << gadgets << 18 << 0 << QStringList{u"Public Sub Inner()"_s};
        QTest::newRow("End Sub added in a body") << gadgets << 18 << 0 << QStringList{u"End Sub"_s};
        QTest::newRow("End Sub after a colon") << gadgets << 19 << 1 << QStringList{u"    Sleep lngMs: End Sub"_s};
        QTest::newRow("End line removed") << gadgets << 21 << 1 << QStringList{};
        QTest::newRow("End line replaced") << gadgets << 21 << 1 << QStringList{u"    Tick"_s};
        QTest::newRow("continued line added") << gadgets << 18 << 0 << QStringList{u"    lngStart = _"_s};
        QTest::newRow("one-line Sub opened") << gadgets << 13 << 1 << QStringList{u"Private Sub Tick()"_s};
        QTest::newRow("declaration renamed") << gadgets << 16 << 1
                                             << QStringList{u"Public Sub Pause(ByVal lngMs As Long)"_s};
        QTest::newRow("blank added between procedures") << gadgets << 22 << 0 << QStringList{QString()};
        QTest::newRow("comment above a procedure removed") << gadgets << 33 << 1 << QStringList{};
        QTest::newRow("line added in the #Else copy") << gadgets << 29 << 0 << QStringList{u"    Tick"_s};
        QTest::newRow("line added below a continued one")
            << u"modPayroll"_s << 54 << 0 << QStringList{u"    Total = 0"_s};
        QTest::newRow("continued declaration's last line removed") << u"modPayroll"_s << 54 << 1 << QStringList{};
        QTest::newRow("line added in a Sub named like an Event")
            << u"clsWorker"_s << 10 << 0 << QStringList{u"    mlngDone = mlngDone + 1"_s};
    }

    // The answer is read from the edited module and then checked line by line and member by member
    // against a scan of its whole text.
    void structureFollowsLineEdits()
    {
        QFETCH(QString, component);
        QFETCH(int, line);
        QFETCH(int, removed);
        QFETCH(QStringList, inserted);
        CodeModule& module = code(component);
        module.Members(); // read before the edit, so the edit is followed
        if (inserted.isEmpty())
            module.DeleteLines(line, removed);
        else if (removed == 0)
            module.InsertLines(line, inserted.join("\r\n"_L1));
        else
            module.ReplaceLine(line, inserted.join("\r\n"_L1));

        // Splitting the full text on CRLF gives the scanner the same lines the code window holds.
        const CodeStructure fresh = CodeStructure::scan(module.Lines(1, module.CountOfLines()).split("\r\n"_L1));
        QCOMPARE(module.CountOfDeclarationLines(), fresh.declarationLines());
        QList<MemberInfo> members;
        for (const Member& member : module.Members())
            members.append({member.Name(), member.Type(), member.CodeLocation()});
        QCOMPARE(members.size(), fresh.members().size());
        for (qsizetype i = 0; i < members.size(); ++i) {
            QCOMPARE(members[i].name, fresh.members()[i].name);
            QCOMPARE(members[i].type, fresh.members()[i].type);
            QCOMPARE(members[i].line, fresh.members()[i].line);
        }
        // Runs one line past the end, where both sides must answer no procedure with kind 0.
        for (int n = 1; n <= module.CountOfLines() + 1; ++n) {
            int kind = -1;
            const QString name = module.ProcOfLine(n, kind);
            const ProcedureInfo* holder = fresh.containing(n);
            QCOMPARE(name, holder ? holder->name : QString());
            QCOMPARE(kind, holder ? holder->kind : 0);
        }
        // Only the first procedure of each name and kind is checked, since the extent lookups
        // answer with the first copy; the second Platform is skipped at the next step.
        for (const ProcedureInfo& p : fresh.procedures()) {
            const ProcedureInfo* first = fresh.find(p.name, p.kind);
            if (!first || first != &p)
                continue;
            QCOMPARE(module.ProcStartLine(p.name, p.kind), p.startLine);
            QCOMPARE(module.ProcBodyLine(p.name, p.kind), p.bodyLine);
            // The scan's end line is inclusive, hence the plus one; Tick at 12 to 13 gives 2.
            QCOMPARE(module.ProcCountLines(p.name, p.kind), p.endLine - p.startLine + 1);
        }
    }

    // Empty statements (a colon with nothing before it, valid Visual Basic)
    // are skipped wherever they stand.
    void emptyStatements_data()
    {
        // declarations is the expected declaration count and procOfLine the holder of each line in
        // turn, empty for none.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("declarations");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("procOfLine"); // for each line
        // The colon between the Dim and the Sub leaves the declarations at 1 and joins Main's
        // extent like a blank line.
        QTest::newRow("a colon alone") << QStringList{u"Dim a As Long"_s, u":"_s, u"Sub Main()"_s, u":"_s, u"End Sub"_s}
                                       << 1 << QStringList{u"a"_s, u"Main"_s}
                                       << QStringList{{}, u"Main"_s, u"Main"_s, u"Main"_s, u"Main"_s};
        QTest::newRow("a colon before a statement")
            << QStringList{u": x = 1"_s, u"Dim a As Long"_s, u"Sub Main()"_s, u"End Sub"_s} << 2
            << QStringList{u"a"_s, u"Main"_s} << QStringList{{}, {}, u"Main"_s, u"Main"_s};
        QTest::newRow("a colon before a declaration")
            << QStringList{u"  :  Dim y As Long"_s, u"Sub Main()"_s, u"End Sub"_s} << 1
            << QStringList{u"y"_s, u"Main"_s} << QStringList{{}, u"Main"_s, u"Main"_s};
        // Go is a one-line Sub despite the empty statement before End Sub, and the trailing colons
        // belong to no procedure.
        QTest::newRow("colons after a declaration and in a one-line Sub")
            << QStringList{u"Dim b As Long: :"_s, u"Sub Go(): : End Sub"_s, u"::"_s} << 1
            << QStringList{u"b"_s, u"Go"_s} << QStringList{{}, u"Go"_s, {}};
        // Colons alone give no declarations and no members.
        QTest::newRow("only colons") << QStringList{u":"_s, u" : : "_s} << 0 << QStringList{} << QStringList{{}, {}};
    }

    // A new project and standard module are added to the shared Vbe; the module must start with 0
    // lines, and the whole text goes in with one insert.
    void emptyStatements()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, declarations);
        QFETCH(QStringList, members);
        QFETCH(QStringList, procOfLine);
        CodeModule& module = vbe_->VBProjects().Add(StandardExe).VBComponents().Add(StdModule).CodeModule();
        QCOMPARE(module.CountOfLines(), 0);
        module.InsertLines(1, lines.join("\r\n"_L1));
        QCOMPARE(module.CountOfDeclarationLines(), declarations);
        QStringList names;
        for (const Member& member : module.Members())
            names << member.Name();
        QCOMPARE(names, members);
        QStringList holders;
        for (int n = 1; n <= module.CountOfLines(); ++n) {
            int kind = -1;
            holders << module.ProcOfLine(n, kind);
        }
        QCOMPARE(holders, procOfLine);
    }

    // Whatever a module file holds, every question about its code is
    // answered: random bytes, with the characters and words that matter to
    // the scan mixed in, from a fixed seed.
    void randomText_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u})
            QTest::addRow("seed %u", seed) << seed;
    }

    // No answer is predicted; the test holds if every call returns or raises a run-time error and
    // every body line found lies within 1 to the line count. A fixed seed makes a failing text
    // repeatable.
    void randomText()
    {
        QFETCH(quint32, seed);
        static const char* const words[] = {":", " ", " _", "\r\n", "\n", "\"", "'", "(", ")", ",", "#If ", "#Else",
                                            "#End If", "Sub ", "Function ", "Property Get ", "Property Let ", "End Sub",
                                            "End Function", "End Property", "Declare ", "Event ", "Dim ", "Public ",
                                            "Private ", "Const ", "Type ", "End Type", "Enum ", "Rem ", "Begin ",
                                            "End", "Attribute VB_Name = ", "VERSION 5.00", "WithEvents ", "x", "=",
                                            "objBrackwell.LogEvent "};
        QRandomGenerator random(seed);
        QByteArray bytes;
        // One piece in three is a random byte and the rest are listed words, until the text
        // reaches at least 64 KiB; the last word may overshoot.
        while (bytes.size() < 64 * 1024) {
            if (random.bounded(3) == 0)
                bytes += char(random.bounded(256));
            else
                bytes += words[random.bounded(int(std::size(words)))];
        }
        QTemporaryDir dir;
        writeFile(dir.filePath(u"Random.vbp"_s), "Type=Exe\r\nModule=modRandom; modRandom.bas\r\nName=\"Random\"\r\n");
        writeFile(dir.filePath(u"modRandom.bas"_s), bytes);
        Vbe vbe;
        CodeModule& module = vbe.VBProjects().AddFromFile(dir.filePath(u"Random.vbp"_s)).VBComponents().Item(1).CodeModule();
        const int count = module.CountOfLines();
        QVERIFY(module.CountOfDeclarationLines() <= count);
        for (const Member& member : module.Members()) {
            // Every kind from 0 to 3 is asked for every member name, since random text can give
            // one name several meanings.
            for (int kind = 0; kind <= 3; ++kind) {
                int body = 0;
                if (errorOf([&] { body = module.ProcBodyLine(member.Name(), kind); }) == 0)
                    QVERIFY(body >= 1 && body <= count);
            }
        }
        for (int n = 0; n <= count + 1; ++n) {
            int kind = -1;
            module.ProcOfLine(n, kind);
        }
        int line = 1, column = -1, endLine = -1, endColumn = -1;
        // Each hit moves the search to the next line, so the loop ends even on text full of
        // matches.
        while (module.Find(u"Sub"_s, line, column, endLine, endColumn, true, false, false)) {
            ++line;
            column = endLine = endColumn = -1;
        }
    }

    // line is where the declaration lands. A new procedure goes after a blank line at the end of
    // the module: frmMain's 23 lines give 25, with End Sub at 27. An existing Form_Load returns
    // its body line, 12, and adds nothing.
    void createEventProc_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("declaration");
        QTest::newRow("form unload") << "frmMain" << "Unload" << "Form" << 25 << "Private Sub Form_Unload(Cancel As Integer)";
        // Event and object names are matched without regard to case, and the declaration takes the
        // canonical spelling.
        QTest::newRow("any case") << "frmMain" << "queryunload" << "form" << 25
                                  << "Private Sub Form_QueryUnload(Cancel As Integer, UnloadMode As Integer)";
        QTest::newRow("control") << "frmMain" << "Change" << "txtAmount" << 25 << "Private Sub txtAmount_Change()";
        // An event of a control array gets an Index As Integer parameter ahead of the event's own.
        QTest::newRow("control array") << "frmMain" << "MouseUp" << "cmdAction" << 25
                                       << "Private Sub cmdAction_MouseUp(Index As Integer, Button As Integer, Shift As "
                                          "Integer, X As Single, Y As Single)";
        QTest::newRow("existing") << "frmMain" << "Load" << "Form" << 12 << "Private Sub Form_Load()";
        QTest::newRow("class") << "clsEmployee" << "Terminate" << "Class" << 37 << "Private Sub Class_Terminate()";
        QTest::newRow("user control") << "ctlGauge" << "Resize" << "UserControl" << 19 << "Private Sub UserControl_Resize()";
    }

    void createEventProc()
    {
        QFETCH(QString, component);
        QFETCH(QString, event);
        QFETCH(QString, object);
        QFETCH(int, line);
        QFETCH(QString, declaration);
        CodeModule& module = code(component);
        const int count = module.CountOfLines();
        QCOMPARE(module.CreateEventProc(event, object), line);
        QCOMPARE(module.Lines(line, 1), declaration);
        // The procedure name is the third word of the declaration up to the opening parenthesis,
        // for example Form_Unload.
        const QString name = declaration.section(u' ', 2, 2).section(u'(', 0, 0);
        QCOMPARE(module.ProcBodyLine(name, 0), line);
        // Only an appended procedure is laid out as a blank line, the declaration, one empty line
        // and End Sub, which adds three lines to the count.
        if (line > count) {
            QCOMPARE(module.Lines(line - 1, 1), QString());
            QCOMPARE(module.Lines(line + 2, 1), u"End Sub"_s);
            QCOMPARE(module.CountOfLines(), line + 2);
        }
    }

    // Error 5 answers an unknown control, an unknown event, a standard module asked for a form
    // event, and an event the named control does not offer.
    void createEventProcRefusesUnknownObjectsAndEvents()
    {
        QCOMPARE(errorOf([&] { code(u"frmMain"_s).CreateEventProc(u"Unload"_s, u"cmdNothing"_s); }), 5);
        QCOMPARE(errorOf([&] { code(u"frmMain"_s).CreateEventProc(u"Explode"_s, u"Form"_s); }), 5);
        QCOMPARE(errorOf([&] { code(u"modPayroll"_s).CreateEventProc(u"Load"_s, u"Form"_s); }), 5);
        QCOMPARE(errorOf([&] { code(u"frmMain"_s).CreateEventProc(u"Click"_s, u"tmrClock"_s); }), 5);
    }
};

// QTEST_MAIN supplies main, and including the .moc file is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestIdeCodeModule)
#include "tst_ide_codemodule.moc"
