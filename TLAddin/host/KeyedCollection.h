#pragma once

#include "TLAddin/host/AddinGuard.h"
#include "platform/base/RuntimeGuard.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tracelet::addin {

// The add-in's collections: items in the order they were added, 1-based
// positions, and optional keys that match without regard to case. A failing
// member (a position outside 1..Count, a missing or duplicate key) goes to
// the error report under the collection's module name; after Ignore, Item
// returns no object.
template<typename T>
class KeyedCollection {
public:
    using Items = std::vector<std::shared_ptr<T>>;

    std::shared_ptr<T> Item(qint32 index) const
    {
        std::shared_ptr<T> found;
        procedure(module_, QStringLiteral("Item[Property Get]"), [&](guard::Procedure& p) {
            p(1, [&] { found = items_[position(index)]; });
        });
        return found;
    }

    std::shared_ptr<T> Item(const QString& key) const
    {
        std::shared_ptr<T> found;
        procedure(module_, QStringLiteral("Item[Property Get]"), [&](guard::Procedure& p) {
            p(1, [&] { found = items_[position(key)]; });
        });
        return found;
    }

    qint32 Count() const { return qint32(items_.size()); }

    void Remove(qint32 index)
    {
        procedure(module_, QStringLiteral("Remove"), [&](guard::Procedure& p) {
            p(1, [&] { erase(position(index)); });
        });
    }

    void Remove(const QString& key)
    {
        procedure(module_, QStringLiteral("Remove"), [&](guard::Procedure& p) {
            p(1, [&] { erase(position(key)); });
        });
    }

    // For-each over the items in position order.
    typename Items::const_iterator begin() const { return items_.cbegin(); }
    typename Items::const_iterator end() const { return items_.cend(); }

protected:
    explicit KeyedCollection(QString module) : module_(std::move(module)) {}

    // Add: a new item filled by `fill`, appended under `key` when that is not
    // empty. After Ignore on a failure the item is returned unstored; after
    // an answer that leaves, nothing is returned.
    std::shared_ptr<T> addNew(const QString& key, const std::function<void(T&)>& fill)
    {
        std::shared_ptr<T> added;
        auto item = std::make_shared<T>();
        procedure(module_, QStringLiteral("Add"), [&](guard::Procedure& p) {
            p(1, [&] { fill(*item); });
            p(2, [&] { store(item, key); });
            p(3, [&] { added = item; });
        });
        return added;
    }

private:
    void store(const std::shared_ptr<T>& item, const QString& key)
    {
        if (!key.isEmpty() && find(key) != npos)
            throw guard::RuntimeFailure(guard::DuplicateKey);
        items_.push_back(item);
        keys_.push_back(key);
    }

    static constexpr std::size_t npos = std::size_t(-1);

    std::size_t find(const QString& key) const
    {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (!keys_[i].isEmpty() && keys_[i].compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return npos;
    }

    std::size_t position(qint32 index) const
    {
        if (index < 1 || index > Count())
            throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
        return std::size_t(index - 1);
    }

    std::size_t position(const QString& key) const
    {
        const std::size_t at = key.isEmpty() ? npos : find(key);
        if (at == npos)
            throw guard::RuntimeFailure(guard::InvalidCall);
        return at;
    }

    void erase(std::size_t at)
    {
        items_.erase(items_.begin() + std::ptrdiff_t(at));
        keys_.erase(keys_.begin() + std::ptrdiff_t(at));
    }

    QString module_;
    Items items_;
    std::vector<QString> keys_;
};

} // namespace tracelet::addin
