// The View Options dialog over a real grid and the viewer's "Config" settings.
#include "TLViewer/dialogs/frmGridOptions.h"
#include "platform/dialogs/ScriptedDialogService.h"
#include "platform/grid/GridColumn.h"
#include "platform/grid/GridView.h"
#include "platform/registry/SettingsStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet;
using namespace tracelet::viewer;

namespace {

// Every settings read and write in these tests goes through this application and section pair, and
// configKeys lists only this section.
const QString kApp = u"BWEventViewer"_qs;
const QString kConfig = u"Config"_qs;

// Flattens the section into "key=value" strings in the order settings::all yields them, so
// comparisons check both which keys were written and their order. An empty list means nothing was
// stored.
QStringList configKeys()
{
    QStringList keys;
    for (const auto& [key, value] : settings::all(kApp, kConfig))
        keys << key + u'=' + value;
    return keys;
}

// A grid of three columns, fresh settings, a dialog script, and the autosize calls made.
struct Look {
    // The constructor points XDG_CONFIG_HOME at this directory, so each test starts from an empty
    // settings store. The directory is removed when the Look is destroyed.
    QTemporaryDir config;
    // Font answers queued with answerFont are used by the font chooser in the order given. shown
    // and takeShown read back which dialogs were opened, and takeShown also clears that record.
    dialogs::ScriptedDialogService script;
    grid::GridView grid;
    // Holds one entry per call of the autosize callback. An empty name is recorded as "<events>"
    // so that the two kinds of call can be told apart in comparisons.
    QStringList autosized;

    Look()
    {
        // This must run before the dialog touches any settings. qputenv changes the whole process
        // environment, so the value stays set until the next Look overwrites it.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QDir().mkpath(config.path() + u"/Tracelet2000"_qs);
        // Three columns make dividers() return three flags. Courier 10 is the font the tests
        // expect the grid to keep when no font is chosen, and the one Default restores.
        grid.setColumns({u"Time"_qs, u"Name"_qs, u"Variable"_qs});
        grid.setFont(QFont(u"Courier"_qs, 10));
    }

    // The lambda captures this, so it must not outlive the Look. Every test declares the Look
    // before the dialog, so the dialog is destroyed first.
    std::function<void(const QString&)> autosize()
    {
        return [this](const QString& which) { autosized << (which.isEmpty() ? u"<events>"_qs : which); };
    }

    // Collects hasDivider for each column in order, so {true, true, true} means every divider is
    // on.
    QList<bool> dividers() const
    {
        QList<bool> on;
        for (int c = 0; c < grid.columnCount(); ++c)
            on << grid.column(c).hasDivider();
        return on;
    }
};

// Differs from the grid default in family, a fractional size, bold and underline, so FontName,
// FontSize=12.5, FontBold and FontUnderline can each be checked. Italic and strikeout stay off.
QFont chosenFont()
{
    QFont font(u"Times New Roman"_qs);
    font.setPointSizeF(12.5);
    font.setBold(true);
    font.setUnderline(true);
    return font;
}

} // namespace

class TestGridOptions : public QObject {
    Q_OBJECT

private slots:
    // With an empty store both boxes open ticked. Apply then writes only ColumnDividers and
    // AutoSize, in that order, and leaves the grid font as it was.
    void withoutSettingsApplyWritesOnlyTheTwoBoxes()
    {
        Look look;
        frmGridOptions options(look.grid, look.autosize());
        QCOMPARE(options.windowTitle(), u"View Options"_qs);
        QVERIFY(options.ChkAuSize->isChecked() && options.ChkColumnDivider->isChecked());
        options.ARApply->click();
        QCOMPARE(configKeys(), (QStringList{u"ColumnDividers=True"_qs, u"AutoSize=True"_qs}));
        QCOMPARE(look.dividers(), (QList<bool>{true, true, true}));
        QCOMPARE(look.grid.font().family(), u"Courier"_qs);
        QCOMPARE(look.grid.font().pointSizeF(), 10.0);
        QVERIFY(!look.grid.font().bold() && !look.grid.font().underline());
        // Autosizing runs twice: first for "Variables", then with an empty name that is recorded
        // as "<events>".
        QCOMPARE(look.autosized, (QStringList{u"Variables"_qs, u"<events>"_qs}));
    }

