/*
 * Builds the modeless settings window, fills it from the stored "Config" settings and writes them
 * back on Apply. The constructor lays out three picture pages with their controls, connects the
 * handlers and only then runs Form_Load, so loaded values that change a box or option fire the
 * same handlers a user click would. Option clicks, the colour and font dialogs keep the working
 * state in strGridDisplay, intHeadRows, colour and font, which Apply saves together with the
 * controls' own values. The number boxes are cleaned when they lose focus and when their spin
 * arrows are used. Most handlers run as numbered steps under addin::handler or addin::procedure
 * with module name kModule.
 */
#include "TLAddin/monitor/frmConfig.h"

#include "BWDB/client/LogsProxy.h"
#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/monitor/ConfigFlags.h"
#include "TLAddin/monitor/ConfigSettings.h"
#include "TLAddin/monitor/frmAbout.h"
#include "TLAddin/monitor/objLogs.h"
#include "platform/dialogs/DialogService.h"
#include "platform/dialogs/Placement.h"
#include "platform/looks/Colours.h"
#include "platform/looks/StoredText.h"
#include "platform/widgets/FlatPictureButton.h"
#include "platform/widgets/OptionButton.h"
#include "platform/widgets/PicturePage.h"
#include "platform/widgets/SortedCombo.h"
#include "platform/widgets/SpinButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>

#include <optional>

namespace tracelet::monitor {

namespace {

// Used both as the window's object name and as the module under which every handler reports.
const QString kModule = QStringLiteral("frmConfig");
// The tab boundaries 98 and 195 and the strip height 20 are the same numbers pctConfig_MouseDown
// tests, so a change here must be made there too.
const widgets::TabStrip kStrip{{QStringLiteral("Events"), QStringLiteral("Printing"), QStringLiteral("Grid")}, {98, 195}, 20};
constexpr QPoint kPageAt{6, 6};
constexpr QPoint kAway{1000, 1000}; // pages not yet shown lie outside the client area
const looks::StoredFont kFontPreset{QStringLiteral("MS Sans Serif"), 8.5f};

// Any exception from looks::toSingle counts as not numeric, so an empty box or text like "abc"
// gives false.
bool isNumeric(const QString& text)
{
    try {
        looks::toSingle(text);
        return true;
    } catch (...) {
        return false;
    }
}

// Returns the widget it was given, so creation, naming and placement fit in one assignment.
template <typename W>
W* placed(W* widget, const char* name, QRect where)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(where);
    return widget;
}

} // namespace

frmConfig::frmConfig(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(kModule);
    // Closing therefore deletes the window, and both closeEvent and the destructor reach
    // Form_Unload; the unloaded_ flag keeps the second call from repeating its work.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Configure Tracelet 2000"));
    // Every page starts at kAway and is brought in only by TabTo; each forwards its MouseDown with
    // its own index.
    for (int i = 0; i < 3; ++i) {
        pctConfig[std::size_t(i)] = new widgets::PicturePage(kStrip, i, this);
        pctConfig[std::size_t(i)]->setObjectName(QStringLiteral("pctConfig_%1").arg(i));
        pctConfig[std::size_t(i)]->setGeometry(QRect(kAway, QSize(294, 200)));
        connect(pctConfig[std::size_t(i)], &widgets::PicturePage::MouseDown, this,
                [this, i](int, int, double x, double y) { pctConfig_MouseDown(i, x, y); });
    }
    // Controls must exist before connectHandlers, and handlers before Form_Load, because loading
    // relies on toggled signals to fill strGridDisplay and intHeadRows and to link the row
    // options.
    createPage0();
    createPage1();
    createPage2();
    createButtons();
    connectHandlers();
    Form_Load();
    // Over the tool window and inside the screen, wherever the tool window stands.
    dialogs::place(*this, owner);
}

// After a close the flag is already set, so this returns at once.
frmConfig::~frmConfig()
{
    Form_Unload();
}

