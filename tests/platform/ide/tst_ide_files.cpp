/*
 * Tests how the IDE layer reads and writes files on disk, from the raw text layer (CP1252 decoding
 * and per-line break handling in textfile) up through ModuleSource and the
 * Vbe/VBProject/CodeModule object model. The fixture helpers are used throughout: vb6::bytes reads
 * a file, vb6::copyFixture copies a fixture folder, vb6::snapshot records a folder's contents for
 * later comparison, and vb6::errorOf runs a callable and returns the runtime error number it
 * raised. Every slot that writes files works on a copy inside its own QTemporaryDir and builds its
 * own Vbe, so no state passes from one slot to the next. Data slots named with the _data suffix
 * supply the rows for the slot of the same name without it.
 */
#include "IdeFixtures.h"

#include "platform/ide/CodePage.h"
#include "platform/ide/Cp1252.h"
#include "platform/ide/ModuleSource.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/TextFile.h"
#include "platform/ide/Vbe.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tracelet::ide;
using namespace tracelet::testing;
using namespace Qt::StringLiterals;

// Files on disk: CP1252 text, line ends, hidden header lines, and the byte
// for byte round trip of every fixture.
class TestIdeFiles : public QObject {
    Q_OBJECT

private slots:
    // Decodes all 256 byte values and encodes them back. Equality with the input shows that every
    // byte survives the round trip, including those such as 0x81 that give no printable character.
    void cp1252RoundTripsEveryByte()
    {
        QByteArray all;
        // Fills the array in ascending order, so that index i of the decoded text is the character
        // for byte i, provided each byte decodes to exactly one QChar.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = cp1252::decode(all);
        // Byte 0x80 must become U+20AC and 0x96 must become U+2013, while 0xE9 keeps its own
        // value; this shows decode applies the CP1252 table and is not a plain Latin-1 widening.
        QCOMPARE(text[0x80], QChar(0x20AC));
        QCOMPARE(text[0x96], QChar(0x2013));
        QCOMPARE(text[0xE9], QChar(0xE9));
        QCOMPARE(cp1252::encode(text), all);
        // A character outside the code page encodes to one '?'. Plain encode therefore loses data,
        // which is why the serialize call in the last test refuses such lines rather than calling
        // it.
        QCOMPARE(cp1252::encode(u"日"_s), QByteArray("?"));
    }

