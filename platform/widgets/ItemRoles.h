#pragma once

#include <Qt>

// Where the keyed lists and combos keep an item's key, picture key and tag.
namespace tracelet::widgets::roles {

inline constexpr int kKey = Qt::UserRole;
inline constexpr int kImage = Qt::UserRole + 1;
inline constexpr int kTag = Qt::UserRole + 2;

} // namespace tracelet::widgets::roles
