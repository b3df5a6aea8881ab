// The palette entries that a region of the picture uses: for choosing the mask colours that
// keep part of the picture in front of the text (`[Tm]`, scroller.masks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "intro/record.hpp"
#include "scroller/commands.hpp"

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

// What the intro does with a palette entry besides showing picture pixels in it, as flags:
// as it starts, or as a command of the scroll text's first pass sets it.
enum PaletteUse : std::uint8_t {
    use_reserved = 1,  // kept out of the picture: entry 0 (black) and picture.reserve
    use_set = 2,       // set by [[picture.colours]] (kept out of the picture too) or by [Pc]
    use_text = 4,      // a colour of the glyph cell's colour map; [Tc], [Ti], [Tg]
    use_cycle = 8,     // in the range of a colour-cycling slot that runs; [Cc] ... [Cl]
    use_mask = 16,     // a mask colour; [Tm]
};
inline constexpr int palette_use_count = 5;
// The name of use flag number `bit` (0 for use_reserved ...), as the studio shows it.
const char* palette_use_name(int bit);
using PaletteUses = std::array<std::uint8_t, 256>;

// The uses of every entry: `kept` (the loader's use_reserved and use_set flags) with what the
// data set starts with (the colour map's colours, the running cycle slots' ranges, the mask
// colours) and what `commands` (check_script's first pass, in the order read) set.
PaletteUses palette_uses(const intro::IntroData& data, PaletteUses kept,
                         const std::vector<scroller::Command>& commands = {});

}  // namespace authoring
