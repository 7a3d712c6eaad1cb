#include "platform/pictures/Pictures.h"

#include "common/RuntimeGuard.h"
#include "platform/pictures/Artwork.h"
#include "platform/pictures/CategoryPictures.h"

#include <QCoreApplication>
#include <QHash>

#include <optional>
#include <vector>

namespace tracelet::pictures {

namespace {

QString fold(const QString& key) { return key.toCaseFolded(); }

const QHash<QString, int>& positions()
{
    static const QHash<QString, int> byKey = [] {
        QHash<QString, int> table;
        for (int i = 0; i < keys().size(); ++i)
            table.insert(fold(keys()[i]), i);
        return table;
    }();
    return byKey;
}

int position(const QString& key)
{
    const auto found = positions().constFind(fold(key));
    if (found == positions().constEnd())
        throw guard::RuntimeFailure(kElementNotFound, QStringLiteral("Element not found"));
    return *found;
}

QImage draw(int at)
{
    const int named = int(artwork::namedKeys().size());
    const int categories = int(categoryKeys().size());
    if (at < named)
        return artwork::named(keys()[at]);
    if (at < named + categories)
        return artwork::category(at - named);
    return artwork::command(keys()[at]);
}

std::vector<std::optional<QPixmap>>& pixmaps();

void dropPixmaps()
{
    pixmaps().assign(pixmaps().size(), std::nullopt);
}

// Pixmaps live no longer than the GUI application that made them. A copy of
// this code in a library that is unloaded first takes its clean-up along.
struct PixmapCache {
    std::vector<std::optional<QPixmap>> pixmaps = std::vector<std::optional<QPixmap>>(std::size_t(keys().size()));
    PixmapCache() { qAddPostRoutine(&dropPixmaps); }
    ~PixmapCache() { qRemovePostRoutine(&dropPixmaps); }
};

std::vector<std::optional<QPixmap>>& pixmaps()
{
    static PixmapCache cache;
    return cache.pixmaps;
}

} // namespace

const QStringList& keys()
{
    static const QStringList all = artwork::namedKeys() + categoryKeys() + artwork::commandKeys();
    return all;
}

bool contains(const QString& key) { return positions().contains(fold(key)); }

QImage image(const QString& key) { return draw(position(key)); }

QPixmap pixmap(const QString& key)
{
    const int at = position(key);
    std::optional<QPixmap>& cached = pixmaps()[std::size_t(at)];
    if (!cached)
        cached = QPixmap::fromImage(draw(at));
    return *cached;
}

QIcon icon(const QString& key) { return QIcon(pixmap(key)); }

} // namespace tracelet::pictures
