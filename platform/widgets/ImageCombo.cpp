/*
 * Stores each item's key and picture key in item data, where ItemKey and ItemImage read them back
 * by index.
 */
#include "platform/widgets/ImageCombo.h"

#include "platform/pictures/ImageList.h"
#include "platform/widgets/ItemRoles.h"

namespace tracelet::widgets {

ImageCombo::ImageCombo(const pictures::ImageList& images, QWidget* parent) : QComboBox(parent), images_(images)
{
    setEditable(false);
}

void ImageCombo::AddItem(const QString& key, const QString& text, const QString& image)
{
    // Adding to an empty combo makes item 0 current, so the index taken first puts the combo back
    // to -1 when nothing was chosen.
    const int chosen = currentIndex();
    addItem(images_.icon(image), text);
    setItemData(count() - 1, key, roles::kKey);
    setItemData(count() - 1, image, roles::kImage);
    if (chosen < 0)
        setCurrentIndex(-1);
}

QString ImageCombo::ItemKey(int index) const { return itemData(index, roles::kKey).toString(); }

QString ImageCombo::ItemImage(int index) const { return itemData(index, roles::kImage).toString(); }

} // namespace tracelet::widgets
