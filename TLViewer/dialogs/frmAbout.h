#pragma once

#include "platform/widgets/FlatPictureButton.h"

#include <QDialog>

namespace tracelet::viewer {

// The viewer's About box: the product artwork with two buttons, one that
// starts the system information tool and one that closes the box. Shown
// modally through the dialog service. GUI thread only.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QWidget* Picture1;
    widgets::FlatPictureButton* ArSysInfo;
    widgets::FlatPictureButton* Ar_Ok;
};

} // namespace tracelet::viewer
