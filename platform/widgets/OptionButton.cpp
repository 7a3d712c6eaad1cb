#include "platform/widgets/OptionButton.h"

namespace tracelet::widgets {

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

void OptionButton::setValue(bool value)
{
    if (!value) {
        setChecked(false);
        return;
    }
    for (OptionButton* other : group_) {
        if (other != this)
            other->setChecked(false);
    }
    setChecked(true);
    emit Click();
}

void OptionButton::nextCheckState()
{
    // A click chooses the option; it never clears it.
    setValue(true);
}

} // namespace tracelet::widgets
