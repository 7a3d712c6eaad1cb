#pragma once

#include "platform/ide/RuntimeError.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tracelet::ide {

// Iterates a vector of owned objects as references, for range-for over the
// object model's collections ("For Each").
template<typename T>
class OwnedIterator {
public:
    using Base = typename std::vector<std::unique_ptr<T>>::const_iterator;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using pointer = T*;
    using iterator_category = std::forward_iterator_tag;

    OwnedIterator() = default;
    explicit OwnedIterator(Base it) : it_(it) {}
    T& operator*() const { return **it_; }
    T* operator->() const { return it_->get(); }
    OwnedIterator& operator++() { ++it_; return *this; }
    OwnedIterator operator++(int) { auto old = *this; ++it_; return old; }
    bool operator==(const OwnedIterator& other) const { return it_ == other.it_; }

private:
    Base it_;
};

// Item(index) of a collection: 1-based; RuntimeError 9 outside 1..Count.
template<typename T>
T& itemAt(const std::vector<std::unique_ptr<T>>& items, int index)
{
    if (index < 1 || index > int(items.size()))
        throw RuntimeError(SubscriptOutOfRange, QString::number(index));
    return *items[std::size_t(index - 1)];
}

// The first item whose name (`nameOf`) matches without regard to case, or nullptr.
template<typename T, typename NameOf>
T* findNamed(const std::vector<std::unique_ptr<T>>& items, const QString& name, NameOf nameOf)
{
    for (const auto& item : items) {
        if (std::invoke(nameOf, *item).compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

// Item(name) of a collection: RuntimeError 9 when no item has the name.
template<typename T, typename NameOf>
T& itemNamed(const std::vector<std::unique_ptr<T>>& items, const QString& name, NameOf nameOf)
{
    if (T* item = findNamed(items, name, nameOf))
        return *item;
    throw RuntimeError(SubscriptOutOfRange, name);
}

} // namespace tracelet::ide
