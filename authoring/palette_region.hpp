// The palette entries that a region of the picture uses: for choosing the mask colours that
// keep part of the picture in front of the text (`[Tm]`, scroller.masks).
#pragma once

#include <string>
#include <vector>

#include "intro/record.hpp"

namespace authoring {

struct PictureRegion {
    int x = 0, y = 0, width = 0, height = 0;
};

struct EntryUse {
    int entry = 0;
    int pixels = 0;
};

// Why `region` is not a part of the 320x200 picture, or empty when it is.
std::string region_fault(const PictureRegion& region);

// The entries the region's pixels use, most used first (the lower entry first among equals).
// The region must be inside the picture (region_fault empty).
std::vector<EntryUse> entries_in_region(const intro::Picture& picture, const PictureRegion& region);

// The listing that `check --palette` prints: the region, each entry with its pixels, share
// and colour, then the eight most used as intro.toml's masks and as a [Tm] command.
std::vector<std::string> describe_region(const intro::Picture& picture,
                                         const PictureRegion& region);

}  // namespace authoring
