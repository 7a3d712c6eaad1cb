/*
 * Checks the settings dialog and the About box, each built on its own, without the tool window.
 * Stored settings are written through the settings store before a form is built, and the form's
 * Apply is checked by reading the store back. Registry values tell the About box where a system
 * information tool lives, and small shell scripts stand in as that tool. Colour and message
 * answers are scripted ahead through `test_->script`. The flags `bConfigApplied`, `bConfigOpen`
 * and `bDeleteRequested` are global, so each test that sets one clears it again before it ends.
 */
#include "tests/TLAddin/host/AddinTestEnv.h"

#include "TLAddin/monitor/ConfigFlags.h"
#include "TLAddin/monitor/frmAbout.h"
#include "TLAddin/monitor/frmConfig.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryReader.h"
#include "platform/registry/SettingsStore.h"
#include "platform/widgets/FlatPictureButton.h"
#include "platform/widgets/OptionButton.h"
#include "platform/widgets/PicturePage.h"
#include "platform/widgets/SpinButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tracelet;
using namespace tracelet::monitor;
using namespace Qt::StringLiterals;

namespace {

const QString kApp = u"Tracelet2000"_s;
const QString kSection = u"Config"_s;

// Writes one value under the same application and section that the dialog reads and that Apply
// writes, so a test can seed what a newly built form loads.
void store(const QString& key, const QString& value) { settings::save(kApp, kSection, key, value); }

// An executable shell script at `path` that creates `marker` when run.
void writeTool(const QString& path, const QString& marker)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Quoting the marker in single quotes makes the shell take it as one literal path, even with
    // spaces.
    file.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    file.close();
    // Owner-execute is added to the existing permissions so the script can be started directly
    // rather than through a shell.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Place one holds the tool's full path in its `PATH` value. Place two holds a folder in its
// `MSINFO` value, and the tool is expected there as `MSINFO32.EXE`.
const QString kPlace1 = u"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"_s;
const QString kPlace2 = u"SOFTWARE\\Microsoft\\Shared Tools Location"_s;

} // namespace

// The settings dialog and the About box, on their own.
class TestMonitorSettings : public AddinTestCase {
    Q_OBJECT

private slots:
    // With nothing stored, the form shows its defaults. Apply then writes twenty keys, and
    // comparing the whole list checks their order as well as their values. `AltColorValue`
    // -2147483633 is 0x8000000F read as a signed 32-bit number.
    void anEmptyStoreShowsTheDialogsDefaultsAndApplyWritesThemInOrder()
    {
        frmConfig form;
        QVERIFY(form.optAppProj[0]->isChecked());
        QCOMPARE(form.txtDays->text(), u"0"_s);
        QCOMPARE(form.cboTimePeriod->currentText(), u"Days"_s);
        QCOMPARE(form.txtNumber->text(), u"0"_s);
        QCOMPARE(form.txtPageHeader->text(), QString());
        QCOMPARE(form.txtPageFooter->text(), u"\\t\\p"_s);
        QVERIFY(form.chkRepeatColHeaders->isChecked());
        QVERIFY(form.chkAutoSize->isChecked());
        QVERIFY(form.chkBackBitmaps->isChecked());
        QVERIFY(!form.chkAlternatingRows->isChecked());
        QVERIFY(!form.chkAlternatingRows->isEnabled());
        QVERIFY(!form.cmdChooseColor->isEnabled());
        QVERIFY(form.chkColumnDividers->isChecked());
        QVERIFY(!form.chkRowDividers->isChecked());
        QCOMPARE(form.strGridDisplay, QString());

        // Cleared first so the check proves that Apply set it, and cleared again at the end so
        // later tests start clear.
        bConfigApplied = false;
        form.cmdApply_Click();
        QVERIFY(bConfigApplied);
        const QList<std::pair<QString, QString>> expected = {
            {u"AltRowColors"_s, u"False"_s}, {u"AutoSize"_s, u"True"_s}, {u"AltColorValue"_s, u"-2147483633"_s},
            {u"HeadRows"_s, u"0"_s}, {u"GridDisplay"_s, u"Project"_s}, {u"LastTime"_s, u"0"_s},
            {u"LastTimeBlock"_s, u"Days"_s}, {u"MostRecent"_s, u"0"_s}, {u"PrintHead"_s, QString()},
            {u"PrintFoot"_s, u"\\t\\p"_s}, {u"RepeatColHeaders"_s, u"True"_s}, {u"BackgroundBitmaps"_s, u"True"_s},
            {u"FontName"_s, u"MS Sans Serif"_s}, {u"FontBold"_s, u"False"_s}, {u"FontItalic"_s, u"False"_s},
            {u"FontSize"_s, u"8.5"_s}, {u"FontStrikethru"_s, u"False"_s}, {u"FontUnderline"_s, u"False"_s},
            {u"ColumnDividers"_s, u"True"_s}, {u"RowDividers"_s, u"False"_s}};
        QCOMPARE(settings::all(kApp, kSection), expected);
        bConfigApplied = false;
    }

