#pragma once

#include "platform/ide/Collection.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tracelet::ide {

class CommandBar;

// The environment's control types; add-ins add buttons.
enum ControlType : int { ControlButton = 1, ControlPopup = 10 };

// One control of a command bar. The host shows it as an action; a click runs
// Execute(), which raises Click on every CommandBarEvents bound to the control
// and then, unless one of them cancelled it, the control's own command.
class CommandBarControl : public QObject {
    Q_OBJECT
public:
    CommandBarControl(CommandBar& parent, int type, QString caption);

    int Type() const { return type_; }
    QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    QString Tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    // The picture on the button; null until PasteFace.
    QImage face() const { return face_; }
    // Takes the button's picture from the system clipboard; 5 when the
    // clipboard holds no picture.
    void PasteFace();
    // Removes the control from its bar; the object is deleted later.
    void Delete();
    void Execute();
    CommandBar& Parent() const { return parent_; }
    // 1-based position on its bar.
    int Index() const;

    // The control's own command (the environment's built-in controls).
    void setCommand(std::function<void()> command) { command_ = std::move(command); }

signals:
    void changed();
    void clicked(tracelet::ide::CommandBarControl* control, bool* handled, bool* cancelDefault);

private:
    CommandBar& parent_;
    int type_;
    QString caption_;
    QString tag_;
    bool enabled_ = true;
    QImage face_;
    std::function<void()> command_;
};

class CommandBarControls {
public:
    explicit CommandBarControls(CommandBar& parent) : parent_(parent) {}

    CommandBar& Parent() const { return parent_; }
    int Count() const { return int(items_.size()); }
    // 1-based, or by caption (without regard to case and to '&'); 9 when missing.
    CommandBarControl& Item(int index) const;
    CommandBarControl& Item(const QString& caption) const;
    // A new control of `type` (1, a button) before position `before`
    // (1-based; 0 or past the end appends). `id` and `parameter` are kept for
    // callers that pass them; `temporary` controls are not kept between runs,
    // which this host does for every control.
    CommandBarControl& Add(int type = ControlButton, int id = 0, const QString& parameter = QString(), int before = 0,
                           bool temporary = false);

    auto begin() const { return OwnedIterator<CommandBarControl>(items_.cbegin()); }
    auto end() const { return OwnedIterator<CommandBarControl>(items_.cend()); }

private:
    friend class CommandBarControl;
    CommandBar& parent_;
    std::vector<std::unique_ptr<CommandBarControl>> items_;
};

class CommandBar : public QObject {
    Q_OBJECT
public:
    explicit CommandBar(QString name) : name_(std::move(name)), controls_(*this) {}

    QString Name() const { return name_; }
    CommandBarControls& Controls() { return controls_; }

signals:
    void controlAdded(tracelet::ide::CommandBarControl* control);
    void controlRemoved(tracelet::ide::CommandBarControl* control);

private:
    QString name_;
    CommandBarControls controls_;
};

// The environment's command bars: "File" (with "New Project"), "Run" (with
// "Start" and "End") and "Add-Ins", where add-ins put their buttons.
class CommandBars {
public:
    CommandBars();

    int Count() const { return int(items_.size()); }
    // 1-based, or by name without regard to case; 9 when missing.
    CommandBar& Item(int index) const;
    CommandBar& Item(const QString& name) const;

    auto begin() const { return OwnedIterator<CommandBar>(items_.cbegin()); }
    auto end() const { return OwnedIterator<CommandBar>(items_.cend()); }

private:
    std::vector<std::unique_ptr<CommandBar>> items_;
};

// What an add-in holds to hear a control's clicks.
class CommandBarEvents : public QObject {
    Q_OBJECT
public:
    explicit CommandBarEvents(CommandBarControl& control);

signals:
    // `handled` and `cancelDefault` are in-out; setting cancelDefault keeps
    // the control's own command from running.
    void Click(tracelet::ide::CommandBarControl* CommandBarControl, bool* handled, bool* CancelDefault);
};

// The environment's event sources.
class Events {
public:
    // A new source of the control's Click events, owned by the caller.
    std::unique_ptr<ide::CommandBarEvents> CommandBarEvents(CommandBarControl& control) const;
};

} // namespace tracelet::ide
