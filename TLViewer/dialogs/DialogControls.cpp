/*
 * Holds the pieces the two notification rule dialogs share. One is a fixed-choice drop-down that
 * signals just before its list opens. The other is the layout both dialogs use: two titled frames
 * stacked above a right-aligned OK/Cancel row. The layout wires only Cancel, so each dialog
 * connects OK itself.
 */
#include "TLViewer/dialogs/DialogControls.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tracelet::viewer {

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
}

void DropDownList::fill(const QStringList& items)
{
    clear();
    addItems(items);
    // Adding items to an empty combo selects the first one, so the index is reset to -1. Text()
    // then stays empty until the user picks an item.
    setCurrentIndex(-1);
}

void DropDownList::showPopup()
{
    // The signal goes out before the base class opens the list, so a handler that refills the list
    // synchronously has its new items shown.
    emit DropDown();
    QComboBox::showPopup();
}

void layOutRuleDialog(QDialog& dialog, QLayout* event, QLayout* notification, QPushButton* ok, QPushButton* cancel)
{
    auto* eventFrame = new QGroupBox(QStringLiteral("Event"));
    eventFrame->setLayout(event);
    auto* notificationFrame = new QGroupBox(QStringLiteral("Notification"));
    notificationFrame->setLayout(notification);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(eventFrame);
    layout->addWidget(notificationFrame);
    layout->addLayout(buttons);
    dialog.setMinimumWidth(320);
    // Cancel ends the dialog with result 0. The lambda captures the dialog by reference, which is
    // fine because the connection is bound to the dialog's lifetime.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(0); });
}

} // namespace tracelet::viewer