    void storedBoxesAreShown_data()
    {
        QTest::addColumn<QString>("autoSize");
        QTest::addColumn<QString>("dividers");
        QTest::addColumn<bool>("autoTicked");
        QTest::addColumn<bool>("dividersTicked");
        // Each row turns off a different box, which is ticked by default. A box that ignored the
        // stored value would fail one of the two rows.
        QTest::newRow("False, True") << u"False"_qs << u"True"_qs << false << true;
        QTest::newRow("True, False") << u"True"_qs << u"False"_qs << true << false;
    }

    void storedBoxesAreShown()
    {
        QFETCH(QString, autoSize);
        QFETCH(QString, dividers);
        QFETCH(bool, autoTicked);
        QFETCH(bool, dividersTicked);
        Look look;
        // The values are saved before the dialog is built, because the boxes are expected to take
        // their state from the store when the dialog opens.
        settings::save(kApp, kConfig, u"AutoSize"_qs, autoSize);
        settings::save(kApp, kConfig, u"ColumnDividers"_qs, dividers);
        frmGridOptions options(look.grid, look.autosize());
        QCOMPARE(options.ChkAuSize->isChecked(), autoTicked);
        QCOMPARE(options.ChkColumnDivider->isChecked(), dividersTicked);
    }

    // A font chosen with ARFont reaches the grid at once and counts as one choice, but nothing is
    // written to settings until Apply.
    void aChosenFontShowsAtOnceAndIsStoredOnlyByApply()
    {
        Look look;
        frmGridOptions options(look.grid, look.autosize());
        look.script.answerFont(chosenFont());
        options.ARFont->click();
        QCOMPARE(look.script.shown().first().kind, dialogs::ScriptedDialogService::Kind::Font);
        QCOMPARE(look.grid.font().family(), u"Times New Roman"_qs);
        QCOMPARE(look.grid.font().pointSizeF(), 12.5);
        // QFontInfo reports the family actually resolved, which depends on the fonts installed on
        // the machine running the test.
        QCOMPARE(QFontInfo(look.grid.font()).family(), u"Liberation Serif"_qs);
        QVERIFY(options.fontChosen());
        QCOMPARE(options.choiceCount(), 1);
        QVERIFY(configKeys().isEmpty());
        // The choice alone triggers both autosize calls while the autosize box is ticked.
        // dividersFollowTheBox checks the unticked case.
        QCOMPARE(look.autosized.size(), 2);

        options.ARApply->click();
        // Apply appends the six font keys after the two box keys, and writes the size as "12.5".
        QCOMPARE(configKeys(),
                 (QStringList{u"ColumnDividers=True"_qs, u"AutoSize=True"_qs, u"FontName=Times New Roman"_qs,
                              u"FontBold=True"_qs, u"FontItalic=False"_qs, u"FontSize=12.5"_qs,
                              u"FontStrikethru=False"_qs, u"FontUnderline=True"_qs}));
        // Apply resets the choice count to 0, but fontChosen stays true.
        QCOMPARE(options.choiceCount(), 0);
        QVERIFY(options.fontChosen());
    }

