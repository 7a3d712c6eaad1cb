#pragma once

#include "platform/widgets/FlatPictureButton.h"
#include "platform/widgets/ImageCombo.h"
#include "platform/widgets/KeyedList.h"
#include "platform/widgets/OptionButton.h"
#include "platform/widgets/PicturePage.h"
#include "platform/widgets/SortedCombo.h"

namespace tracelet::addin {

// The windows' shared controls, under the names the dialogs' procedures use.
using widgets::FlatPictureButton;
using widgets::ImageCombo;
using widgets::OptionButton;
using widgets::SortedCombo;
// The list of variables: a keyed list over the tree's pictures.
using VariableList = widgets::KeyedList;

// One page of the editor: a picture page of the strip Description,
// Location, Variables, System (four tabs of 81.75 pixels), showing one of
// the dialog's page pictures: "Description", "Location" and "System", each
// also gray ("DescriptionGray", ...), and "Variables".
class EventPage : public widgets::PicturePage {
    Q_OBJECT
public:
    EventPage(int index, QWidget* parent = nullptr);

    // The key of the picture shown.
    QString Picture() const { return picture_; }
    void setPicture(const QString& key);
    // The labels the picture shown draws.
    QStringList Labels() const { return labels_; }

    static const widgets::TabStrip& tabStrip();

private:
    QString picture_;
    QStringList labels_;
};

} // namespace tracelet::addin