void frmConfig::createPage0()
{
    QWidget* page = pctConfig[0];
    // Each label stands clear above its controls, each option's caption clear of the next option.
    pctConfig[0]->setLabels({{{8, 26}, QStringLiteral("Show")},
                             {{8, 70}, QStringLiteral("Events of the last")},
                             {{8, 114}, QStringLiteral("Most recent events (0 = all)")},
                             {{8, 158}, QStringLiteral("Delete the events of")}});
    // The order Project, Application, Both must match the choices in optAppProj_Click and the list
    // in Form_Load, since all three use the same index.
    const char* names[] = {"optAppProj_0", "optAppProj_1", "optAppProj_2"};
    const char* texts[] = {"Project", "Application", "Both"};
    const QRect optionPlaces[] = {{8, 44, 80, 20}, {90, 44, 104, 20}, {200, 44, 80, 20}};
    for (int i = 0; i < 3; ++i) {
        optAppProj[std::size_t(i)] = placed(new widgets::OptionButton(page), names[i], optionPlaces[i]);
        optAppProj[std::size_t(i)]->setText(QString::fromLatin1(texts[i]));
    }
    txtDays = placed(new QLineEdit(page), "txtDays", {8, 88, 50, 20});
    spnDays = placed(new widgets::SpinButton(page), "spnDays", {60, 88, 16, 20});
    cboTimePeriod = placed(new QComboBox(page), "cboTimePeriod", {84, 88, 90, 20});
    txtNumber = placed(new QLineEdit(page), "txtNumber", {8, 132, 50, 20});
    spnNumEvents = placed(new widgets::SpinButton(page), "spnNumEvents", {60, 132, 16, 20});
    // The list starts empty and is filled each time the box gains focus, through
    // cboDelApps_GotFocus.
    cboDelApps = placed(new widgets::SortedCombo(page), "cboDelApps", {8, 176, 180, 20});
    cmdDeleteEvents = placed(new widgets::FlatPictureButton(QStringLiteral("Delete"), page), "cmdDeleteEvents",
                             {196, 174, 75, 25});
}

void frmConfig::createPage1()
{
    QWidget* page = pctConfig[1];
    // The footer default "\t\p" read in Form_Load uses these two escapes.
    pctConfig[1]->setLabels({{{8, 28}, QStringLiteral("Page header")},
                             {{8, 76}, QStringLiteral("Page footer")},
                             {{200, 28}, QStringLiteral("\\t = Tab")},
                             {{200, 46}, QStringLiteral("\\p = Page")}});
    txtPageHeader = placed(new QLineEdit(page), "txtPageHeader", {8, 46, 180, 20});
    txtPageFooter = placed(new QLineEdit(page), "txtPageFooter", {8, 94, 180, 20});
    chkRepeatColHeaders = placed(new QCheckBox(QStringLiteral("Repeat column headers"), page), "chkRepeatColHeaders",
                                 {8, 126, 200, 20});
}

void frmConfig::createPage2()
{
    QWidget* page = pctConfig[2];
    optColHeader[0] = placed(new widgets::OptionButton(page), "optColHeader_0", {8, 28, 130, 20});
    optColHeader[0]->setText(QStringLiteral("One line per row"));
    optColHeader[1] = placed(new widgets::OptionButton(page), "optColHeader_1", {140, 28, 130, 20});
    optColHeader[1]->setText(QStringLiteral("Wrap long cells"));
    chkAutoSize = placed(new QCheckBox(QStringLiteral("Auto size"), page), "chkAutoSize", {8, 54, 130, 20});
    // The boxes as wide as their captions, the buttons clear of them.
    chkBackBitmaps = placed(new QCheckBox(QStringLiteral("Background pictures"), page), "chkBackBitmaps", {8, 76, 155, 20});
    chkAlternatingRows = placed(new QCheckBox(QStringLiteral("Alternate row colours"), page), "chkAlternatingRows",
                                {8, 98, 155, 20});
    chkColumnDividers = placed(new QCheckBox(QStringLiteral("Column Dividers"), page), "chkColumnDividers", {8, 120, 155, 20});
    chkRowDividers = placed(new QCheckBox(QStringLiteral("Row Dividers"), page), "chkRowDividers", {8, 142, 155, 20});
    cmdChooseColor = placed(new widgets::FlatPictureButton(QStringLiteral("Colour..."), page), "cmdChooseColor",
                            {172, 96, 75, 25});
    cmdResetColor = placed(new widgets::FlatPictureButton(QStringLiteral("Reset"), page), "cmdResetColor", {172, 124, 75, 25});
    cmdChooseFont = placed(new widgets::FlatPictureButton(QStringLiteral("Font..."), page), "cmdChooseFont", {172, 52, 75, 25});
    // As designed: the first options chosen, alternate rows ticked.
    optAppProj[0]->setChecked(true);
    optColHeader[0]->setChecked(true);
    chkAlternatingRows->setChecked(true);
}