    void theChooserIsPresetFromTheRememberedOrTheStoredFont()
    {
        Look look;
        settings::save(kApp, kConfig, u"FontName"_qs, u"Arial"_qs);
        settings::save(kApp, kConfig, u"FontSize"_qs, u"8.25"_qs);
        frmGridOptions options(look.grid, look.autosize());
        look.script.answerFont(chosenFont());
        // The answers are used in order: the first ChooseFont receives chosenFont, and the second
        // receives std::nullopt, which acts as a cancelled chooser.
        look.script.answerFont(std::nullopt);
        options.ChooseFont();
        options.ChooseFont(); // preset from the remembered font, then cancelled
        options.SaveOptions(); // writes the stored font back: the cancel reloaded it
        look.script.answerFont(std::nullopt);
        options.ChooseFont(); // count 0 after Apply: preset from the store
        // Three entries mean that every ChooseFont call opened the chooser, including the two that
        // were cancelled.
        const QList<dialogs::ScriptedDialogService::Shown> shown = look.script.takeShown();
        QCOMPARE(shown.size(), 3);
        // After the cancel and the save, both the store and the grid hold Arial at 8.25 again, not
        // the font chosen first.
        QCOMPARE(settings::get(kApp, kConfig, u"FontName"_qs), u"Arial"_qs);
        QCOMPARE(settings::get(kApp, kConfig, u"FontSize"_qs), u"8.25"_qs);
        QCOMPARE(look.grid.font().family(), u"Arial"_qs);
        QCOMPARE(look.grid.font().pointSizeF(), 8.25);
        QCOMPARE(options.rememberedFont().name, u"Arial"_qs);
    }

    // With both boxes cleared, SaveOptions turns every divider off and makes no autosize call. A
    // later font choice must keep the dividers off and still not autosize.
    void dividersFollowTheBox()
    {
        Look look;
        frmGridOptions options(look.grid, look.autosize());
        options.ChkColumnDivider->setChecked(false);
        options.ChkAuSize->setChecked(false);
        options.SaveOptions();
        QCOMPARE(look.dividers(), (QList<bool>{false, false, false}));
        QVERIFY(look.autosized.isEmpty());
        look.script.answerFont(chosenFont());
        options.ChooseFont();
        QCOMPARE(look.dividers(), (QList<bool>{false, false, false})); // a font choice leaves them off
        QVERIFY(look.autosized.isEmpty());
    }

    // Default runs after a font was chosen and with autosize unticked. It is expected to write all
    // eight keys, font keys first, and reset the boxes, the font, the dividers and the choice
    // state.
    void defaultWritesAllEightKeysAndShowsCourier()
    {
        Look look;
        // The grid already has a non-default font when the dialog opens, which shows that Default
        // does not simply restore the font it found.
        look.grid.setFont(chosenFont());
        frmGridOptions options(look.grid, look.autosize());
        options.ChkAuSize->setChecked(false);
        look.script.answerFont(chosenFont());
        options.ChooseFont();
        options.ARDefault->click();
        QCOMPARE(configKeys(),
                 (QStringList{u"FontName=Courier"_qs, u"FontBold=False"_qs, u"FontItalic=False"_qs, u"FontSize=10"_qs,
                              u"FontStrikethru=False"_qs, u"FontUnderline=False"_qs, u"ColumnDividers=True"_qs,
                              u"AutoSize=True"_qs}));
        QVERIFY(options.ChkAuSize->isChecked() && options.ChkColumnDivider->isChecked());
        QCOMPARE(look.grid.font().family(), u"Courier"_qs);
        // As with the serif check above, the resolved family depends on the installed fonts.
        QCOMPARE(QFontInfo(look.grid.font()).family(), u"Liberation Mono"_qs);
        QVERIFY(!look.grid.font().bold() && !look.grid.font().underline());
        QCOMPARE(look.dividers(), (QList<bool>{true, true, true}));
        QCOMPARE(look.autosized, (QStringList{u"Variables"_qs, u"<events>"_qs}));
        // Unlike Apply, Default clears fontChosen as well as the count.
        QVERIFY(!options.fontChosen());
        QCOMPARE(options.choiceCount(), 0);
    }
};

QTEST_MAIN(TestGridOptions)
#include "tst_gridoptions.moc"
