/*
 * Works out the event procedure for an object of a component: its name, as object_event, and its
 * parameter list. The object is either the component's own keyword (Form, Class, UserControl and
 * so on) or one of the designer controls read from its source, and it selects a fixed table of
 * events with their parameter lists. An indexed control's procedures take "Index As Integer"
 * before the event's own parameters. An unknown object or event raises InvalidCall.
 */
#include "platform/ide/EventProcedures.h"

#include "platform/ide/RuntimeError.h"
#include "platform/ide/VBComponent.h"

#include <span>

using namespace Qt::StringLiterals;

namespace tracelet::ide::eventprocs {

namespace {

// An event's name and its parameter list as written in the procedure's declaration; empty for an
// event without parameters.
struct EventDef {
    QLatin1StringView name;
    QLatin1StringView parameters;
};

// Shared by the KeyDown and KeyUp entries of every table, as the mouse list is by the three mouse
// events.
constexpr QLatin1StringView keys = "KeyCode As Integer, Shift As Integer"_L1;
constexpr QLatin1StringView mouse = "Button As Integer, Shift As Integer, X As Single, Y As Single"_L1;

// Also serves MDI forms and any type selfEvents does not list.
constexpr EventDef formEvents[] = {
    {"Activate"_L1, ""_L1}, {"Click"_L1, ""_L1}, {"DblClick"_L1, ""_L1}, {"Deactivate"_L1, ""_L1},
    {"GotFocus"_L1, ""_L1}, {"Initialize"_L1, ""_L1}, {"KeyDown"_L1, keys}, {"KeyPress"_L1, "KeyAscii As Integer"_L1},
    {"KeyUp"_L1, keys}, {"Load"_L1, ""_L1}, {"LostFocus"_L1, ""_L1}, {"MouseDown"_L1, mouse},
    {"MouseMove"_L1, mouse}, {"MouseUp"_L1, mouse}, {"Paint"_L1, ""_L1},
    {"QueryUnload"_L1, "Cancel As Integer, UnloadMode As Integer"_L1}, {"Resize"_L1, ""_L1},
    {"Terminate"_L1, ""_L1}, {"Unload"_L1, "Cancel As Integer"_L1},
};

constexpr EventDef userControlEvents[] = {
    {"Click"_L1, ""_L1}, {"DblClick"_L1, ""_L1}, {"Hide"_L1, ""_L1}, {"Initialize"_L1, ""_L1},
    {"InitProperties"_L1, ""_L1}, {"KeyDown"_L1, keys}, {"KeyPress"_L1, "KeyAscii As Integer"_L1},
    {"KeyUp"_L1, keys}, {"MouseDown"_L1, mouse}, {"MouseMove"_L1, mouse}, {"MouseUp"_L1, mouse},
    {"Paint"_L1, ""_L1}, {"ReadProperties"_L1, "PropBag As PropertyBag"_L1}, {"Resize"_L1, ""_L1},
    {"Show"_L1, ""_L1}, {"Terminate"_L1, ""_L1}, {"WriteProperties"_L1, "PropBag As PropertyBag"_L1},
};

// Class modules answer only Initialize and Terminate.
constexpr EventDef classEvents[] = {{"Initialize"_L1, ""_L1}, {"Terminate"_L1, ""_L1}};

constexpr EventDef controlEvents[] = {
    {"Change"_L1, ""_L1}, {"Click"_L1, ""_L1}, {"DblClick"_L1, ""_L1}, {"GotFocus"_L1, ""_L1},
    {"KeyDown"_L1, keys}, {"KeyPress"_L1, "KeyAscii As Integer"_L1}, {"KeyUp"_L1, keys},
    {"LostFocus"_L1, ""_L1}, {"MouseDown"_L1, mouse}, {"MouseMove"_L1, mouse}, {"MouseUp"_L1, mouse},
    {"Validate"_L1, "Cancel As Boolean"_L1},
};

// A control of class VB.Timer has only this event; every other control class gets controlEvents.
constexpr EventDef timerEvents[] = {{"Timer"_L1, ""_L1}};

// The keyword that names the component itself in its event procedures.
QLatin1StringView selfObject(int type)
{
    // Any other type gives an empty keyword, so only its designer controls can be named.
    switch (type) {
    case VBForm: return "Form"_L1;
    case VBMDIForm: return "MDIForm"_L1;
    case UserControl: return "UserControl"_L1;
    case ClassModule: return "Class"_L1;
    case PropPage: return "PropertyPage"_L1;
    case DocObject: return "UserDocument"_L1;
    default: return {};
    }
}

std::span<const EventDef> selfEvents(int type)
{
    // UserControl, PropertyPage and UserDocument share one table.
    switch (type) {
    case ClassModule: return classEvents;
    case UserControl:
    case PropPage:
    case DocObject: return userControlEvents;
    default: return formEvents;
    }
}

} // namespace

EventProcedure lookup(const VBComponent& component, const QString& eventName, const QString& objectName)
{
    QString object;
    QString prefix;
    std::span<const EventDef> events;
    const QLatin1StringView self = selfObject(component.Type());
    // The keyword is checked before the controls, so a control named like the keyword is never
    // found through this call.
    if (!self.isEmpty() && objectName.compare(self, Qt::CaseInsensitive) == 0) {
        object = self;
        events = selfEvents(component.Type());
    } else {
        for (const DesignerControl& control : component.source().designerControls()) {
            if (control.name.compare(objectName, Qt::CaseInsensitive) != 0)
                continue;
            // The name comes from the control as declared, not as passed: objectName "text1" for
            // control "Text1" gives "Text1_Change".
            object = control.name;
            events = control.className.compare("VB.Timer"_L1, Qt::CaseInsensitive) == 0
                ? std::span<const EventDef>(timerEvents)
                : std::span<const EventDef>(controlEvents);
            if (control.indexed)
                prefix = u"Index As Integer"_s;
            break;
        }
    }
    if (object.isEmpty())
        throw RuntimeError(InvalidCall, QStringLiteral("no object %1").arg(objectName));
    // A match is found only for an event in the object's table; the name in the result keeps the
    // table's spelling.
    for (const EventDef& event : events) {
        if (event.name.compare(eventName, Qt::CaseInsensitive) != 0)
            continue;
        QString parameters = prefix;
        // For an indexed Text1 and KeyDown the list is "Index As Integer, KeyCode As Integer,
        // Shift As Integer"; for an unindexed Click it stays empty.
        if (!event.parameters.isEmpty())
            parameters += (parameters.isEmpty() ? ""_L1 : ", "_L1) + event.parameters;
        return {object + u'_' + event.name, parameters};
    }
    // Reached when the object exists but its table has no event of that name.
    throw RuntimeError(InvalidCall, QStringLiteral("no event %1 of %2").arg(eventName, objectName));
}

} // namespace tracelet::ide::eventprocs
