// A 728 x 90 banner of one of the maker's games (nothing in the game shows
// it yet): a half-transparent placeholder with a turning loading icon until
// the banner picture (cached in the documents folder as the slot icons are)
// is there; a touch that ends on it opens the game's store page.
#pragma once

#include <string>

#include "platform/display.h"

namespace vm::more {

platform::GroupRef newItemBanner(const std::string& url, const std::string& link);

// A banner of a feed game drawn at random among those with a `banner`
// picture and a link for this build (never this game), scaled to the
// screen width (2 above 1600 pixels, 0.75 below 900, 0.5 below 800), its
// lower edge on the screen's, inserted into target when given. Nothing
// without a candidate.
platform::GroupRef getBanner(const platform::GroupRef& target = nullptr);

}  // namespace vm::more
