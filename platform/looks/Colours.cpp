#include "platform/looks/Colours.h"

#include "platform/base/RuntimeGuard.h"

#include <array>

namespace tracelet::looks {

namespace {

constexpr quint32 kSystemBit = 0x80000000u;

using P = QPalette;

// The system colours by their number, as a Qt palette paints the same parts.
constexpr std::array<std::optional<PaletteColour>, 31> kSystemColours{{
    PaletteColour{P::Active, P::Button},            // 0 scroll bar
    PaletteColour{P::Active, P::Dark},              // 1 desktop
    PaletteColour{P::Active, P::Highlight},         // 2 active title bar
    PaletteColour{P::Inactive, P::Highlight},       // 3 inactive title bar
    PaletteColour{P::Active, P::Window},            // 4 menu
    PaletteColour{P::Active, P::Base},              // 5 window background
    PaletteColour{P::Active, P::Shadow},            // 6 window frame
    PaletteColour{P::Active, P::WindowText},        // 7 menu text
    PaletteColour{P::Active, P::Text},              // 8 window text
    PaletteColour{P::Active, P::HighlightedText},   // 9 title bar text
    PaletteColour{P::Active, P::Button},            // 10 active border
    PaletteColour{P::Active, P::Button},            // 11 inactive border
    PaletteColour{P::Active, P::Dark},              // 12 application workspace
    PaletteColour{P::Active, P::Highlight},         // 13 highlight
    PaletteColour{P::Active, P::HighlightedText},   // 14 highlighted text
    PaletteColour{P::Active, P::Button},            // 15 button face
    PaletteColour{P::Active, P::Dark},              // 16 button shadow
    PaletteColour{P::Disabled, P::Text},            // 17 gray text
    PaletteColour{P::Active, P::ButtonText},        // 18 button text
    PaletteColour{P::Inactive, P::HighlightedText}, // 19 inactive title bar text
    PaletteColour{P::Active, P::Light},             // 20 button highlight
    PaletteColour{P::Active, P::Shadow},            // 21 3-D dark shadow
    PaletteColour{P::Active, P::Midlight},          // 22 3-D light
    PaletteColour{P::Active, P::ToolTipText},       // 23 tooltip text
    PaletteColour{P::Active, P::ToolTipBase},       // 24 tooltip background
    std::nullopt,                                   // 25 none
    PaletteColour{P::Active, P::Link},              // 26 hot-tracked item
    PaletteColour{P::Active, P::Highlight},         // 27 active title bar gradient
    PaletteColour{P::Inactive, P::Highlight},       // 28 inactive title bar gradient
    PaletteColour{P::Active, P::Highlight},         // 29 highlighted menu item
    PaletteColour{P::Active, P::Window},            // 30 menu bar
}};

} // namespace

bool isSystemColour(qint32 stored) { return (quint32(stored) & kSystemBit) != 0; }

std::optional<PaletteColour> paletteColour(qint32 stored)
{
    const quint32 number = quint32(stored) & ~kSystemBit;
    if (!isSystemColour(stored) || number >= kSystemColours.size())
        return std::nullopt;
    return kSystemColours[number];
}

QColor colour(qint32 stored, const QPalette& palette)
{
    if (!isSystemColour(stored)) {
        const quint32 bgr = quint32(stored);
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    const std::optional<PaletteColour> system = paletteColour(stored);
    if (!system)
        throw guard::RuntimeFailure(380, QStringLiteral("Invalid property value"));
    return palette.color(system->group, system->role);
}

qint32 storedColour(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return qint32(quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16);
}

} // namespace tracelet::looks
