// The Database Management page of the Options dialog.
#include "TLViewer/dialogs/EntryRules.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "platform/dialogs/DialogService.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace tracelet::viewer {

namespace {

// The earliest date DTPicker3 accepts, so "Events Before" cannot be set before 1 January 1990.
const QDate kFirstDay(1990, 1, 1);

} // namespace

// All controls sit at fixed positions in the page picture's pixels. Each limit row shares one y
// for its box, number field and spin button so they line up.
void frmConfig::createMaintenancePage(QWidget* page)
{
    // Maintenance spans y 32 to 112 and holds the rows at 46 and 78; Clear spans 124 to 244 and
    // holds the rows at 138, 164, 190 and 216.
    pages[DatabaseManagement]->setFrames({{QRectF(8, 32, 428, 80), QStringLiteral("Maintenance")},
                                          {QRectF(8, 124, 428, 120), QStringLiteral("Clear")}});
    // The number fields stand clear of the boxes' captions.
    pages[DatabaseManagement]->setLabels({{QPointF(272, 48), QStringLiteral("Megabytes")},
                                          {QPointF(272, 80), QStringLiteral("Days Old")}});
    auto box = [page](const QString& caption, int x, int y, int width) {
        auto* b = new QCheckBox(caption, page);
        b->setGeometry(x, y, width, 20);
        return b;
    };
    // The field runs from x 192 to 248, so the spin button at 249 sits directly to its right.
    auto number = [page](const QString& initial, int y) {
        auto* field = new QLineEdit(initial, page);
        field->setAlignment(Qt::AlignCenter);
        field->setGeometry(192, y, 56, 21);
        return field;
    };
    auto spin = [page](int y) {
        auto* s = new widgets::SpinButton(page);
        s->setGeometry(249, y, 16, 21);
        return s;
    };
    chkMaxLogSize = box(QStringLiteral("Maximum Log Size"), 20, 46, 166);
    // These starting texts are replaced by the stored limits when LoadMaintenance reads them.
    txtLogSize = number(QStringLiteral("50"), 46);
    UpDLogSize = spin(46);
    chkDeleteDaysOld = box(QStringLiteral("Delete Events That Are"), 20, 78, 166);
    txtDaysOld = number(QStringLiteral("7"), 78);
    UpDDaysOld = spin(78);

    auto list = [page](int y) {
        auto* l = new DropDownList(page);
        l->setGeometry(200, y, 220, 22);
        return l;
    };
    ChkRemove = box(QStringLiteral("Remove Application"), 20, 138, 170);
    CmbApps1 = list(138);
    ChkEventsFrom = box(QStringLiteral("Remove Events From"), 20, 164, 170);
    CmbApps2 = list(164);
    ChkEntireDB = box(QStringLiteral("Entire Database"), 20, 190, 170);
    ChkEventBefore = box(QStringLiteral("Events Before"), 20, 216, 170);
    DTPicker3 = new QDateEdit(QDate::currentDate(), page);
    DTPicker3->setGeometry(200, 216, 120, 22);
    DTPicker3->setCalendarPopup(true);
    DTPicker3->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    DTPicker3->setMinimumDate(kFirstDay);

    // Placed at y 254, below the Clear frame's bottom edge at 244.
    ARcmdDelAllEvts = new FlatPictureButton(QStringLiteral("Delete All Events From Database"), page);
    ARcmdDelAllEvts->setGeometry(20, 254, 220, 22);
    ARApply = pageButton(page, QStringLiteral("Apply"), 220);
    ARCmdCancel2 = pageButton(page, QStringLiteral("Close"), 300);
}

// The controls are copied into a QList because the initializer_list's array does not outlive this
// call. toggled fires only on a change, so the caller must set the starting enabled state, as
// LoadMaintenance does.
void frmConfig::followBox(QCheckBox* box, std::initializer_list<QWidget*> controls)
{
    const QList<QWidget*> followers(controls);
    connect(box, &QCheckBox::toggled, this, [followers](bool ticked) {
        for (QWidget* control : followers)
            control->setEnabled(ticked);
    });
}

// Both lists are emptied first, so a failed log store call leaves them empty rather than stale; on
// success both get the same application names.
void frmConfig::fillApplicationLists()
{
    CmbApps1->fill({});
    CmbApps2->fill({});
    logStoreCall([this] {
        const QStringList names = fieldTexts(objLogs().get().GetApplicationName(), QStringLiteral("ApplicationName"));
        CmbApps1->fill(names);
        CmbApps2->fill(names);
    }, this);
}

