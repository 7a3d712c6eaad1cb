/*
 * Implements the command bar object model. CommandBars builds its fixed bars at construction, each
 * bar owns its controls through CommandBarControls, and controls report their own changes through
 * changed() and their arrival and removal through the bar's controlAdded and controlRemoved
 * signals. A click goes through Execute, which emits clicked; every CommandBarEvents bound to the
 * control re-emits it as Click, so an add-in's handler can set cancelDefault before the control's
 * own command is considered. Delete takes the control out of its bar's list and defers its
 * destruction to the event loop.
 */
#include "platform/ide/CommandBars.h"

#include "platform/ide/RuntimeError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tracelet::ide {

namespace {

// The parameter is a copy, so the caller's caption keeps its '&'; "&File" and "File" both become
// "File".
QString withoutAccelerator(QString caption) { return caption.remove(u'&'); }

} // namespace

CommandBarControl::CommandBarControl(CommandBar& parent, int type, QString caption)
    : parent_(parent), type_(type), caption_(std::move(caption))
{
}

void CommandBarControl::setCaption(const QString& caption)
{
    caption_ = caption;
    emit changed();
}

void CommandBarControl::setEnabled(bool enabled)
{
    // No signal when the state is unchanged.
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit changed();
}

void CommandBarControl::PasteFace()
{
    // The clipboard exists only in a QGuiApplication; in any other application the image stays
    // null, and the call raises the same error as an empty clipboard.
    const QImage image = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::clipboard()->image()
        : QImage();
    if (image.isNull())
        throw RuntimeError(InvalidCall, u"the clipboard holds no picture"_s);
    face_ = image;
    emit changed();
}

void CommandBarControl::Delete()
{
    // CommandBarControls makes this class a friend, which gives access to items_. When the control
    // is no longer in the list, nothing happens.
    auto& items = parent_.Controls().items_;
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& c) { return c.get() == this; });
    if (it == items.end())
        return;
    // Ownership moves out before the erase, so erasing does not destroy the object while
    // controlRemoved is still emitted with it.
    std::unique_ptr<CommandBarControl> self = std::move(*it);
    items.erase(it);
    emit parent_.controlRemoved(this);
    // A click handler may be deleting its own control.
    self.release()->deleteLater();
}

void CommandBarControl::Execute()
{
    bool handled = false;
    bool cancelDefault = false;
    // A handler may take the control away (its add-in disconnecting).
    const QPointer<CommandBarControl> self(this);
    emit clicked(this, &handled, &cancelDefault);
    if (!self)
        return;
    // The own command runs only when no handler set cancelDefault and setCommand gave the control
    // one.
    if (!cancelDefault && command_)
        command_();
}

int CommandBarControl::Index() const
{
    // Walks the bar's controls; 0 when the control is no longer among them, as after Delete and
    // before the deferred deletion.
    int index = 1;
    for (const CommandBarControl& control : parent_.Controls()) {
        if (&control == this)
            return index;
        ++index;
    }
    return 0;
}

CommandBarControl& CommandBarControls::Item(int index) const { return itemAt(items_, index); }

CommandBarControl& CommandBarControls::Item(const QString& caption) const
{
    return itemNamed(items_, withoutAccelerator(caption),
                     [](const CommandBarControl& control) { return withoutAccelerator(control.Caption()); });
}

CommandBarControl& CommandBarControls::Add(int type, int id, const QString& parameter, int before, bool temporary)
{
    Q_UNUSED(id)
    Q_UNUSED(parameter)
    Q_UNUSED(temporary)
    const std::size_t at = (before < 1 || before > Count()) ? items_.size() : std::size_t(before - 1);
    auto control = std::make_unique<CommandBarControl>(parent_, type, QString());
    CommandBarControl& added = *control;
    items_.insert(items_.begin() + std::ptrdiff_t(at), std::move(control));
    // The control is announced with an empty caption; callers set it afterwards, which emits
    // changed.
    emit parent_.controlAdded(&added);
    return added;
}

CommandBars::CommandBars()
{
    auto bar = [this](const QString& name, const QStringList& captions) {
        items_.push_back(std::make_unique<CommandBar>(name));
        for (const QString& caption : captions)
            items_.back()->Controls().Add().setCaption(caption);
    };
    bar(u"File"_s, {u"New Project"_s, u"Open Project..."_s, u"Save Project"_s, u"Exit"_s});
    bar(u"Run"_s, {u"Start"_s, u"End"_s});
    bar(u"Add-Ins"_s, {u"Add-In Manager..."_s});
}

CommandBar& CommandBars::Item(int index) const { return itemAt(items_, index); }

// Bar names are compared without regard to case, but unlike control captions they keep any '&'.
CommandBar& CommandBars::Item(const QString& name) const { return itemNamed(items_, name, &CommandBar::Name); }

CommandBarEvents::CommandBarEvents(CommandBarControl& control)
{
    // The bar event object re-emits clicked as Click with the same pointers, so values a handler
    // writes reach Execute's local flags.
    connect(&control, &CommandBarControl::clicked, this, &CommandBarEvents::Click);
}

std::unique_ptr<ide::CommandBarEvents> Events::CommandBarEvents(CommandBarControl& control) const
{
    // Destroying the returned object ends its connection to the control.
    return std::make_unique<ide::CommandBarEvents>(control);
}

} // namespace tracelet::ide
