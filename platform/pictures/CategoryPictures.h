#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Category pictures and the icon number an event carries.
//
// The writer of a logging line (the editor) decides what the number means,
// and every reader (the editor's tree, the tool window, the viewer) shows it
// through categoryPictureKey(): icon 1 is "Other", icon n from 2 to 60 the
// (n - 1)th category picture; 0, negative numbers, numbers above 60, null
// and anything that is not a whole number show "Other".
namespace tracelet::pictures {

inline const QString kOther = QStringLiteral("Other");

// The lowest and highest icon number with a picture of its own.
inline constexpr qint64 kFirstIcon = 1;
inline constexpr qint64 kLastIcon = 60;

// The 59 category pictures in icon order: the single letters "a" to "z",
// the doubled "aa" to "zz" and the tripled "aaa" to "ggg".
const QStringList& categoryKeys();

// The picture key for icon number `icon` (see above).
QString categoryPictureKey(qint64 icon);
// The same for a cell or field value: a whole number of any type, or text
// or a real number holding one; anything else shows "Other".
QString categoryPictureKey(const QVariant& icon);

} // namespace tracelet::pictures