    // Each row pairs raw bytes with the line count that parse must report. In "mixed",
    // "a\nb\rc\r\n\r\n" gives a, b, c and one empty line, 4 in all, because CRLF counts as a
    // single break. A last line with no break still counts, so "a\r\nb" gives 2. A trailing lone
    // CR ends line "x", giving 1, and does not leave a CR waiting for an LF.
    void lineEndsAreKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lines");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << 2;
        QTest::newRow("no final break") << QByteArray("a\r\nb") << 2;
        QTest::newRow("mixed") << QByteArray("a\nb\rc\r\n\r\n") << 4;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("lone cr at end") << QByteArray("x\r") << 1;
    }

    void lineEndsAreKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, lines);
        const TextLines parsed = textfile::parse(bytes);
        // serialize must give back the identical bytes, so each parsed line has to carry its own
        // break kind, or no break at all for an unterminated last line.
        QCOMPARE(parsed.size(), lines);
        QCOMPARE(textfile::serialize(parsed), bytes);
    }

    void headerAndMemberAttributesAreHidden()
    {
        const ModuleSource source = ModuleSource::parse(vb6::bytes(vb6::fixturesDir() + u"/Payroll/clsEmployee.cls"_s));
        QCOMPARE(source.line(1), u"Option Explicit"_s);
        QCOMPARE(source.line(7), u"Public Tag As Variant"_s);
        QCOMPARE(source.line(8), QString()); // the Tag attribute line is hidden
        QCOMPARE(source.line(13), u"Public Property Get Name() As String"_s);
        QCOMPARE(source.line(14), u"    Name = mstrName"_s);
        QCOMPARE(source.count(), 35);
        // Joins every visible line and checks that no "Attribute" text remains anywhere, so
        // attribute lines between members are hidden as well as the header ones.
        QVERIFY(!source.lines().join(u'\n').contains(u"Attribute"_s));
        QCOMPARE(source.attribute(u"VB_Name"_s), u"clsEmployee"_s);
        // The key is passed in lower case and still resolves, and the value comes back without the
        // quotes that the attribute syntax places around it.
        QCOMPARE(source.attribute(u"vb_description"_s), u"One employee of the payroll."_s);
        // A class module has no designer block, so the designer class is empty.
        QVERIFY(source.designerClass().isEmpty());
    }

    void formDesignerBlockIsHidden()
    {
        const ModuleSource source = ModuleSource::parse(vb6::bytes(vb6::fixturesDir() + u"/Payroll/frmMain.frm"_s));
        QCOMPARE(source.line(1), u"Option Explicit"_s);
        QCOMPARE(source.count(), 23);
        // For a form, the designer block supplies the class and name, and its lines are excluded
        // from count() and from line numbering.
        QCOMPARE(source.designerClass(), u"VB.Form"_s);
        QCOMPARE(source.designerName(), u"frmMain"_s);
        QCOMPARE(source.line(21), u"Private Sub tmrClock_Timer()"_s);
        // The expected text contains U+2013, so the form's code lines are decoded through a code
        // page, not kept as raw bytes.
        QCOMPARE(source.line(22), QString::fromUtf8("    Caption = \"Payroll – \" & Format$(Now, \"hh:nn:ss\")"));
        const QList<DesignerControl> controls = source.designerControls();
        // Controls come back in file order. The indexed flag is true for cmdAction and false for
        // the TextBox, so it is read for each control separately.
        QCOMPARE(controls.size(), 3);
        QCOMPARE(controls[1].name, u"cmdAction"_s);
        QVERIFY(controls[1].indexed);
        QVERIFY(!controls[2].indexed);
        QCOMPARE(controls[2].className, u"VB.TextBox"_s);
    }

    void insertedLinesGoBelowHiddenAttributes()
    {
        ModuleSource source = ModuleSource::parse(vb6::bytes(vb6::fixturesDir() + u"/Payroll/clsEmployee.cls"_s));
        source.insert(14, {u"    Debug.Print \"read\""_s});
        // Latin-1 conversion is enough here because the text searched for is plain ASCII.
        const QString text = QString::fromLatin1(source.serialize());
        // The inserted line ends in CRLF because its neighbours do, even though the inserted text
        // carries no break.
        QVERIFY(text.contains(u"Attribute Name.VB_UserMemId = 0\r\n    Debug.Print \"read\"\r\n    Name = mstrName"_s));
    }

    // Inserted lines end as their neighbours do, and a file that ends without
    // a line break keeps ending without one, whatever is added and removed.
    void insertedLinesEndAsTheirNeighbours_data()
    {
        // Each row holds the original bytes, the 1-based line at which "' x" is inserted, and the
        // bytes expected after the insert. A line number one past the last line appends.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("inserted");
        QTest::newRow("lf, in the middle") << QByteArray("Sub A()\nEnd Sub\n") << 2 << QByteArray("Sub A()\n' x\nEnd Sub\n");
        QTest::newRow("lf, at the end") << QByteArray("Sub A()\nEnd Sub\n") << 3 << QByteArray("Sub A()\nEnd Sub\n' x\n");
        QTest::newRow("cr, at the start") << QByteArray("Sub A()\rEnd Sub\r") << 1 << QByteArray("' x\rSub A()\rEnd Sub\r");
        // The old last line "End Sub" gains an LF and the appended "' x" takes none, so the file
        // still ends without a break. The removal in the test must undo both changes.
        QTest::newRow("lf, no final break") << QByteArray("Sub A()\nEnd Sub") << 3 << QByteArray("Sub A()\nEnd Sub\n' x");
        QTest::newRow("crlf, no final break") << QByteArray("Sub A()\r\nEnd Sub") << 3
                                              << QByteArray("Sub A()\r\nEnd Sub\r\n' x");
        // A single line with no break has no neighbour break to copy, so the new break is CRLF.
        QTest::newRow("lone line, no final break") << QByteArray("' a") << 2 << QByteArray("' a\r\n' x");
    }

    void insertedLinesEndAsTheirNeighbours()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, line);
        QFETCH(QByteArray, inserted);
        ModuleSource source = ModuleSource::parse(code);
        source.insert(line, {u"' x"_s});
        QCOMPARE(source.serialize(), inserted);
        // Removing the same line must restore the original bytes exactly, including taking away
        // the break that the insert added to the line before.
        source.remove(line, 1);
        QCOMPARE(source.serialize(), code);
    }

    void replacingALineKeepsWhatSurroundsIt_data()
    {
        // Rows replace one visible line through CodeModule.ReplaceLine and give the bytes expected
        // after the header once the project is saved.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("member attribute stays below its declaration")
            << QByteArray("Public Property Get Name() As String\r\nAttribute Name.VB_UserMemId = 0\r\n    Name = \"x\"\r\n"
                          "End Property\r\n")
            << 1 << u"Public Property Get Name() As Variant"_s
            << QByteArray("Public Property Get Name() As Variant\r\nAttribute Name.VB_UserMemId = 0\r\n    Name = \"x\"\r\n"
                          "End Property\r\n");
        QTest::newRow("lf line end") << QByteArray("Sub A()\n    x = 1\nEnd Sub\n") << 2 << u"    x = 2"_s
                                     << QByteArray("Sub A()\n    x = 2\nEnd Sub\n");
        QTest::newRow("no final break") << QByteArray("Sub A()\r\nEnd Sub") << 2 << u"End Sub ' A"_s
                                        << QByteArray("Sub A()\r\nEnd Sub ' A");
        QTest::newRow("further lines follow the attribute")
            << QByteArray("Sub A()\nAttribute A.VB_Description = \"a\"\nEnd Sub") << 1 << u"Sub A()\r\n    ' one"_s
            << QByteArray("Sub A()\nAttribute A.VB_Description = \"a\"\n    ' one\nEnd Sub");
        // Splitting the last line keeps the file ending without a break: the added "' two" gets
        // none, and "End Sub" gets the CRLF used by the rest of the file.
        QTest::newRow("further lines at the end")
            << QByteArray("Sub A()\r\nEnd Sub") << 2 << u"End Sub\r\n' two"_s << QByteArray("Sub A()\r\nEnd Sub\r\n' two");
    }

    void replacingALineKeepsWhatSurroundsIt()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, line);
        QFETCH(QString, text);
        QFETCH(QByteArray, saved);
        const QByteArray header = "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\nAttribute VB_Name = \"clsItem\"\r\n";
        QTemporaryDir tmp;
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(tmp.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // The project file names the class and its file as "clsItem; clsItem.cls".
        write(u"P.vbp"_s, "Type=Exe\r\nClass=clsItem; clsItem.cls\r\nName=\"P\"\r\n");
        write(u"clsItem.cls"_s, header + code);
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(tmp.filePath(u"P.vbp"_s));
        project.VBComponents().Item(u"clsItem"_s).CodeModule().ReplaceLine(line, text);
        project.Save();
        // Only the file's bytes are compared. The header is prefixed to both sides, so any change
        // to it during the save would fail the test.
        QCOMPARE(vb6::bytes(tmp.filePath(u"clsItem.cls"_s)), header + saved);
    }

    void everyFixtureRoundTripsByteForByte_data()
    {
        // Rows give the fixture folder, the project or group file to open, and the number of
        // projects that opening must load; the group rows load two.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("projects");
        QTest::newRow("every form of declaration") << u"Payroll"_s << u"Payroll.vbp"_s << 1;
        QTest::newRow("instrumented") << u"Instrumented"_s << u"Inventory.vbp"_s << 1;
        QTest::newRow("damaged logging lines") << u"Damaged"_s << u"Ledger.vbp"_s << 1;
        QTest::newRow("group") << u"Group"_s << u"Suite.vbg"_s << 2;
        // Client.VBP and Server.Vbp: a project file's extension in any letter case.
        QTest::newRow("group naming its project files in capitals") << u"CapitalGroup"_s << u"Suite.vbg"_s << 2;
    }

    // Every project and component is written again, as a save writes it.
    void everyFixtureRoundTripsByteForByte()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, file);
        QFETCH(int, projects);
        QTemporaryDir tmp;
        // The fixture is copied so the test can rewrite it; the first snapshot is the reference
        // the rewritten files must match.
        const QString dir = vb6::copyFixture(fixture, tmp.path());
        const auto before = vb6::snapshot(dir);
        {
            Vbe vbe;
            // Opening must raise no runtime error, and each loaded project must start out reported
            // as saved.
            QCOMPARE(vb6::errorOf([&] { vbe.VBProjects().AddFromFile(dir + u'/' + file); }), 0);
            QCOMPARE(vbe.VBProjects().Count(), projects);
            for (VBProject& project : vbe.VBProjects()) {
                QVERIFY(project.Saved());
                // Every component and then every project is written to its own current file name,
                // so each file is regenerated from memory, not left untouched.
                for (VBComponent& component : project.VBComponents())
                    component.SaveAs(component.FileName());
                project.SaveAs(project.FileName());
            }
        }
        // This snapshot is taken only after the inner block has destroyed vbe, so anything written
        // while it was torn down is also compared.
        QCOMPARE(vb6::snapshot(dir), before);
    }

    void anEditUndoneSavesTheSameBytes()
    {
        QTemporaryDir tmp;
        const QString dir = vb6::copyFixture(u"Payroll"_s, tmp.path());
        const auto before = vb6::snapshot(dir);
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(dir + u"/Payroll.vbp"_s);
        for (VBComponent& component : project.VBComponents()) {
            CodeModule& code = component.CodeModule();
            // One string containing CRLF adds two lines, which the DeleteLines(1, 2) call below
            // removes together.
            code.InsertLines(1, u"' temporary\r\n' lines"_s);
            // CountOfLines() + 1 appends after the last line; the next call deletes that same line
            // again.
            code.InsertLines(code.CountOfLines() + 1, u"' at the end"_s);
            code.DeleteLines(code.CountOfLines(), 1);
            code.DeleteLines(1, 2);
            // The text now matches the original, yet the component reports itself unsaved. The
            // flag therefore records that edits happened, not whether the content differs.
            QVERIFY(!component.Saved());
        }
        QVERIFY(!project.Saved());
        project.Save();
        QVERIFY(project.Saved());
        // Saving the restored text writes bytes identical to the fixture, for every component of
        // the project.
        QCOMPARE(vb6::snapshot(dir), before);
    }

    void editsStayInMemoryUntilSave()
    {
        QTemporaryDir tmp;
        const QString dir = vb6::copyFixture(u"Instrumented"_s, tmp.path());
        const auto before = vb6::snapshot(dir);
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(dir + u"/Inventory.vbp"_s);
        CodeModule& code = project.VBComponents().Item(u"modStock"_s).CodeModule();
        // ReplaceLine changes only the in-memory text; the snapshot right after it shows that
        // nothing on disk moved.
        code.ReplaceLine(16, u"    LoadStock = mlngOnHand + 1"_s);
        QCOMPARE(vb6::snapshot(dir), before);
        project.Save();
        auto after = vb6::snapshot(dir);
        QCOMPARE(after.keys(), before.keys()); // no temporary file left behind
        QVERIFY(after.value(u"modStock.bas"_s).contains("    LoadStock = mlngOnHand + 1\r\nEnd Function\r\n"));
        after.remove(u"modStock.bas"_s);
        auto others = before;
        others.remove(u"modStock.bas"_s);
        // Apart from modStock.bas, every file is byte for byte unchanged, so a save writes only
        // what was edited.
        QCOMPARE(after, others);
    }

    // A file that changed on disk since it was read (another editor, version
    // control) is never overwritten silently: the environment's handler
    // overwrites it, takes it as it is now, or cancels; with no one to ask,
    // the save refuses.
    void aFileChangedOnDiskIsNotOverwrittenSilently_data()
    {
        // Rows cover both a module and the project file, each with the three answers a handler can
        // give and with no handler at all.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("answer"); // a DiskConflict; -1 for no handler
        for (const char* file : {"modStock.bas", "Inventory.vbp"}) {
            const QString name = QString::fromLatin1(file);
            QTest::addRow("%s, overwrite", file) << name << int(DiskConflict::Overwrite);
            QTest::addRow("%s, reload", file) << name << int(DiskConflict::Reload);
            QTest::addRow("%s, cancel", file) << name << int(DiskConflict::Cancel);
            // -1 stands for no handler installed, which the test checks by answer < 0.
            QTest::addRow("%s, no one to ask", file) << name << -1;
        }
    }

    void aFileChangedOnDiskIsNotOverwrittenSilently()
    {
        QFETCH(QString, file);
        QFETCH(int, answer);
        QTemporaryDir tmp;
        const QString dir = vb6::copyFixture(u"Instrumented"_s, tmp.path());
        const QString path = dir + u'/' + file;
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(dir + u"/Inventory.vbp"_s);
        CodeModule& code = project.VBComponents().Item(u"modStock"_s).CodeModule();
        const int references = project.References().Count();
        // The edit must dirty the very file that is changed on disk below. A line appended to the
        // module dirties modStock.bas, and a new reference dirties Inventory.vbp.
        if (file.endsWith(u".bas"_s))
            code.InsertLines(code.CountOfLines() + 1, u"' ours"_s);
        else
            project.References().AddFromFile(dir + u"/modTracelet.bas"_s);
        // The file on disk is replaced with its current bytes plus one extra line, so it differs
        // from what vbe read at open.
        const QByteArray theirs = vb6::bytes(path) + "' theirs\r\n";
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(theirs);
        }
        QStringList asked;
        if (answer >= 0) {
            // The handler records every file name it is asked about and returns the row's answer.
            vbe.setDiskConflictHandler([&](const QString& fileName) {
                asked << fileName;
                return DiskConflict(answer);
            });
        }
        bool saved = false;
        const int error = vb6::errorOf([&] { saved = project.Save(); });
        // With no handler the save raises error 75. With a handler it raises nothing, and the
        // handler is asked exactly once, with the full path of the changed file.
        QCOMPARE(error, answer < 0 ? 75 : 0);
        QCOMPARE(asked, answer < 0 ? QStringList() : QStringList{path});
        switch (answer) {
        case int(DiskConflict::Overwrite):
            // Overwrite writes our version over theirs, so the extra line is gone and the project
            // counts as saved.
            QVERIFY(saved);
            QVERIFY(!vb6::bytes(path).contains("theirs"));
            QVERIFY(project.Saved());
            break;
        case int(DiskConflict::Reload):
            // Reload keeps the disk bytes, drops the in-memory edit (the "' ours" line or the
            // added reference) and marks the project saved, since memory now matches the disk.
            QVERIFY(saved);
            QCOMPARE(vb6::bytes(path), theirs);
            QVERIFY(project.Saved());
            QVERIFY(!code.Lines(1, code.CountOfLines()).contains(u"' ours"_s));
            QCOMPARE(project.References().Count(), references);
            break;
        default: // cancelled, or refused: nothing written, nothing lost
            // Save returns false, the disk keeps their version, and the project stays unsaved so
            // the pending edit is not lost.
            QVERIFY(!saved);
            QCOMPARE(vb6::bytes(path), theirs);
            QVERIFY(!project.Saved());
        }
    }

    void unknownProjectLinesAreKeptAndNamesResolveWithoutCase()
    {
        Vbe vbe;
        VBProject& project = vbe.VBProjects().AddFromFile(vb6::fixturesDir() + u"/Payroll/Payroll.vbp"_s);
        // The project name comes from the project file's Name entry, not from its file name.
        QCOMPARE(project.Name(), u"PayCalc"_s);
        QCOMPARE(project.VBComponents().Count(), 4);
        // "ClsEmployee.cls" in the project file, clsEmployee.cls on disk.
        QVERIFY(project.VBComponents().Item(u"clsEmployee"_s).FileName().endsWith(u"/clsEmployee.cls"_s));
        QVERIFY(project.VBComponents().Item(u"ctlGauge"_s).FileName().endsWith(u"/Controls/ctlGauge.ctl"_s));
        // projectValue returns a line's raw value, quotes included. The expected É also shows that
        // the project file is decoded, not read as ASCII.
        QCOMPARE(project.projectValue(u"VersionCompanyName"_s), QString::fromUtf8("\"Élan Payroll Services\""));
    }

    void missingFilesAreRuntimeErrors()
    {
        QTemporaryDir tmp;
        const QString dir = vb6::copyFixture(u"Group"_s, tmp.path());
        // Removing one module of the Server project makes the whole group fail to open with error
        // 53. No project stays loaded, and none becomes active.
        QFile::remove(dir + u"/Server/modShared.bas"_s);
        Vbe vbe;
        try {
            vbe.VBProjects().AddFromFile(dir + u"/Suite.vbg"_s);
            QFAIL("opened a group with a missing file");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.number(), 53);
        }
        QCOMPARE(vbe.VBProjects().Count(), 0);
        QVERIFY(!vbe.hasActiveVBProject());
    }

    // A group lists project files. A member that is a group (the group
    // itself, one that lists this one back, another group, a group under a
    // project file's name) or no project file at all refuses the whole group,
    // as a missing member does, and no file is ever written as a project.
    void aGroupMemberThatIsNoProjectFileIsRefused_data()
    {
        // Rows give the file to open, the name the error message must contain, replacement bytes
        // for Suite.vbg and bytes to write at the member's path. An empty value leaves that file
        // as the fixture has it.
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("suite");
        QTest::addColumn<QByteArray>("other");
        const QByteArray head = "VBGROUP 5.0\r\nStartupProject=Client\\Client.vbp\r\n";
        // The group lists itself as a project, so reading it as a project would read the group
        // again.
        QTest::newRow("the group itself") << u"Suite.vbg"_s << u"Suite.vbg"_s << head + "Project=Suite.vbg\r\n"
                                          << QByteArray();
        QTest::newRow("a group listing it back")
            << u"Suite.vbg"_s << u"Other.vbg"_s << head + "Project=Other.vbg\r\n"
            << QByteArray("VBGROUP 5.0\r\nProject=Suite.vbg\r\n");
        QTest::newRow("another group") << u"Suite.vbg"_s << u"Other.VBG"_s << head + "Project=Other.VBG\r\n"
                                       << QByteArray("VBGROUP 5.0\r\nStartupProject=Server\\Server.vbp\r\n");
        // The member has a project file's extension but a group's content, so it must be told
        // apart by its content, not its name.
        QTest::newRow("a group named as a project")
            << u"Suite.vbg"_s << u"Other.vbp"_s << head + "Project=Other.vbp\r\n"
            << QByteArray("VBGROUP 5.0\r\nStartupProject=Server\\Server.vbp\r\n");
        QTest::newRow("a module") << u"Suite.vbg"_s << u"modMain.bas"_s << head + "Project=Server\\modMain.bas\r\n"
                                  << QByteArray();
        // Suite.vbg stays as in the fixture; the group content is opened directly through a .vbp
        // name.
        QTest::newRow("a group opened as a project")
            << u"Other.vbp"_s << u"Other.vbp"_s << QByteArray()
            << QByteArray("VBGROUP 5.0\r\nStartupProject=Server\\Server.vbp\r\n");
    }

    void aGroupMemberThatIsNoProjectFileIsRefused()
    {
        QFETCH(QString, open);
        QFETCH(QString, member);
        QFETCH(QByteArray, suite);
        QFETCH(QByteArray, other);
        QTemporaryDir tmp;
        const QString dir = vb6::copyFixture(u"Group"_s, tmp.path());
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(dir + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        if (!suite.isEmpty())
            write(u"Suite.vbg"_s, suite);
        if (!other.isEmpty())
            write(member, other);
        // The snapshot is taken after the test's own writes, so the final comparison shows that
        // vbe itself wrote nothing.
        const auto before = vb6::snapshot(dir);
        Vbe vbe;
        try {
            // If AddFromFile did not throw, the loop below adds a module and saves, so the final
            // snapshot would show the write in addition to the QFAIL.
            vbe.VBProjects().AddFromFile(dir + u'/' + open);
            // What the fault did next: the member, open as a project, took a
            // module and was saved.
            for (VBProject& project : vbe.VBProjects()) {
                project.VBComponents().Add(StdModule).setName(u"modTracelet"_s);
                project.Save();
            }
            QFAIL("opened a file that is no project file as a project");
        } catch (const RuntimeError& e) {
            // The error carries the InvalidFileFormat number, and its message names the offending
            // member and says it is not a project file.
            QCOMPARE(e.number(), int(InvalidFileFormat));
            QVERIFY2(e.message().contains(member) && e.message().contains(u"not a project file"_s),
                     qPrintable(e.message()));
        }
        QCOMPARE(vbe.VBProjects().Count(), 0);
        QVERIFY(!vbe.hasActiveVBProject());
        QCOMPARE(vb6::snapshot(dir), before);
    }

    // Only a regular file of a sensible size is read: anything else named as
    // a component is refused as a folder is, and the project is not opened.
    void aComponentThatIsNoFileIsRefused_data()
    {
        // Each kind replaces modStock.bas with something that is not a regular file of acceptable
        // size; the two device names are used as symbolic link targets.
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a FIFO") << u"fifo"_s;
        QTest::newRow("a link to /dev/zero") << u"/dev/zero"_s;
        QTest::newRow("a link to /dev/urandom") << u"/dev/urandom"_s;
        QTest::newRow("a file too large") << u"large"_s;
    }

    void aComponentThatIsNoFileIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const QString dir = vb6::copyFixture(u"Instrumented"_s, tmp.path());
        const QString component = dir + u"/modStock.bas"_s;
        QVERIFY(QFile::remove(component));
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(component));
        } else if (kind == u"fifo"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(component).constData(), 0600), 0);
        } else if (kind == u"large"_s) {
            QFile file(component);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is one byte over textfile::kMaxFileBytes, just past the size limit.
            QVERIFY(file.resize(textfile::kMaxFileBytes + 1)); // sparse: nothing is written
        } else {
            // On this platform QFile::link creates a symbolic link, so the component path points
            // at the device file.
            QVERIFY(QFile::link(kind, component));
        }
        Vbe vbe;
        // Each kind makes opening fail with error 75 and leaves no project loaded.
        QCOMPARE(vb6::errorOf([&] { vbe.VBProjects().AddFromFile(dir + u"/Inventory.vbp"_s); }), 75);
        QCOMPARE(vbe.VBProjects().Count(), 0);
    }

    // A project in its code page: a file and procedure named in it, a line
    // of codes that do not read back one to one (undefined bytes, a
    // character with two codes, a cut-off character), a line the code page
    // holds and one it cannot.
    void aProjectIsReadAndWrittenInItsCodePage_data()
    {
        // Columns hold names and lines as text and as their bytes in the row's code page. oddBytes
        // is a line whose bytes do not decode one to one; unheld is a comment line, and unheldName
        // a module name, with characters the code page lacks.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QByteArray>("moduleBytes");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QByteArray>("procedureBytes");
        QTest::addColumn<QByteArray>("oddBytes");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QByteArray>("heldBytes");
        QTest::addColumn<QString>("unheld");
        QTest::addColumn<QString>("unheldName");

        QTest::newRow("1252 Western") << 1252 << u"modÉté"_s << QByteArray("mod\xC9t\xE9") << u"Café"_s
                                      << QByteArray("Caf\xE9") << QByteArray("\x81\x8D\x90") << u"' naïve – ok"_s
                                      << QByteArray("' na\xEFve \x96 ok") << u"' Привет"_s << u"modПривет"_s;
        QTest::newRow("1251 Cyrillic") << 1251 << u"modДанные"_s << QByteArray("mod\xC4\xE0\xED\xED\xFB\xE5")
                                       << u"Расчёт"_s << QByteArray("\xD0\xE0\xF1\xF7\xB8\xF2") << QByteArray("\x98")
                                       << u"' Привет"_s << QByteArray("' \xCF\xF0\xE8\xE2\xE5\xF2") << u"' école"_s << u"modCafé"_s;
        // 表 and ソ end in the byte of '\', which a path must not split at;
        // 0xED40 is also written 0xFA5C; 0x80 is undefined; 0x93 is cut off.
        QTest::newRow("932 Japanese") << 932 << u"mod日本"_s << QByteArray("mod\x93\xFA\x96\x7B") << u"表示"_s
                                      << QByteArray("\x95\x5C\x8E\xA6") << QByteArray("\xED\x40\x80\x93")
                                      << u"' ソ"_s << QByteArray("' \x83\x5C") << u"' ¥"_s << u"modÉté"_s;
        QTest::newRow("936 Simplified Chinese") << 936 << u"mod数据"_s << QByteArray("mod\xCA\xFD\xBE\xDD") << u"计算"_s
                                     << QByteArray("\xBC\xC6\xCB\xE3") << QByteArray("\xFF") << u"' 中文"_s
                                     << QByteArray("' \xD6\xD0\xCE\xC4") << u"' 한"_s << u"mod한국"_s;
        QTest::newRow("949 Korean") << 949 << u"mod자료"_s << QByteArray("mod\xC0\xDA\xB7\xE1") << u"계산"_s
                                    << QByteArray("\xB0\xE8\xBB\xEA") << QByteArray("\xFF") << u"' 한국"_s
                                    << QByteArray("' \xC7\xD1\xB1\xB9") << u"' ก"_s << u"modก"_s;
        // 計 ends in the byte of 'p'.
        QTest::newRow("950 Traditional Chinese") << 950 << u"mod資料"_s << QByteArray("mod\xB8\xEA\xAE\xC6") << u"計算"_s
                                     << QByteArray("\xAD\x70\xBA\xE2") << QByteArray("\xFF") << u"' 中文"_s
                                     << QByteArray("' \xA4\xA4\xA4\xE5") << u"' 한"_s << u"mod한국"_s;
    }

    void aProjectIsReadAndWrittenInItsCodePage()
    {
        QFETCH(int, codePage);
        QFETCH(QString, module);
        QFETCH(QByteArray, moduleBytes);
        QFETCH(QString, procedure);
        QFETCH(QByteArray, procedureBytes);
        QFETCH(QByteArray, oddBytes);
        QFETCH(QString, held);
        QFETCH(QByteArray, heldBytes);
        QFETCH(QString, unheld);
        QFETCH(QString, unheldName);
        QTemporaryDir tmp;
        const QByteArray head = "Attribute VB_Name = \"" + moduleBytes + "\"\r\nOption Explicit\r\n";
        const QByteArray tail = "' " + oddBytes + "\r\nPublic Sub " + procedureBytes + "()\r\nEnd Sub\r\n";
        const QByteArray projectBytes = "Type=Exe\r\nModule=" + moduleBytes + "; " + moduleBytes + ".bas\r\nName=\"Words\"\r\n";
        const QString file = tmp.filePath(module + u".bas"_s);
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        write(file, head + tail);
        write(tmp.filePath(u"Words.vbp"_s), projectBytes);
        // unheld.mid(2) drops the leading "' ". For the 1252 row "' Привет" gives "Привет.tlb", an
        // existing file whose name the code page cannot hold.
        write(tmp.filePath(unheld.mid(2) + u".tlb"_s), QByteArray());
        const auto before = vb6::snapshot(tmp.path());

        Vbe vbe;
        // The code page is set before AddFromFile, so the project and module files are decoded
        // with it from the start.
        vbe.setCodePage(CodePage(codePage));
        VBProject& project = vbe.VBProjects().AddFromFile(tmp.filePath(u"Words.vbp"_s));
        VBComponent& component = project.VBComponents().Item(1);
        QCOMPARE(component.Name(), module);
        CodeModule& code = component.CodeModule();
        int kind = 0;
        // ProcOfLine also returns the procedure kind through its second argument; only the name is
        // checked here.
        QCOMPARE(code.ProcOfLine(3, kind), procedure);
        QCOMPARE(code.ProcBodyLine(procedure, ProcKindProc), 3);

        code.InsertLines(2, held);
        project.Save();
        // The held line is saved as its bytes in the code page, placed before the odd-bytes line.
        // The odd bytes themselves come back unchanged even though they do not decode one to one.
        QCOMPARE(vb6::bytes(file), head + heldBytes + "\r\n" + tail);
        code.DeleteLines(2, 1);
        project.Save();
        // Deleting the inserted line and saving again must restore every file, the project file
        // and the .tlb included, byte for byte.
        QCOMPARE(vb6::snapshot(tmp.path()), before);

        // Refused where it would get in; nothing changes.
        const QString lines = code.Lines(1, code.CountOfLines());
        // Each call would bring in a character the code page lacks. The ReplaceLine call puts a
        // held first line before the unheld one, so the check below also shows that no part of a
        // refused replacement is applied.
        const std::function<void()> refusals[] = {
            [&] { code.InsertLines(1, unheld); },
            [&] { code.ReplaceLine(2, held + u"\r\n"_s + unheld); },
            [&] { component.setName(unheldName); },
            [&] { project.References().AddFromFile(tmp.filePath(unheld.mid(2) + u".tlb"_s)); },
        };
        for (const auto& refusal : refusals)
            QCOMPARE(vb6::errorOf(refusal), int(InvalidCall));
        QCOMPARE(code.Lines(1, code.CountOfLines()), lines);
        QCOMPARE(component.Name(), module);
        QCOMPARE(project.References().Count(), 0);
        // The project is still reported as saved, so a refused call does not mark it as edited.
        QVERIFY(project.Saved());
        try {
            code.InsertLines(1, unheld);
            QFAIL("inserted a line the code page cannot hold");
        } catch (const RuntimeError& e) {
            // The message names the code page number and the first character after the "' "
            // prefix.
            QVERIFY2(e.message().contains(QStringLiteral("code page %1 cannot hold the character \"%2\"")
                                              .arg(codePage)
                                              .arg(unheld[2])),
                     qPrintable(e.message()));
        }
    }

    // A line that reaches a save without passing the checks above is never
    // written with '?' in it.
    void aLineTheCodePageCannotHoldIsNeverWritten()
    {
        TextLines lines = textfile::parse("a\r\nb\r\n", CodePage(1251));
        lines[1].text = u"é"_s;
        try {
            textfile::serialize(lines, CodePage(1251), u"P.vbp"_s);
            QFAIL("wrote a line the code page cannot hold");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.number(), int(InvalidCall));
            // The message gives the file name passed to serialize, the 1-based line number, the
            // character and its code point.
            QVERIFY2(e.message().contains(u"P.vbp, line 2: code page 1251 cannot hold the character \"é\" (U+00E9)"_s),
                     qPrintable(e.message()));
        }
        // A code page number that is not supported is refused at construction with InvalidCall.
        QCOMPARE(vb6::errorOf([] { CodePage(4711); }), int(InvalidCall));
    }
};

// QTEST_MAIN supplies main and runs each private slot with its _data rows. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestIdeFiles)
#include "tst_ide_files.moc"
