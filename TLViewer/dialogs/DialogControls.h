#pragma once

#include <QComboBox>
#include <QWidget>

class QDialog;
class QLayout;
class QPushButton;

namespace tracelet::viewer {

// A drop-down list without free text that reports its opening before the
// list shows, so the list can be filled then. Filling chooses nothing.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);

    // Empties the list and adds `items`; nothing is chosen afterwards.
    void fill(const QStringList& items);
    QString Text() const { return currentIndex() < 0 ? QString() : currentText(); }

    void showPopup() override;

signals:
    void DropDown();
};

// Lays out a notification rule dialog: the "Event" frame holding `event`,
// the "Notification" frame holding `notification`, then OK and Cancel
// (Cancel closes the dialog).
void layOutRuleDialog(QDialog& dialog, QLayout* event, QLayout* notification, QPushButton* ok, QPushButton* cancel);

} // namespace tracelet::viewer