void frmConfig::LoadMaintenance()
{
    fillApplicationLists();
    db::Recordset settings;
    // Only the first record is read. If the call fails or returns no record, the fields keep their
    // current text and enabled state.
    if (logStoreCall([&] { settings = objLogs().get().getmaintenence(); }, this) && !settings.isEmpty()) {
        txtLogSize->setText(QString::number(settings.value(0, u"DBSize").toLongLong()));
        txtDaysOld->setText(QString::number(settings.value(0, u"DeletionPeriod").toLongLong()));
        const bool size = settings.value(0, u"SizeValidity").toBool();
        const bool age = settings.value(0, u"DPeriodValidity").toBool();
        chkMaxLogSize->setChecked(size);
        chkDeleteDaysOld->setChecked(age);
        // Each number field and its spin button are enabled only while the stored validity flag is
        // set.
        txtLogSize->setEnabled(size);
        UpDLogSize->setEnabled(size);
        txtDaysOld->setEnabled(age);
        UpDDaysOld->setEnabled(age);
    }
    // The casts give the mixed pointer types one element type for the loop.
    for (QWidget* control : {static_cast<QWidget*>(CmbApps1), static_cast<QWidget*>(CmbApps2),
                             static_cast<QWidget*>(DTPicker3)})
        control->setEnabled(false);
    // Unticking a box that is already unticked emits no toggled, which is why the lists and date
    // are disabled explicitly above.
    for (QCheckBox* box : {ChkRemove, ChkEventsFrom, ChkEntireDB, ChkEventBefore})
        box->setChecked(false);
}

void frmConfig::UpDLogSize_SpinUp() { txtLogSize->setText(spinUp(txtLogSize->text())); }
void frmConfig::UpDLogSize_SpinDown() { txtLogSize->setText(spinDown(txtLogSize->text())); }
void frmConfig::UpDDaysOld_SpinUp() { txtDaysOld->setText(spinUp(txtDaysOld->text())); }
void frmConfig::UpDDaysOld_SpinDown() { txtDaysOld->setText(spinDown(txtDaysOld->text())); }

void frmConfig::ApplyMaintenance()
{
    // Both texts are checked before anything runs, so one bad number stops every clear step as
    // well as the save.
    const std::optional<qint32> size = wholeLimit(txtLogSize->text());
    const std::optional<qint32> days = wholeLimit(txtDaysOld->text());
    if (!size || !days) {
        dialogs::msgBox(QStringLiteral("Log size and days must be whole numbers from 0 to 2147483647."),
                        dialogs::OkOnly | dialogs::Exclamation, QStringLiteral("Incorrect Information"), this);
        return;
    }
    // The clear steps run before the limits are saved, inside the same logStoreCall. The lists are
    // refilled only when that call succeeds, because removing an application changes the names.
    if (!logStoreCall([&] {
            runClearSteps();
            objLogs().get().SetMaintenence(chkMaxLogSize->isChecked(), *size, chkDeleteDaysOld->isChecked(), *days);
        }, this))
        return;
    fillApplicationLists();
}

// The ticked steps of the "Clear" group; a list without a choice skips its step.
void frmConfig::runClearSteps()
{
    bwdb::LogsProxy& logs = objLogs().get();
    const QString warning = QStringLiteral("Warning!");
    const int ask = dialogs::OkCancel | dialogs::Exclamation;
    // Only this step and the entire-database step ask first, and Cancel skips just that one step.
    // The other two run without asking, in the order written here.
    if (ChkRemove->isChecked() && CmbApps1->currentIndex() >= 0
        && dialogs::msgBox(CmbApps1->Text() + QStringLiteral(" Will be Removed from DataBase"), ask, warning, this)
               == dialogs::Ok)
        logs.DelInOfApp(CmbApps1->Text());
    if (ChkEventsFrom->isChecked() && CmbApps2->currentIndex() >= 0)
        logs.DelEvtOfApp(CmbApps2->Text());
    // The date goes to the store in dateLiteral's text form.
    if (ChkEventBefore->isChecked())
        logs.DelEventsBefore(dateLiteral(DTPicker3->date()));
    if (ChkEntireDB->isChecked()
        && dialogs::msgBox(QStringLiteral(" All Data in DataBase Will be Removed. Continue ?"), ask, warning, this)
               == dialogs::Ok)
        logs.FreeDataBase();
}

void frmConfig::ARcmdDelAllEvts_Click()
{
    // Runs with no confirmation and without refreshing the application lists.
    logStoreCall([] { objLogs().get().DeleteAllEvents(); }, this);
}

} // namespace tracelet::viewer
