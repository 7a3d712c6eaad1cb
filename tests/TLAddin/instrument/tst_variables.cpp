// Variable discovery: the loggable variables in scope at a place.

#include "tests/TLAddin/editor/Scratch.h"

#include "TLAddin/host/colVariables.h"
#include "TLAddin/instrument/VariableDiscovery.h"

#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

namespace {

// "scope name type" of each record.
QStringList described(const std::shared_ptr<colVariables>& variables)
{
    // Turns each record into one "scope name type" line in the collection's own order, so every
    // comparison below checks order as well as content. A null collection gives a single marker
    // line instead of being dereferenced, and the compare then fails with that line shown.
    QStringList lines;
    if (!variables)
        return {u"<no collection>"_s};
    for (const auto& v : *variables)
        lines << v->Scope() + u' ' + v->Variable() + u' ' + v->VariableType();
    return lines;
}

// The module-level declarations of modPayroll, globals before module variables. thePayrollModule
// expects them ahead of any locals in every row, even when no procedure, or another component, is
// asked for.
const QStringList kPayrollDeclarations{
    u"GlobalVar modPayroll.gstrCompany String"_s, u"GlobalVar modPayroll.gintRuns Integer"_s,
    u"GlobalVar modPayroll.gdtmStart Date"_s,     u"ModuleVar modPayroll.mlngCount Long"_s,
    u"ModuleVar modPayroll.mblnBusy Boolean"_s,   u"ModuleVar modPayroll.mstrHeader String"_s,
    u"ModuleVar modPayroll.mstrFooter String"_s,
};

} // namespace

