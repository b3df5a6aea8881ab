/*
 * Answers two questions about palette entries: which ones the pixels of a rectangle use, and which
 * ones the data set and its scroll commands put to other uses. For the first, a rectangle must
 * have passed region_fault before its pixels are counted, and the counts are then turned into
 * printable lines. For the second, flags are gathered in one array of 256 while the cycle commands
 * are replayed on a copy of the slots, so that ranges in force only for a while are marked too.
 * Flags are added and not cleared.
 */
#include "authoring/palette_region.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "authoring/script_check.hpp"

namespace authoring {

std::string region_fault(const PictureRegion& r) {
    if (r.width <= 0 || r.height <= 0) return "the region's width and height must be above 0";
    if (r.x < 0 || r.y < 0 || r.x >= intro::picture_width || r.y >= intro::picture_height)
        return "the region's corner " + std::to_string(r.x) + "," + std::to_string(r.y) +
               " is outside the 320x200 picture";
    // The corner is known to be inside by now, so these differences are at least 1, and
    // subtracting avoids the overflow that x + width could have. With x at 300, a width of 20
    // passes and 21 is refused.
    if (r.width > intro::picture_width - r.x || r.height > intro::picture_height - r.y)
        return "the region " + std::to_string(r.width) + "x" + std::to_string(r.height) + " at " +
               std::to_string(r.x) + "," + std::to_string(r.y) +
               " reaches past the 320x200 picture";
    return {};
}

std::vector<EntryUse> entries_in_region(const intro::Picture& picture, const PictureRegion& r) {
    std::array<int, 256> count{};
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            ++count[picture.pixels[std::size_t(y * intro::picture_width + x)]];
    std::vector<EntryUse> used;
    for (int e = 0; e < 256; ++e)
        if (count[std::size_t(e)]) used.push_back({e, count[std::size_t(e)]});
    // The list is in entry order here, and the stable sort keeps that order among equal counts.
    std::stable_sort(used.begin(), used.end(),
                     [](const EntryUse& a, const EntryUse& b) { return a.pixels > b.pixels; });
    return used;
}

std::vector<std::string> describe_region(const intro::Picture& picture, const PictureRegion& r) {
    const auto used = entries_in_region(picture, r);
    // Above 0 for a region that region_fault accepts; share divides by it.
    const int total = r.width * r.height;
    auto share = [&](int pixels) {
        char s[16];
        std::snprintf(s, sizeof s, "%.1f %%", 100.0 * pixels / total);
        return std::string(s);
    };
    std::vector<std::string> lines;
    lines.push_back("palette entries in " + std::to_string(r.width) + "x" +
                    std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
                    std::to_string(r.y) + " (" + std::to_string(total) +
                    " pixels): " + std::to_string(used.size()) + ", most used first");
    for (const EntryUse& u : used) {
        // The palette holds three bytes for each entry: entry 5 starts at 15.
        const std::size_t at = std::size_t(u.entry) * 3;
        lines.push_back("  " + std::to_string(u.entry) + ": " + std::to_string(u.pixels) +
                        (u.pixels == 1 ? " pixel, " : " pixels, ") + share(u.pixels) + ", colour " +
                        std::to_string(picture.palette[at]) + "," +
                        std::to_string(picture.palette[at + 1]) + "," +
                        std::to_string(picture.palette[at + 2]) + " (of 63)");
    }
    // The same entries in two spellings: list for the TOML array, args for the command. covered
    // sums their pixels, to tell how much of the region the masks reach when there are more
    // entries than mask slots.
    std::string list, args;
    int covered = 0;
    for (std::size_t i = 0; i < used.size() && i < intro::mask_colour_count; ++i) {
        list += (i ? ", " : "") + std::to_string(used[i].entry);
        args += (i ? "," : "") + std::to_string(used[i].entry);
        covered += used[i].pixels;
    }
    const std::string of = used.size() > std::size_t(intro::mask_colour_count)
                               ? "the 8 most used, " + share(covered) + " of the region"
                               : "all of the region";
    lines.push_back("masks = [" + list + "]   # under [scroller]: " + of);
    // The command is filled up to all its eight arguments: with 3 entries used, five 256s follow.
    std::string tm = "[Tm " + args;
    for (std::size_t i = std::min<std::size_t>(used.size(), intro::mask_colour_count);
         i < std::size_t(intro::mask_colour_count); ++i)
        tm += ",256";  // above 255: no colour
    lines.push_back(tm + "]   # the same in the text");
    return lines;
}

// The names stand in the order of the PaletteUse flags, so bit 2 (value 4, use_text) is "text". A
// number outside the flags gives an empty string.
const char* palette_use_name(int bit) {
    static constexpr const char* names[palette_use_count] = {"reserved", "set", "text", "cycle",
                                                             "mask"};
    return bit >= 0 && bit < palette_use_count ? names[bit] : "";
}

namespace {

// Marks the range of every slot that runs: from first up to last, through 255 and 0 when last
// is below; a slot whose first is its last moves the 255 other entries.
void mark_cycles(const intro::CycleSlots& cycle, PaletteUses& uses) {
    for (int s = 0; s < intro::cycle_slot_count; ++s) {
        if (cycle.mode[s] == intro::cycle_off) continue;
        const int first = cycle.first[s], last = cycle.last[s];
        for (int e = 0; e < 256; ++e) {
            // First 250 and last 3 take in 250..255 and 0..3; first and last both 7 take in
            // everything but 7.
            const bool in = first == last  ? e != first
                            : first < last ? e >= first && e <= last
                                           : e >= first || e <= last;
            if (in) uses[std::size_t(e)] |= use_cycle;
        }
    }
}

}  // namespace

PaletteUses palette_uses(const intro::IntroData& data, PaletteUses uses,
                         const std::vector<scroller::Command>& commands) {
    using scroller::Group;
    uses[0] |= use_reserved;
    for (const std::uint8_t c : data.scroller.colour_map) uses[c] |= use_text;
    // Values from 256 up mean no colour. The cast sends a negative one there too: -1 becomes
    // 65535.
    for (const auto& m : data.scroller.mask_colours)
        if (std::uint16_t(m) < 256) uses[std::uint16_t(m)] |= use_mask;
    // A working copy: a command may change a single field of a slot, so what it marks depends on
    // what earlier commands left there.
    intro::CycleSlots cycle = data.cycle;
    mark_cycles(cycle, uses);
    // The commands store their colours as bytes, as the intro does.
    const auto mark = [&](std::uint16_t entry, PaletteUse use) { uses[entry & 0xff] |= use; };
    for (const scroller::Command& c : commands) {
        const auto* a = c.args;
        if (c.group == Group::text) {
            const char letter = scroller::text_letters[c.letter];
            if (letter == 'c') mark(a[0], use_text);
            if (letter == 'i') {
                // The pattern takes n entries in a row from a[1]. mark keeps the low byte, so a
                // run of 4 from 254 covers 254, 255, 0 and 1.
                const int n = pattern_entries(scroller::clamp_pattern(a[0]));
                for (int i = 0; i < n; ++i) mark(std::uint16_t(a[1] + i), use_text);
            }
            if (letter == 'g')
                for (int i = 1; i < c.count; ++i) mark(a[i], use_text);
            // 256 and up must be dropped before mark, whose low byte would turn 256 into entry 0.
            if (letter == 'm')
                for (int i = 0; i < c.count; ++i)
                    if (a[i] < 256) mark(a[i], use_mask);
        } else if (c.group == Group::palette) {
            if (scroller::palette_letters[c.letter] == 'c') mark(a[0], use_set);
        } else if (c.group == Group::cycle && a[0] < intro::cycle_slot_count) {
            const std::size_t s = a[0];
            switch (scroller::cycle_letters[c.letter]) {
                case 'c':
                    cycle.first[s] = std::uint8_t(a[1]), cycle.last[s] = std::uint8_t(a[2]);
                    cycle.mode[s] = std::uint8_t(a[3]);
                    break;
                case 'd':
                    cycle.mode[s] = std::uint8_t(a[1]);
                    break;
                case 'f':
                    cycle.first[s] = std::uint8_t(a[1]);
                    break;
                case 'l':
                    cycle.last[s] = std::uint8_t(a[1]);
                    break;
                default:
                    break;
            }
            // Marked after each cycle command, so that a range that runs only until the next one
            // counts as well. Slots that are off add nothing.
            mark_cycles(cycle, uses);
        }
    }
    return uses;
}

}  // namespace authoring