    // `HeadRows` 1 ticks the second header option and survives Apply. `GridDisplay` "both" is not
    // one of the dialog's choices, so Apply writes "Project". `LastTimeBlock` "Weeks" is not in
    // the combo, so Apply writes an empty value. With `BackgroundBitmaps` off, the
    // alternating-rows box and the colour button are enabled.
    void storedValuesTheDialogDoesNotOffer()
    {
        store(u"GridDisplay"_s, u"both"_s);
        store(u"LastTimeBlock"_s, u"Weeks"_s);
        store(u"HeadRows"_s, u"1"_s);
        store(u"BackgroundBitmaps"_s, u"False"_s);
        store(u"AltRowColors"_s, u"True"_s);
        frmConfig form;
        QVERIFY(form.optColHeader[1]->isChecked());
        QVERIFY(form.chkAlternatingRows->isEnabled());
        QVERIFY(form.chkAlternatingRows->isChecked());
        QVERIFY(form.cmdChooseColor->isEnabled());
        form.cmdApply_Click();
        QCOMPARE(settings::get(kApp, kSection, u"GridDisplay"_s), u"Project"_s);
        QCOMPARE(settings::get(kApp, kSection, u"LastTimeBlock"_s), QString());
        QCOMPARE(settings::get(kApp, kSection, u"HeadRows"_s), u"1"_s);
        bConfigApplied = false;
    }

    // Days arrows step by one from the number read, with text taken as 0, so "abc" gives 1. They
    // raise a negative to 0 and are not capped at 2000, but leaving the box clamps to 0..2000 and
    // leaves "2.5" as it is. Event arrows move by 50: 19980 goes to 20000 at the cap, and 30 down
    // goes to 0. A negative start is not raised to 0, so -100 up gives -50.
    void spinArrowsAndFocusBounds_data()
    {
        QTest::addColumn<bool>("days");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("days: letters, up") << true << u"abc"_s << u"up"_s << u"1"_s;
        QTest::newRow("days: -5, up") << true << u"-5"_s << u"up"_s << u"0"_s;
        QTest::newRow("days: 2000, up") << true << u"2000"_s << u"up"_s << u"2001"_s;
        QTest::newRow("days: 2001, leave") << true << u"2001"_s << u"leave"_s << u"2000"_s;
        QTest::newRow("days: 2500, leave") << true << u"2500"_s << u"leave"_s << u"2000"_s;
        QTest::newRow("days: -3, leave") << true << u"-3"_s << u"leave"_s << u"0"_s;
        QTest::newRow("days: empty, leave") << true << QString() << u"leave"_s << u"0"_s;
        QTest::newRow("days: 2.5, leave") << true << u"2.5"_s << u"leave"_s << u"2.5"_s;
        QTest::newRow("events: 19980, up") << false << u"19980"_s << u"up"_s << u"20000"_s;
        QTest::newRow("events: 20000, up") << false << u"20000"_s << u"up"_s << u"20000"_s;
        QTest::newRow("events: 30, down") << false << u"30"_s << u"down"_s << u"0"_s;
        QTest::newRow("events: -100, up") << false << u"-100"_s << u"up"_s << u"-50"_s;
        QTest::newRow("events: 30000, leave") << false << u"30000"_s << u"leave"_s << u"20000"_s;
    }