void frmConfig::createButtons()
{
    cmdShowAbout = placed(new widgets::FlatPictureButton(QStringLiteral("About"), this), "cmdShowAbout", {6, 214, 75, 25});
    cmdCancel = placed(new widgets::FlatPictureButton(QStringLiteral("Close"), this), "cmdCancel", {144, 214, 75, 25});
    cmdApply = placed(new widgets::FlatPictureButton(QStringLiteral("Apply"), this), "cmdApply", {225, 214, 75, 25});
    setFixedSize(306, 247);
}

void frmConfig::connectHandlers()
{
    // toggled fires for the button switched off as well as the one switched on; acting only on
    // "on" runs each click's handler once.
    for (int i = 0; i < 3; ++i)
        connect(optAppProj[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optAppProj_Click(i);
        });
    for (int i = 0; i < 2; ++i)
        connect(optColHeader[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optColHeader_Click(i);
        });
    connect(spnDays, &widgets::SpinButton::SpinUp, this, &frmConfig::spnDays_SpinUp);
    connect(spnDays, &widgets::SpinButton::SpinDown, this, &frmConfig::spnDays_SpinDown);
    connect(spnNumEvents, &widgets::SpinButton::SpinUp, this, &frmConfig::spnNumEvents_SpinUp);
    connect(spnNumEvents, &widgets::SpinButton::SpinDown, this, &frmConfig::spnNumEvents_SpinDown);
    connect(chkBackBitmaps, &QCheckBox::toggled, this, &frmConfig::chkBackBitmaps_Click);
    connect(chkAlternatingRows, &QCheckBox::toggled, this, &frmConfig::chkAlternatingRows_Click);
    connect(cmdChooseColor, &QAbstractButton::clicked, this, &frmConfig::cmdChooseColor_Click);
    connect(cmdResetColor, &QAbstractButton::clicked, this, &frmConfig::cmdResetColor_Click);
    connect(cmdChooseFont, &QAbstractButton::clicked, this, &frmConfig::cmdChooseFont_Click);
    connect(cmdDeleteEvents, &QAbstractButton::clicked, this, &frmConfig::cmdDeleteEvents_Click);
    connect(cmdShowAbout, &QAbstractButton::clicked, this, &frmConfig::cmdShowAbout_Click);
    connect(cmdCancel, &QAbstractButton::clicked, this, &frmConfig::cmdCancel_Click);
    connect(cmdApply, &QAbstractButton::clicked, this, &frmConfig::cmdApply_Click);
    // Only these three widgets are watched; eventFilter turns their focus changes into the
    // LostFocus and GotFocus handlers.
    for (QWidget* box : {static_cast<QWidget*>(txtDays), static_cast<QWidget*>(txtNumber), static_cast<QWidget*>(cboDelApps)})
        box->installEventFilter(this);
}

// The event is always passed on to the base filter, so the watched widget still handles its own
// focus change.
bool frmConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == txtDays)
        txtDays_LostFocus();
    else if (event->type() == QEvent::FocusOut && watched == txtNumber)
        txtNumber_LostFocus();
    else if (event->type() == QEvent::FocusIn && watched == cboDelApps)
        cboDelApps_GotFocus();
    return QWidget::eventFilter(watched, event);
}

// ---- Load and unload -----------------------------------------------------------

