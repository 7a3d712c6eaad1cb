/*
 * Runs the Add Notification dialog. set_variables records the Options dialog and loads the lists.
 * Opening the Event list reloads it for the chosen application. OK checks that all four lists have
 * a choice, stores the rule and refreshes the Options list. Every log store call goes through
 * logStoreCall, so a failure is reported in a message box instead of escaping.
 */
#include "TLViewer/dialogs/FrmAddEvent.h"

#include "TLViewer/dialogs/MailSettings.h"
#include "TLViewer/dialogs/ViewerLogs.h"
#include "TLViewer/dialogs/frmConfig.h"
#include "platform/dialogs/DialogService.h"

#include <QFormLayout>
#include <QPushButton>

namespace tracelet::viewer {

// When both flags are off the list is empty, Method has nothing to choose, and OK reports the
// input as incomplete.
QStringList notificationMethods()
{
    QStringList methods;
    if (mailSettings().bEmailEnabled)
        methods.append(QStringLiteral("Email"));
    if (mailSettings().bPagerEnabled)
        methods.append(QStringLiteral("Pager"));
    return methods;
}

FrmAddEvent::FrmAddEvent(QWidget* parent)
    : QDialog(parent), CmbApplication(new widgets::SortedCombo), CmbEvent(new DropDownList),
      cmbPerson(new DropDownList), cmbMethod(new DropDownList), cmdOkay(new QPushButton(QStringLiteral("OK"))),
      cmdCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setObjectName(QStringLiteral("FrmAddEvent"));
    setWindowTitle(QStringLiteral("Add Notification"));
    auto* eventFields = new QFormLayout;
    eventFields->addRow(QStringLiteral("Application"), CmbApplication);
    eventFields->addRow(QStringLiteral("Event"), CmbEvent);
    auto* notificationFields = new QFormLayout;
    notificationFields->addRow(QStringLiteral("Person"), cmbPerson);
    notificationFields->addRow(QStringLiteral("Method"), cmbMethod);
    layOutRuleDialog(*this, eventFields, notificationFields, cmdOkay, cmdCancel);
    // The Event list is filled only when it opens, because its items depend on the application
    // chosen at that moment.
    connect(CmbEvent, &DropDownList::DropDown, this, &FrmAddEvent::CmbEvent_DropDown);
    connect(cmdOkay, &QPushButton::clicked, this, &FrmAddEvent::cmdOkay_Click);
}

void FrmAddEvent::set_variables(frmConfig& parentform)
{
    parent_ = &parentform;
    Form_Load();
}

void FrmAddEvent::Form_Load()
{
    CmbApplication->Clear();
    // The lists are emptied first so that a failed store call below leaves no items from an
    // earlier use.
    CmbEvent->fill({});
    cmbPerson->fill({});
    cmbMethod->fill(notificationMethods());
    // The first method is preselected; Application, Event and Person all start with nothing
    // chosen.
    if (cmbMethod->count() > 0)
        cmbMethod->setCurrentIndex(0);
    logStoreCall([this] {
        for (const QString& name : fieldTexts(objLogs().get().GetApplicationName(), QStringLiteral("ApplicationName")))
            CmbApplication->AddItem(name);
    }, this);
    // Index -1 leaves no application chosen; CmbEvent_DropDown depends on that to insist on a
    // choice first.
    CmbApplication->setListIndex(-1);
    logStoreCall([this] { cmbPerson->fill(fieldTexts(objLogs().get().GetContact(), QStringLiteral("ContactName"))); },
                 this);
}

void FrmAddEvent::CmbEvent_DropDown()
{
    // The message is shown from the DropDown signal, before the base class opens the popup.
    if (CmbApplication->ListIndex() < 0) {
        dialogs::msgBox(QStringLiteral("Please Choose Application First"), dialogs::OkOnly | dialogs::Information,
                        QStringLiteral("Choose Application"), this);
        return;
    }
    // The list is cleared first so that a failed call leaves it empty rather than holding another
    // application's events.
    CmbEvent->fill({});
    const QString application = CmbApplication->Text();
    // Capturing by reference works because logStoreCall runs the call synchronously while
    // `application` is still alive.
    logStoreCall([&] {
        CmbEvent->fill(fieldTexts(objLogs().get().GetEventNameForApp(application), QStringLiteral("EventTypesString")));
    }, this);
}

void FrmAddEvent::cmdOkay_Click()
{
    bool repeat = false;
    // Each list needs a chosen item. fill() leaves the index at -1, so a list the user never
    // touched fails this check.
    const bool chosen = CmbApplication->ListIndex() >= 0 && CmbEvent->currentIndex() >= 0
                        && cmbPerson->currentIndex() >= 0 && cmbMethod->currentIndex() >= 0;
    if (!chosen) {
        dialogs::msgBox(QStringLiteral("Please enter information in the \nApplication, Event, Method and Person Fields"),
                        dialogs::OkOnly | dialogs::Information, QStringLiteral("Incomplete Information!"), this);
    } else {
        // AddToNotifications sets `repeat` when the same rule already exists.
        if (!logStoreCall([&] {
                objLogs().get().AddToNotifications(CmbApplication->Text(), CmbEvent->Text(), cmbPerson->Text(),
                                                   cmbMethod->Text(), repeat);
            }, this))
            return; // nothing stored: the dialog stays for another try
        // A repeated rule changes nothing in the store, so the user is only told about it.
        if (repeat)
            dialogs::msgBox(QStringLiteral("Notification Procedure Already Defined"),
                            dialogs::OkOnly | dialogs::Information, QStringLiteral("Redefinition!"), this);
    }
    // The Options list is reloaded whenever `repeat` stays false. That includes the
    // incomplete-input case, where the dialog also closes after its message.
    if (!repeat && parent_)
        parent_->LoadNotifications();
    // Result 1, as opposed to the 0 Cancel gives.
    done(1);
}

} // namespace tracelet::viewer