// Each test builds or opens code through the fixture's h_, then checks what GetAllVariables,
// GetVariableName or PopulateVariables makes of it.
class TestVariables : public FormTestCase {
    Q_OBJECT

private slots:
    // Columns: the procedure asked for (empty for none), the component named as the last argument,
    // and the locals expected after the declarations.
    void thePayrollModule_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("locals");
        QTest::newRow("declarations only") << QString() << u"modPayroll"_s << QStringList{};
        // Naming a component other than the module gives no locals, but the module's declarations
        // still come.
        QTest::newRow("another component asked") << u"AddPay"_s << u"frmMain"_s << QStringList{};
        // The upper-case component name still matches modPayroll; the four locals are expected in
        // exactly this order.
        QTest::newRow("parameters, Static and Dim")
            << u"AddPay"_s << u"MODPAYROLL"_s
            << QStringList{u"LocalVar modPayroll.lngAmount Long"_s, u"LocalVar modPayroll.blnBonus Boolean"_s,
                           u"LocalVar modPayroll.lngCalls Long"_s, u"LocalVar modPayroll.lngTotal Long"_s};
        // One Dim naming two variables gives two records.
        QTest::newRow("two on a line") << u"LogTotals"_s << u"modPayroll"_s
                                       << QStringList{u"LocalVar modPayroll.i Integer"_s, u"LocalVar modPayroll.s String"_s};
        // Parameters split over continued lines are all read.
        QTest::newRow("continued parameters") << u"Total"_s << u"modPayroll"_s
                                              << QStringList{u"LocalVar modPayroll.a Long"_s, u"LocalVar modPayroll.b Double"_s};
        // A property procedure has no locals, and fails nothing.
        QTest::newRow("property") << u"Company"_s << u"modPayroll"_s << QStringList{};
    }

    void thePayrollModule()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, second);
        QFETCH(QStringList, locals);
        // Opened again for each row before the query below.
        h_->open(u"Payroll"_s, u"Payroll.vbp"_s);
        // The expected list is the declarations followed by the row's locals. With an empty
        // procedure, or another component, that is the declarations alone.
        QCOMPARE(described(variables::GetAllVariables(u"PayCalc"_s, u"modPayroll"_s, procedure, second)),
                 kPayrollDeclarations + locals);
    }

    // Each row is one line of module code and the records it should give. Only Long, Integer,
    // String, Date and Boolean declarations appear in the expected lists. Variant, Currency,
    // arrays, type characters, Const, Declare and WithEvents give none.
    void declarations_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("Private") << u"Private mlngCount As Long"_s << QStringList{u"ModuleVar Module1.mlngCount Long"_s};
        // The type is reported with the letter case it was written in.
        QTest::newRow("type as written") << u"Dim mblnBusy As boolean"_s << QStringList{u"ModuleVar Module1.mblnBusy boolean"_s};
        QTest::newRow("two Public") << u"Public gstrUser As String, gintTries As Integer"_s
                                    << QStringList{u"GlobalVar Module1.gstrUser String"_s, u"GlobalVar Module1.gintTries Integer"_s};
        QTest::newRow("Global") << u"Global gdtmStart As Date"_s << QStringList{u"GlobalVar Module1.gdtmStart Date"_s};
        // The row expects nothing for a declaration whose name holds the letters Sub.
        QTest::newRow("Sub inside the name") << u"Private mstrSubject As String"_s << QStringList{};
        QTest::newRow("Declare") << u"Private Declare Function GetTickCount Lib \"kernel32\" () As Long"_s << QStringList{};
        QTest::newRow("Const") << u"Public Const MAX_ITEMS As Long = 10"_s << QStringList{};
        QTest::newRow("WithEvents") << u"Private WithEvents mobjTimer As Foo"_s << QStringList{};
        QTest::newRow("array") << u"Private malngData(10) As Long"_s << QStringList{};
        QTest::newRow("dynamic array") << u"Dim mastrNames() As String"_s << QStringList{};
        QTest::newRow("no type") << u"Private mvntAny"_s << QStringList{};
        QTest::newRow("Variant") << u"Private mvnt As Variant"_s << QStringList{};
        QTest::newRow("Currency") << u"Private mcur As Currency"_s << QStringList{};
        // In "Dim a, b As Long" only b carries a type, so only b is reported.
        QTest::newRow("first without a type") << u"Dim a, b As Long"_s << QStringList{u"ModuleVar Module1.b Long"_s};
        QTest::newRow("type character") << u"Dim s$"_s << QStringList{};
        // A trailing comment does not become part of the type.
        QTest::newRow("a comment after the type") << u"Private mlngX As Long ' counts"_s << QStringList{u"ModuleVar Module1.mlngX Long"_s};
        // The length after the asterisk is dropped: String * 4 is reported as String.
        QTest::newRow("fixed-length text") << u"Private mstrCode As String * 4"_s << QStringList{u"ModuleVar Module1.mstrCode String"_s};
        // The underscore and the CR LF join the two lines, so both names are found.
        QTest::newRow("continued") << u"Private mstrA As String, _\r\n        mstrB As String"_s
                                   << QStringList{u"ModuleVar Module1.mstrA String"_s, u"ModuleVar Module1.mstrB String"_s};
        QTest::newRow("Option Explicit") << u"Option Explicit"_s << QStringList{};
    }

    void declarations()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, found);
        // The line under test stands at the top of Module1, above an empty procedure P. Asking
        // with an empty procedure returns only what that line declares.
        scratchModule(*h_, {line, QString(), u"Sub P()"_s, u"End Sub"_s});
        QCOMPARE(described(variables::GetAllVariables(u"Project1"_s, u"Module1"_s, QString(), u"Module1"_s)), found);
    }

    // Each row is a whole module whose procedure P is asked for. These modules hold no
    // module-level declarations, so only LocalVar records are expected.
    void procedures_data()
    {
        QTest::addColumn<QStringList>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("parameters") << QStringList{u"Public Function P(a As Long, b As Double) As Double"_s, u"End Function"_s}
                                    << QStringList{u"LocalVar Module1.a Long"_s, u"LocalVar Module1.b Double"_s};
        QTest::newRow("ByVal") << QStringList{u"Private Sub P(ByVal a As Long, b As String)"_s, u"End Sub"_s}
                               << QStringList{u"LocalVar Module1.a Long"_s, u"LocalVar Module1.b String"_s};
        // Optional with its default, ByVal and ByRef are passed over to reach the name, while the
        // ParamArray parameter gives no record.
        QTest::newRow("Optional, ByRef, ParamArray")
            << QStringList{u"Sub P(Optional ByVal a As Long = 1, ByRef b As Long, ParamArray c() As Variant)"_s,
                           u"End Sub"_s}
            << QStringList{u"LocalVar Module1.a Long"_s, u"LocalVar Module1.b Long"_s};
        // An array parameter is left out without stopping the parameters after it.
        QTest::newRow("array parameter first")
            << QStringList{u"Sub P(a() As Long, b As Long)"_s, u"End Sub"_s} << QStringList{u"LocalVar Module1.b Long"_s};
        // Leading spaces before Dim do not hide the declaration.
        QTest::newRow("indented Dims") << QStringList{u"Sub P()"_s, u"    Dim i As Integer, s As String"_s, u"End Sub"_s}
                                       << QStringList{u"LocalVar Module1.i Integer"_s, u"LocalVar Module1.s String"_s};
        QTest::newRow("Static") << QStringList{u"Sub P()"_s, u"    Static lngCalls As Long"_s, u"End Sub"_s}
                                << QStringList{u"LocalVar Module1.lngCalls Long"_s};
        // Lines that hold the procedure's name are no declaration.
        QTest::newRow("the name elsewhere")
            << QStringList{u"Function P(a As Long) As Long"_s,
                           u"    objBrackwell.LogEvent 16, \"A\", \"Pr\", \"C\", \"E\", \"P\", \" \", \"Low\", 1, \"NoFlag\""_s,
                           u"    P = Q(x As Long)"_s, u"End Function"_s}
            << QStringList{u"LocalVar Module1.a Long"_s};
        // The scan stops at the End line: the next procedure's Dim is not this one's.
        QTest::newRow("stops at End")
            << QStringList{u"Sub P()"_s, u"End Sub"_s, u"Sub Q()"_s, u"    Dim x As Long"_s, u"End Sub"_s} << QStringList{};
    }

    void procedures()
    {
        QFETCH(QStringList, code);
        QFETCH(QStringList, found);
        scratchModule(*h_, code);
        // P is the procedure in every row, and the component is the module itself.
        QCOMPARE(described(variables::GetAllVariables(u"Project1"_s, u"Module1"_s, u"P"_s, u"Module1"_s)), found);
    }

    // The words that say how a parameter is passed stand before its name;
    // an array keeps its parentheses, which keep it out of the list.
    void aParametersName_data()
    {
        // Columns: the parameter text, the qualified name expected back, and what that text is
        // left holding afterwards.
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("ByVal") << u"ByVal x As Long"_s << u"Module1.x"_s << u"Long"_s;
        // Without an As clause the text is left holding the bare name.
        QTest::newRow("ByRef, no type") << u"ByRef x"_s << u"Module1.x"_s << u"x"_s;
        QTest::newRow("Optional ByVal, default") << u"Optional ByVal x As Long = 1"_s << u"Module1.x"_s << u"Long"_s;
        QTest::newRow("ParamArray") << u"ParamArray x()"_s << u"Module1.x()"_s << u"x()"_s;
        QTest::newRow("array") << u"x() As Long"_s << u"Module1.x()"_s << u"Long"_s;
        QTest::newRow("letter case") << u"optional byref x As String"_s << u"Module1.x"_s << u"String"_s;
        // A passing word on its own is taken as the name.
        QTest::newRow("a word only") << u"ByVal"_s << u"Module1.ByVal"_s << u"ByVal"_s;
    }

    void aParametersName()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, name);
        QFETCH(QString, type);
        // The module supplies the "Module1." prefix that the returned name carries.
        ide::VBComponent& module = scratchModule(*h_, {u"Sub P()"_s, u"End Sub"_s});
        // The parameter is given the form of a Dim line. GetVariableName takes this string by
        // reference and rewrites it to the type, which the second compare checks.
        QString declaration = u"Dim "_s + parameter;
        QCOMPARE(variables::GetVariableName(declaration, module), name);
        QCOMPARE(declaration, type);
    }

    void anUnknownNameIsReported()
    {
        scratchModule(*h_, {u"Sub P()"_s, u"End Sub"_s});
        QStringList reports;
        // The report form is answered with Abort, and its text is kept in reports for the check
        // below.
        h_->test.script.answerForm(pressInReport(kAbortButton, &reports));
        // Module9 is not in the project, so the query is expected to report and then throw.
        QVERIFY_THROWS_EXCEPTION(guard::RuntimeFailure,
                                 variables::GetAllVariables(u"Project1"_s, u"Module9"_s, u"P"_s, u"Module9"_s));
        // value(0) gives an empty string when no report came, so the check fails with a readable
        // message rather than indexing past the end.
        QVERIFY2(reports.value(0).contains(u"GetAllVariables"_s), qPrintable(reports.value(0)));
    }

    void theListsItems()
    {
        // mlngCount is both a module variable and a parameter of P, so the list must hold two
        // items with the same text but different keys.
        scratchModule(*h_, {u"Public gstrUser As String"_s, u"Private mlngCount As Long"_s, QString(),
                            u"Sub P(mlngCount As Long)"_s, u"End Sub"_s});
        // An item present before the call, and selected. It shows that PopulateVariables keeps it
        // first and clears the selection.
        h_->ui.lvwVariables->Add(u"kept"_s, u"kept"_s, u"LocalVar"_s)->setSelected(true);
        h_->form->PopulateVariables(u"Project1"_s, u"Module1"_s, u"P"_s);
        const VariableList* list = h_->ui.lvwVariables;
        QStringList items;
        // Each item becomes "key text icon tag": the icon names the scope and the tag the type.
        for (int i = 0; i < list->count(); ++i)
            items << VariableList::Key(list->item(i)) + u' ' + list->item(i)->text() + u' '
                    + VariableList::SmallIcon(list->item(i)) + u' ' + VariableList::Tag(list->item(i));
        // The added keys carry a running number, 1 to 3, after the scope prefix and name, which
        // keeps the two mlngCount keys apart. Only the global key includes the module name.
        QCOMPARE(items, (QStringList{u"kept kept LocalVar "_s, u"Global.Module1.gstrUser1 gstrUser GlobalVar String"_s,
                                     u"Module.mlngCount2 mlngCount ModuleVar Long"_s,
                                     u"Local.mlngCount3 mlngCount LocalVar Long"_s}));
        QVERIFY(list->selectedItems().isEmpty());
    }

};

QTEST_MAIN(TestVariables)
#include "tst_variables.moc"