void frmConfig::Form_Load()
{
    // get reads one setting with a default; truth converts the stored text to a bool through the
    // same text form Apply writes.
    addin::handler(kModule, QStringLiteral("Form_Load"), [this](guard::Procedure& p) {
        const auto get = [](const char* key, const QString& defaultValue) {
            return config::get(QString::fromLatin1(key), defaultValue);
        };
        const auto truth = [&](const char* key, bool defaultValue) {
            return looks::toBoolean(get(key, looks::booleanText(defaultValue)));
        };
        // lngCurrentPage is still 0 here, so TabTo only brings page 0 in and hides nothing.
        p(2, [this] { TabTo(0); });
        p(3, [&] {
            const QString display = get("GridDisplay", QStringLiteral("Project"));
            const QStringList options = {QStringLiteral("Project"), QStringLiteral("Application"), QStringLiteral("Both")};
            // A stored value outside the three names leaves the designed choice; "Project" is
            // already checked, so it fires no toggle either.
            if (options.contains(display))
                optAppProj[std::size_t(options.indexOf(display))]->setChecked(true);
        });
        p(4, [&] { txtDays->setText(get("LastTime", QStringLiteral("0"))); });
        p(5, [&] {
            cboTimePeriod->clear();
            cboTimePeriod->addItems({QStringLiteral("Days"), QStringLiteral("Hours"), QStringLiteral("Minutes")});
        });
        // An unknown stored name gives findText -1 and no selection, which Apply then saves as
        // empty text.
        p(6, [&] { cboTimePeriod->setCurrentIndex(cboTimePeriod->findText(get("LastTimeBlock", QStringLiteral("Days")))); });
        p(7, [&] { txtNumber->setText(get("MostRecent", QStringLiteral("0"))); });
        p(8, [&] { chkAutoSize->setChecked(truth("Autosize", true)); });
        p(9, [&] {
            txtPageHeader->setText(get("PrintHead", QString()));
            txtPageFooter->setText(get("PrintFoot", QStringLiteral("\\t\\p")));
        });
        p(10, [&] { chkRepeatColHeaders->setChecked(truth("RepeatColHeaders", true)); });
        p(11, [&] {
            // Stored true equals the designed state and fires nothing, so step 11 sets the colour
            // button directly; stored false toggles and disables both colour buttons.
            chkAlternatingRows->setChecked(truth("AltRowColors", false));
            cmdChooseColor->setEnabled(chkAlternatingRows->isChecked());
        });
        p(12, [&] { colour = looks::toLong(get("AltColorValue", QString::number(looks::kButtonFace))); });
        p(13, [&] { font = looks::readFont(config::kApplication, config::kSection, kFontPreset); });
        p(14, [&] {
            const qint32 headRows = looks::toLong(get("HeadRows", QStringLiteral("0")));
            // Only 0 and 1 name an option; for example a stored 2 fails here before any option is
            // touched.
            if (headRows < 0 || headRows > 1)
                throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
            optColHeader[std::size_t(headRows)]->setChecked(true);
        });
        p(15, [&] {
            // This runs after step 11 on purpose: with the default true the box goes from
            // unchecked to checked, chkBackBitmaps_Click unticks and disables alternating rows,
            // and the loaded alternating-rows value is overridden.
            chkBackBitmaps->setChecked(truth("BackgroundBitmaps", true));
            chkColumnDividers->setChecked(truth("ColumnDividers", true));
            chkRowDividers->setChecked(truth("RowDividers", false));
        });
    });
}

void frmConfig::Form_Unload()
{
    // closeEvent and the destructor both call this, so closed is emitted once per window.
    if (unloaded_)
        return;
    unloaded_ = true;
    bConfigOpen = false;
    emit closed();
}

void frmConfig::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmConfig::cmdCancel_Click()
{
    addin::handler(kModule, QStringLiteral("cmdCancel_Click"), [this](guard::Procedure& p) { p(1, [this] { close(); }); });
}

void frmConfig::cmdShowAbout_Click()
{
    addin::handler(kModule, QStringLiteral("cmdShowAbout_Click"), [this](guard::Procedure& p) {
        p(1, [this] {
            // The About box lives on the stack and is gone when the modal run returns.
            frmAbout about(this);
            dialogs::service().exec(about);
        });
    });
}

// ---- Apply ---------------------------------------------------------------------