    void spinArrowsAndFocusBounds()
    {
        QFETCH(bool, days);
        QFETCH(QString, text);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        frmConfig form;
        QLineEdit* box = days ? form.txtDays : form.txtNumber;
        box->setText(text);
        widgets::SpinButton* arrows = days ? form.spnDays : form.spnNumEvents;
        // "leave" calls the lost-focus handler directly, because the box never really had focus.
        if (action == u"up"_s)
            arrows->up->click();
        else if (action == u"down"_s)
            arrows->down->click();
        else
            days ? form.txtDays_LostFocus() : form.txtNumber_LostFocus();
        QCOMPARE(box->text(), expected);
    }

    // Unticking background bitmaps ticks and enables alternating rows and enables the colour
    // button. It does this again after the user has unticked alternating rows, as the second
    // toggle shows.
    void theRowLooksAreCoupled()
    {
        frmConfig form;
        form.chkBackBitmaps->setChecked(false);
        QVERIFY(form.chkAlternatingRows->isChecked());
        QVERIFY(form.chkAlternatingRows->isEnabled());
        QVERIFY(form.cmdChooseColor->isEnabled());
        form.chkAlternatingRows->setChecked(false);
        form.chkBackBitmaps->setChecked(true);
        form.chkBackBitmaps->setChecked(false);
        QVERIFY(form.chkAlternatingRows->isChecked()); // ticked again
    }

