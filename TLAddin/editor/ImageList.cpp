/*
 * Holds an ordered list of picture keys and draws the pictures only when one is first asked for.
 * Lookups by key use a case-insensitive linear search that answers a position from 1, or 0 for a
 * miss. Index and Key turn a miss into error 35601, while icon answers a null icon. treeview
 * builds the one shared list of the dialog's 50 keys on first use.
 */
#include "TLAddin/editor/ImageList.h"

#include "common/RuntimeGuard.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace tracelet::addin {

namespace {

constexpr qint32 kElementNotFound = 35601;

// There are 17 named keys, then 26 two-letter and 7 three-letter category keys, 50 in all: "Other"
// at 17, "aa" at 18, "ggg" at 50.
QStringList treeviewKeys()
{
    QStringList keys{QStringLiteral("EventEnabled"), QStringLiteral("EventDisabled"), QStringLiteral("Application"),
                     QStringLiteral("Low"),          QStringLiteral("Moderate"),      QStringLiteral("High"),
                     QStringLiteral("Flagged"),      QStringLiteral("SysInfo"),       QStringLiteral("Function"),
                     QStringLiteral("GlobalVar"),    QStringLiteral("LocalVar"),      QStringLiteral("ModuleVar"),
                     QStringLiteral("Description"),  QStringLiteral("Project"),       QStringLiteral("Property"),
                     QStringLiteral("Module"),       ImageList::kOther};
    // The category pictures: "aa" to "zz", then "aaa" to "ggg".
    for (char c = 'a'; c <= 'z'; ++c)
        keys << QString(2, QChar(c));
    for (char c = 'a'; c <= 'g'; ++c)
        keys << QString(3, QChar(c));
    return keys;
}

// A 16 x 16 picture: a coloured disc with the key's first letter, the
// category pictures in colours of their own.
QImage drawImage(const QString& key, qint32 position)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hue steps 47 degrees per position: position 1 gets 47, and position 8 gets 376 mod 360 =
    // 16.
    const QColor colour = QColor::fromHsv((position * 47) % 360, 150, 200);
    painter.setBrush(colour);
    painter.setPen(colour.darker(150));
    painter.drawEllipse(1, 1, 14, 14);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Only the first letter shows, so "aa" and "aaa" both show A and differ only by hue (position
    // 18 gives 126, position 44 gives 268).
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, key.left(1).toUpper());
    return image;
}

} // namespace

const QString ImageList::kOther = QStringLiteral("Other");

ImageList::ImageList(QStringList keys) : keys_(std::move(keys)) {}

// With duplicate keys, the first one wins.
qint32 ImageList::find(const QString& key) const
{
    for (qint32 i = 0; i < keys_.size(); ++i) {
        if (keys_[i].compare(key, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

qint32 ImageList::Index(const QString& key) const
{
    const qint32 index = find(key);
    if (index == 0)
        throw guard::RuntimeFailure(kElementNotFound, QStringLiteral("Element not found"));
    return index;
}

QString ImageList::Key(qint32 index) const
{
    if (index < 1 || index > keys_.size())
        throw guard::RuntimeFailure(kElementNotFound, QStringLiteral("Element not found"));
    return keys_[index - 1];
}

bool ImageList::contains(const QString& key) const { return find(key) != 0; }

QIcon ImageList::icon(const QString& key) const
{
    const qint32 index = find(key);
    if (index == 0)
        return {};
    // A miss returns before this point, so a lookup of an unknown key draws nothing.
    if (icons_.isEmpty()) {
        icons_.reserve(keys_.size());
        for (qint32 i = 0; i < keys_.size(); ++i)
            icons_.append(QIcon(QPixmap::fromImage(drawImage(keys_[i], i + 1))));
    }
    return icons_[index - 1];
}

const ImageList& ImageList::treeview()
{
    static const ImageList list(treeviewKeys());
    return list;
}

} // namespace tracelet::addin
