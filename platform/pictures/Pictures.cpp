/*
 * Numbers every picture once, in a single sequence: the set's keys (named pictures, then category
 * pictures) first, then the command keys. Keys are looked up through a hash of case-folded keys. A
 * position chooses the drawing routine, and each position has a slot that caches the pixmap once
 * it is drawn. The application's post routine empties those slots. Set lookups and command lookups
 * share the one table, but each rejects the other's keys.
 */
#include "platform/pictures/Pictures.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/pictures/Artwork.h"
#include "platform/pictures/CategoryPictures.h"

#include <QCoreApplication>
#include <QHash>

#include <optional>
#include <vector>

namespace tracelet::pictures {

namespace {

QString fold(const QString& key) { return key.toCaseFolded(); }

// Each key's place among all pictures: the set's, then the commands'.
const QHash<QString, int>& positions()
{
    // Built once from both key lists; case folding makes every lookup case-insensitive. If a
    // folded key occurred twice, the later insert would overwrite it and leave the last position.
    static const QHash<QString, int> byKey = [] {
        QHash<QString, int> table;
        const QStringList all = keys() + commandKeys();
        for (int i = 0; i < all.size(); ++i)
            table.insert(fold(all[i]), i);
        return table;
    }();
    return byKey;
}

[[noreturn]] void elementNotFound()
{
    throw guard::RuntimeFailure(kElementNotFound, QStringLiteral("Element not found"));
}

// The place of a key of the set (commands = false) or of a command.
int position(const QString& key, bool commands = false)
{
    const auto found = positions().constFind(fold(key));
    // A position at or above the set's size belongs to a command key. It must agree with
    // `commands`, so image("Print") and commandImage("Low") both raise the error even though both
    // keys are in the table.
    if (found == positions().constEnd() || (*found >= keys().size()) != commands)
        elementNotFound();
    return *found;
}

QImage draw(int at)
{
    // With n named keys and s set keys: positions 0 to n-1 are named pictures, position n is
    // category 0, and position s is the first command key.
    const int named = int(artwork::namedKeys().size());
    if (at >= keys().size())
        return artwork::command(commandKeys()[at - int(keys().size())]);
    return at < named ? artwork::named(keys()[at]) : artwork::category(at - named);
}

std::vector<std::optional<QPixmap>>& pixmaps();

void dropPixmaps()
{
    // Empties each slot but keeps the vector's size, so positions still index it and a later
    // request draws the picture again.
    pixmaps().assign(pixmaps().size(), std::nullopt);
}

// Pixmaps live no longer than the GUI application that made them. A copy of
// this code in a library that is unloaded first takes its clean-up along.
struct PixmapCache {
    // One slot per position across both key lists, sized when the cache is first reached.
    std::vector<std::optional<QPixmap>> pixmaps =
        std::vector<std::optional<QPixmap>>(std::size_t(keys().size() + commandKeys().size()));
    // Runs dropPixmaps when the core application is destroyed, so no pixmap outlives the GUI. The
    // destructor unregisters it so that it is never called after this static cache is gone.
    PixmapCache() { qAddPostRoutine(&dropPixmaps); }
    ~PixmapCache() { qRemovePostRoutine(&dropPixmaps); }
};

std::vector<std::optional<QPixmap>>& pixmaps()
{
    static PixmapCache cache;
    return cache.pixmaps;
}

QPixmap cachedPixmap(int at)
{
    std::optional<QPixmap>& cached = pixmaps()[std::size_t(at)];
    // Draws and converts only on the first request for a position. QPixmap::fromImage needs the
    // GUI application, which image() avoids by returning the QImage from draw directly.
    if (!cached)
        cached = QPixmap::fromImage(draw(at));
    return *cached;
}

} // namespace

const QStringList& keys()
{
    static const QStringList all = artwork::namedKeys() + categoryKeys();
    return all;
}

bool contains(const QString& key)
{
    const auto found = positions().constFind(fold(key));
    // True only for set keys; a command key is in the table but yields false here.
    return found != positions().constEnd() && *found < keys().size();
}

QImage image(const QString& key) { return draw(position(key)); }

QPixmap pixmap(const QString& key) { return cachedPixmap(position(key)); }

QIcon icon(const QString& key) { return QIcon(pixmap(key)); }

const QStringList& commandKeys() { return artwork::commandKeys(); }

QImage commandImage(const QString& command) { return draw(position(command, true)); }

QPixmap commandPixmap(const QString& command) { return cachedPixmap(position(command, true)); }

QIcon commandIcon(const QString& command) { return QIcon(commandPixmap(command)); }

} // namespace tracelet::pictures