    // The form starts on page 1. A click at y 19 picks a page by x: 97 gives page 0, 98 gives page
    // 1 and 195 gives page 2. At y 20 the click is below the strip and page 1 stays.
    void theTabStripChoosesPagesAtItsLimits_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("page");
        QTest::newRow("97, 19") << 97.0 << 19.0 << 0;
        QTest::newRow("98, 19") << 98.0 << 19.0 << 1;
        QTest::newRow("195, 19") << 195.0 << 19.0 << 2;
        QTest::newRow("195, 20: nothing") << 195.0 << 20.0 << 1;
    }

    void theTabStripChoosesPagesAtItsLimits()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, page);
        frmConfig form;
        form.TabTo(1);
        form.pctConfig_MouseDown(1, x, y);
        QCOMPARE(form.lngCurrentPage, page);
        // The page chosen shows; the others are hidden or lie outside the client area.
        for (int i = 0; i < 3; ++i) {
            const QWidget* shown = form.pctConfig[std::size_t(i)];
            // A page counts as shown only if it is visible and overlaps the form's rect, so a page
            // moved outside the client area counts as not shown.
            QCOMPARE(shown->isVisibleTo(&form) && form.rect().intersects(shown->geometry()), i == page);
        }
    }

    // A cancelled chooser sets `colour` to 0x8000000F, the same value as the default
    // `AltColorValue`, and not back to the earlier 255. A chosen RGB(0, 0, 255) is stored with
    // blue in bits 16-23, which gives 0x00FF0000.
    void cancellingTheColourChooserLeavesTheButtonFace()
    {
        frmConfig form;
        form.colour = 255;
        test_->script.answerColour(std::nullopt);
        form.cmdChooseColor_Click();
        QCOMPARE(form.colour, qint32(0x8000000F));
        test_->script.answerColour(QColor(0, 0, 255));
        form.cmdChooseColor_Click();
        QCOMPARE(form.colour, qint32(0x00FF0000)); // blue in the highest of the three bytes
    }

    // A delete request with no application chosen sets the flag and leaves `strDeleteApplication`
    // empty. Cancel then clears `bConfigOpen`, which is set beforehand so that its clearing can be
    // seen.
    void aDeleteRequestAndTheClose()
    {
        bConfigOpen = true;
        auto* form = new frmConfig;
        form->cmdDeleteEvents_Click();
        QVERIFY(bDeleteRequested);
        QCOMPARE(strDeleteApplication, QString());
        form->cmdCancel_Click();
        QVERIFY(!bConfigOpen);
        bDeleteRequested = false;
    }

    // Both places are set, and place two points at a folder with no tool, so the marker appearing
    // shows that place one was used. The tool's path holds a space, a semicolon and `$` to check
    // that the path is passed as given.
    void aboutStartsTheToolOfPlaceOne()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(u"ran"_s);
        const QString tool = dir.filePath(u"my tools/sys info;$x.sh"_s);
        writeTool(tool, marker);
        registry::write(registry::Hive::LocalMachine, kPlace1, u"PATH"_s, tool);
        registry::write(registry::Hive::LocalMachine, kPlace2, u"MSINFO"_s, dir.filePath(u"nowhere"_s));
        frmAbout about;
        about.StartSysInfo();
        QTRY_VERIFY(QFile::exists(marker));
    }

    void aboutStartsTheToolInTheFolderOfPlaceTwo()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(u"ran"_s);
        writeTool(dir.filePath(u"tools/MSINFO32.EXE"_s), marker);
        registry::write(registry::Hive::LocalMachine, kPlace2, u"MSINFO"_s, dir.filePath(u"tools"_s));
        frmAbout about;
        about.StartSysInfo();
        QTRY_VERIFY(QFile::exists(marker));
    }

    // Place two names an existing folder without the tool, so the box shows the unavailable
    // message. The scripted answer 1 closes that message.
    void aboutSaysWhenThereIsNoTool()
    {
        QTemporaryDir dir;
        registry::write(registry::Hive::LocalMachine, kPlace2, u"MSINFO"_s, dir.path());
        test_->script.answerMessage(1);
        frmAbout about;
        about.StartSysInfo();
        QCOMPARE(test_->script.shown().last().text, u"System Information Is Unavailable At This Time"_s);
    }

    // The dialog opens centred on the tool window's window, moved inside the
    // screen when the tool window stands at its edge.
    void theDialogOpensOverItsOwnerInsideTheScreen_data()
    {
        QTest::addColumn<bool>("atTheEdge");
        QTest::newRow("owner off the screen's centre") << false;
        QTest::newRow("owner partly off at the bottom left") << true;
    }

    // At the edge, the 400x300 owner is placed 150 px left of the screen and reaches 150 px below
    // its bottom. The dialog must then touch the screen's left and bottom edges. Off the edge, the
    // centres may differ by up to 2 px of rounding.
    void theDialogOpensOverItsOwnerInsideTheScreen()
    {
        QFETCH(bool, atTheEdge);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(400, 300);
        window.move(atTheEdge ? QPoint(screen.left() - 150, screen.bottom() - 150) : screen.center() - QPoint(300, 250));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* form = new frmConfig(&window);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QRect opened = form->frameGeometry();
        // The geometry is taken before close so the checks below run on the dialog as it opened.
        form->close();
        QVERIFY(screen.contains(opened));
        if (atTheEdge) {
            QCOMPARE(opened.left(), screen.left());
            QCOMPARE(opened.bottom(), screen.bottom());
        } else {
            QVERIFY((opened.center() - window.frameGeometry().center()).manhattanLength() <= 2);
        }
    }

    // A dword comes back as signed decimal text: 0x105 gives "261" and 0xffffffff gives "-1". A
    // binary value still returns true but leaves the output untouched. A missing value returns
    // false and empties the output.
    void getKeyValueReadsNumbersAsDecimalText()
    {
        registry::write(registry::Hive::LocalMachine, u"SOFTWARE\\Test"_s, u"Small"_s, u"dword:00000105"_s);
        registry::write(registry::Hive::LocalMachine, u"SOFTWARE\\Test"_s, u"Big"_s, u"dword:ffffffff"_s);
        registry::write(registry::Hive::LocalMachine, u"SOFTWARE\\Test"_s, u"Blob"_s, u"hex:01,02"_s);
        QString value;
        QVERIFY(frmAbout::GetKeyValue(registryreader::kLocalMachine, u"SOFTWARE\\Test"_s, u"Small"_s, value));
        QCOMPARE(value, u"261"_s);
        QVERIFY(frmAbout::GetKeyValue(registryreader::kLocalMachine, u"SOFTWARE\\Test"_s, u"Big"_s, value));
        QCOMPARE(value, u"-1"_s);
        value = u"kept"_s;
        QVERIFY(frmAbout::GetKeyValue(registryreader::kLocalMachine, u"SOFTWARE\\Test"_s, u"Blob"_s, value));
        QCOMPARE(value, u"kept"_s);
        QVERIFY(!frmAbout::GetKeyValue(registryreader::kLocalMachine, u"SOFTWARE\\Test"_s, u"None"_s, value));
        QCOMPARE(value, QString());
    }
};

QTEST_MAIN(TestMonitorSettings)
#include "tst_monitorsettings.moc"