void frmConfig::cmdApply_Click()
{
    addin::handler(kModule, QStringLiteral("cmdApply_Click"), [this](guard::Procedure& p) {
        const auto save = [](const char* key, const QString& value) { config::save(QString::fromLatin1(key), value); };
        const auto truth = [](bool value) { return looks::booleanText(value); };
        p(1, [this] {
            // Empty when no option toggled since opening, as with a stored or designed "Project".
            if (strGridDisplay.isEmpty())
                strGridDisplay = QStringLiteral("Project");
        });
        p(2, [&] { save("AltRowColors", truth(chkAlternatingRows->isChecked())); });
        p(3, [&] { save("AutoSize", truth(chkAutoSize->isChecked())); });
        p(4, [&] { save("AltColorValue", QString::number(colour)); });
        p(5, [&] { save("HeadRows", QString::number(intHeadRows)); });
        p(6, [&] { save("GridDisplay", strGridDisplay); });
        p(7, [&] { save("LastTime", txtDays->text()); });
        // With no selection the saved value is empty, not the combo's edit text.
        p(8, [&] { save("LastTimeBlock", cboTimePeriod->currentIndex() < 0 ? QString() : cboTimePeriod->currentText()); });
        p(9, [&] { save("MostRecent", txtNumber->text()); });
        p(10, [&] { save("PrintHead", txtPageHeader->text()); });
        p(11, [&] { save("PrintFoot", txtPageFooter->text()); });
        p(12, [&] { save("RepeatColHeaders", truth(chkRepeatColHeaders->isChecked())); });
        p(13, [&] { save("BackgroundBitmaps", truth(chkBackBitmaps->isChecked())); });
        p(14, [&] { save("FontName", font.name); });
        p(15, [&] { save("FontBold", truth(font.bold)); });
        p(16, [&] { save("FontItalic", truth(font.italic)); });
        p(17, [&] { save("FontSize", looks::singleText(font.size)); });
        p(18, [&] { save("FontStrikethru", truth(font.strikethru)); });
        p(19, [&] { save("FontUnderline", truth(font.underline)); });
        p(20, [&] { save("ColumnDividers", truth(chkColumnDividers->isChecked())); });
        p(21, [&] { save("RowDividers", truth(chkRowDividers->isChecked())); });
        p(22, [] { bConfigApplied = true; });
        // The delete choice is cleared after every Apply.
        p(23, [this] { cboDelApps->setCurrentIndex(-1); });
        emit applied();
    });
}

// ---- Pages ---------------------------------------------------------------------

void frmConfig::TabTo(qint32 Index)
{
    // at() throws for an index outside 0..2 before any step runs.
    addin::procedure(kModule, QStringLiteral("TabTo"), [&](guard::Procedure& p) {
        widgets::PicturePage* page = pctConfig.at(std::size_t(Index));
        p(1, [&] {
            // Moving from kAway into the client area, then raising, puts the page above the
            // others.
            page->move(kPageAt);
            page->raise();
            page->setVisible(true);
        });
        p(2, [&] {
            // Choosing the page already shown must not hide it.
            if (Index != lngCurrentPage)
                pctConfig.at(std::size_t(lngCurrentPage))->setVisible(false);
        });
        p(3, [&] { lngCurrentPage = Index; });
    });
}

void frmConfig::pctConfig_MouseDown(int, double X, double Y)
{
    addin::handler(kModule, QStringLiteral("pctConfig_MouseDown"), [&](guard::Procedure& p) {
        // Only presses on the strip itself, above y 20, change page.
        if (Y >= 20)
            return;
        // For example x 150 falls between 98 and 195 and opens page 1; x 200 opens page 2.
        p(1, [&] { TabTo(X < 98 ? 0 : X < 195 ? 1 : 2); });
    });
}

void frmConfig::optAppProj_Click(int Index)
{
    const QString choices[] = {QStringLiteral("Project"), QStringLiteral("Application"), QStringLiteral("Both")};
    // Index comes from connectHandlers and is 0, 1 or 2.
    strGridDisplay = choices[Index];
}

void frmConfig::optColHeader_Click(int Index)
{
    intHeadRows = qint16(Index);
}

// ---- Numbers ---------------------------------------------------------------------

void frmConfig::spin(QLineEdit* box, int step, const QString& name)
{
    addin::handler(kModule, name, [&](guard::Procedure& p) {
        p(1, [&] {
            // Non-numeric text is reset first; for example "abc" with the up arrow becomes "0"
            // then "1".
            if (!isNumeric(box->text()))
                box->setText(QStringLiteral("0"));
        });
        p(2, [&] {
            // Adding in 64 bits keeps the sum from overflowing. With txtNumber at "19980" the up
            // arrow gives 20030, capped to 20000; at "30" the down arrow gives -20, raised to 0.
            // The days box has no upper cap here; bound caps it when focus leaves.
            qint64 value = qint64(looks::toLong(box->text())) + step;
            // Each arrow applies its one bound.
            if (box == txtNumber && step > 0)
                value = std::min<qint64>(value, 20000);
            else
                value = std::max<qint64>(value, 0);
            box->setText(QString::number(value));
        });
    });
}

void frmConfig::spnDays_SpinUp() { spin(txtDays, 1, QStringLiteral("spnDays_SpinUp")); }
void frmConfig::spnDays_SpinDown() { spin(txtDays, -1, QStringLiteral("spnDays_SpinDown")); }
void frmConfig::spnNumEvents_SpinUp() { spin(txtNumber, 50, QStringLiteral("spnNumEvents_SpinUp")); }
void frmConfig::spnNumEvents_SpinDown() { spin(txtNumber, -50, QStringLiteral("spnNumEvents_SpinDown")); }

