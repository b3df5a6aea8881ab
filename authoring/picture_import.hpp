// The picture of a data set from a PNG file: an indexed 320x200 PNG is taken exactly; any other
// is fitted to the screen and reduced to the free palette entries.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "authoring/png.hpp"
#include "authoring/result.hpp"
#include "intro/record.hpp"
#include "machine/virtual/dac.hpp"

namespace authoring {

// A 6-bit DAC component from an 8-bit one, the inverse of the conversion with which frames
// are written (vpc::dac_from_8bit).
constexpr std::uint8_t to_dac(std::uint8_t v) {
    return vpc::dac_from_8bit(v);
}

// Takes an indexed 320x200 PNG of at most 256 colours exactly: its indices become the pixels
// and its palette, brought to 6 bits, the picture's palette (missing entries black).
Result<intro::Picture> import_indexed_picture(const std::string& path,
                                              const files::Source& source = files::file_system());

// How a picture of another size or shape is brought to the 320x200 screen. The screen shows
// its 320x200 pixels on a 4:3 display, so the source is treated as a picture of 4:3 shape:
// `crop` cuts the longer side down to 4:3 around the centre, `pad` fits the whole picture
// inside and fills the rest with entry 0 (black), `stretch` ignores the shape.
enum class Fit { crop, pad, stretch };
enum class Dither { none, floyd_steinberg };

struct PictureOptions {
    Fit fit = Fit::crop;
    Dither dither = Dither::floyd_steinberg;
    // Palette entries the picture must not use (entry 0 is always reserved, and black).
    std::array<bool, 256> reserved{};
};

struct PictureReport {
    bool exact = false;  // an indexed 320x200 PNG, taken as it is
    int source_width = 0, source_height = 0;
    bool scaled = false;
    int crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;  // of the source
    int pad_x = 0, pad_y = 0;                                     // black border on the screen
    int colours_before = 0;          // distinct colours of the (fitted) source at 8 bits
    int colours_after = 0;           // palette entries the pixels use
    int largest_error = 0;           // largest difference of a component, in DAC steps (of 63)
    std::vector<int> reserved_used;  // exact pictures only: reserved entries that pixels use
    std::string summary() const;
};

struct ImportedPicture {
    intro::Picture picture;
    PictureReport report;
};

Result<ImportedPicture> import_picture(const std::string& path, const PictureOptions& options,
                                       const files::Source& source = files::file_system());
// The same from a decoded image; `name` names it in errors.
Result<ImportedPicture> convert_picture(const Image& image, const std::string& name,
                                        const PictureOptions& options);

// The screen's pixels (6-bit components, three a pixel, 320x200) as indices of `palette`
// (6-bit colours, at most 256): each the nearest entry or, with `dither`, entries mixed so that
// areas keep their colour. Pixels not `inside` (a border) are left out of the mix and get 0.
std::vector<std::uint8_t> remap_picture(const std::vector<float>& screen,
                                        const std::vector<std::uint8_t>& inside,
                                        const std::vector<std::array<std::uint8_t, 3>>& palette,
                                        bool dither);

}  // namespace authoring
