#pragma once

#include <QList>
#include <QRadioButton>

namespace tracelet::widgets {

// An option button of a group whose members can all be cleared (Value
// false for each). Setting it true, in code or by a click, clears the others
// of its group and sends Click; setting it false sends nothing.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    explicit OptionButton(QWidget* parent = nullptr);

    bool Value() const { return isChecked(); }
    void setValue(bool value);
    void setGroup(QList<OptionButton*> group) { group_ = std::move(group); }

signals:
    void Click();

protected:
    void nextCheckState() override;

private:
    QList<OptionButton*> group_;
};

} // namespace tracelet::widgets