// Steps are numbered 1 and 3. For example "2500" in txtDays becomes "2000" in step 1, and "-5"
// passes step 1 and becomes "0" in step 3.
void frmConfig::bound(QLineEdit* box, int limit, const QString& name)
{
    addin::handler(kModule, name, [&](guard::Procedure& p) {
        p(1, [&] {
            if (!isNumeric(box->text()))
                box->setText(QStringLiteral("0"));
            else if (looks::toLong(box->text()) > limit)
                box->setText(QString::number(limit));
        });
        p(3, [&] {
            if (looks::toLong(box->text()) < 0)
                box->setText(QStringLiteral("0"));
        });
    });
}

// Days are capped at 2000 and event counts at 20000.
void frmConfig::txtDays_LostFocus() { bound(txtDays, 2000, QStringLiteral("txtDays_LostFocus")); }
void frmConfig::txtNumber_LostFocus() { bound(txtNumber, 20000, QStringLiteral("txtNumber_LostFocus")); }

// ---- Row looks, colour and font ---------------------------------------------------

void frmConfig::chkAlternatingRows_Click()
{
    // Both colour buttons follow the box, so colour can be chosen or reset only while alternating
    // rows are ticked.
    const bool on = chkAlternatingRows->isChecked();
    cmdChooseColor->setEnabled(on);
    cmdResetColor->setEnabled(on);
}

void frmConfig::chkBackBitmaps_Click()
{
    // Background pictures and alternating rows exclude each other: ticking pictures unticks and
    // locks alternating rows, unticking pictures ticks and unlocks them, and that toggle in turn
    // runs chkAlternatingRows_Click.
    const bool paper = chkBackBitmaps->isChecked();
    chkAlternatingRows->setChecked(!paper);
    chkAlternatingRows->setEnabled(!paper);
}

void frmConfig::cmdChooseColor_Click()
{
    addin::handler(kModule, QStringLiteral("cmdChooseColor_Click"), [this](guard::Procedure& p) {
        // The dialog therefore opens at button face rather than the previous choice, and a
        // cancelled dialog leaves colour at button face.
        p(1, [this] { colour = looks::kButtonFace; });
        p(2, [this] {
            const std::optional<QColor> chosen = dialogs::service().colour({looks::colour(colour), QString(), this});
            if (chosen)
                colour = looks::storedColour(*chosen);
        });
    });
}

// Takes effect in the settings only when Apply saves colour.
void frmConfig::cmdResetColor_Click() { colour = looks::kButtonFace; }

void frmConfig::cmdChooseFont_Click()
{
    addin::handler(kModule, QStringLiteral("cmdChooseFont_Click"), [this](guard::Procedure& p) {
        // The dialog starts from the stored font, so an earlier choice not yet applied is dropped;
        // a cancelled dialog leaves the stored font.
        p(1, [this] { font = looks::readFont(config::kApplication, config::kSection, kFontPreset); });
        p(2, [this] {
            const std::optional<QFont> chosen = dialogs::service().font({looks::font(font), QString(), this});
            if (chosen)
                font = looks::storedFont(*chosen);
        });
    });
}

// ---- Applications and the delete request --------------------------------------------

void frmConfig::cboDelApps_GotFocus()
{
    addin::handler(kModule, QStringLiteral("cboDelApps_GotFocus"), [this](guard::Procedure& p) {
        p(1, [this] { TabTo(0); });
        p(2, [this] { cboDelApps->Clear(); });
        // Stays empty when step 3 fails, and the list then remains cleared from step 2.
        std::optional<db::Recordset> apps;
        p(3, [&] { apps = objLogs().GetApplicationName(); });
        // With no applications the box is left empty and step 4 is skipped.
        if (!apps || apps->recordCount() <= 0)
            return;
        p(4, [&] {
            // Only the first column of each record is listed.
            for (qsizetype r = 0; r < apps->recordCount(); ++r)
                cboDelApps->AddItem(apps->value(r, 0).toString());
        });
    });
}

void frmConfig::cmdDeleteEvents_Click()
{
    // Records the request only; nothing is deleted here.
    bDeleteRequested = true;
    // With no selection the application is empty.
    strDeleteApplication = cboDelApps->currentIndex() < 0 ? QString() : cboDelApps->currentText();
}

} // namespace tracelet::monitor
