// The scroll band: bringing glyphs in and shifting, bouncing, and compositing into the picture.
//
// The ScrollBand is 34 rows of 328 columns over the screen rows band_y .. band_y + 33; columns
// 320..327 receive each new glyph and are never shown.
#pragma once

#include <cstdint>

#include "intro/context.hpp"
#include "machine/word.hpp"

namespace scroller {

// The lowest screen row on which the band's 34 rows still fit the 200-row screen.
inline constexpr std::uint16_t lowest_band_row = 166;

// Where the word is 32 bits (the 386), a test of the band's pixels costs more than keeping a
// bit a band column with the band (WorkAreas::band_bits) and the mask colours' pixels of the
// picture rows under it (WorkAreas::mask_rows): the composite goes by those bits, 32 columns at
// a time. With 64-bit words (x86-64, wasm) it tests the words of pixels themselves, and the bits
// are not kept. Either way every pixel comes out the same.
inline constexpr bool band_bits_kept = sizeof(machine::Word) == 4;

void scroll_step(intro::Intro& in);
void bounce_step(intro::Intro& in);
void composite_and_show(intro::Intro& in);
// Makes the mask rows of the picture rows around the band, before the first pass: later passes
// make the few a pass needs after showing it.
void prepare_mask_rows(intro::Intro& in);
// For whoever changes the picture's pixels: the mask rows made from them no longer hold.
void forget_mask_rows(intro::WorkAreas& w);
// For whoever writes the band's pixels other than by scroll_step: its bits made anew from them.
void sync_band_bits(intro::WorkAreas& w);
bool is_mask_colour(const intro::IntroData& data, std::uint8_t colour);

}  // namespace scroller
