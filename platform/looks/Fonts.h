#pragma once

#include <QFont>
#include <QString>

// Fonts as the windows store them, in six settings of one section:
// "FontName", "FontBold", "FontItalic", "FontSize", "FontStrikethru",
// "FontUnderline".
//
// The Windows faces the system names are shown in their metric-compatible
// free faces: "MS Sans Serif" and "Arial" as Liberation Sans, "Times New
// Roman" as Liberation Serif, "Courier" and "Courier New" as Liberation
// Mono. The stored name stays: the font's family() reads it back, so a font
// chosen, stored and read again keeps its name; QFontInfo tells the face
// drawn.
namespace tracelet::looks {

// Makes every QFont of a Windows face above draw in its free twin, from now
// on and in the whole program; font() does it on its first call. A program
// whose own windows name such a face calls it at start-up.
void useFreeTwins();

struct StoredFont {
    QString name;
    // Points, a fraction kept (8.5 stays 8.5).
    float size = 8.25f;
    bool bold = false;
    bool italic = false;
    bool strikethru = false;
    bool underline = false;
};

// The Qt font of a stored font. A size of 0 or less, or above 2160 points,
// is run-time error 380 ("Invalid property value").
QFont font(const StoredFont& stored);
// What a font chooser's answer stores.
StoredFont storedFont(const QFont& font);
// The face a stored name is drawn in: the free twin of a Windows face, any
// other name as it is.
QString shownFamily(const QString& name);

// The font's size in points, as the windows' autosize multiplies it (a
// font sized in pixels counts 96 pixels to the inch, 15 twips a pixel).
float pointSize(const QFont& font);

// The six settings of `application` and `section`; an absent key reads as
// the one of `defaults`. A truth value or size that does not convert is run-
// time error 13 ("Type mismatch").
StoredFont readFont(const QString& application, const QString& section, const StoredFont& defaults);
// Writes the six settings in the order above: truth values "True" or
// "False", the size as decimal text.
void saveFont(const QString& application, const QString& section, const StoredFont& stored);

} // namespace tracelet::looks
