#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <optional>

// Colours as the windows store them: a signed 32-bit number. A plain colour
// holds its red, green and blue bytes with red lowest (0x00BBGGRR); a number
// with the top bit set is a system colour whose low byte names it (15 the
// button face, so -2147483633), shown as a role of the Qt palette.
namespace tracelet::looks {

// The system button-face colour, the default of the alternating rows.
inline constexpr qint32 kButtonFace = qint32(0x8000000F);

struct PaletteColour {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

bool isSystemColour(qint32 stored);
// The palette colour a system colour stands for; nullopt for a plain colour
// or a system colour number that names none.
std::optional<PaletteColour> paletteColour(qint32 stored);

// The colour `stored` shows: a plain colour as it is, a system colour taken
// from `palette`. A system colour number that names none is run-time error
// 380 ("Invalid property value").
QColor colour(qint32 stored, const QPalette& palette = QGuiApplication::palette());

// The stored number of a plain colour (what a colour chooser's answer saves).
qint32 storedColour(const QColor& colour);

} // namespace tracelet::looks
