// The DOS program's stored data set: the marker of machine/program_layout.hpp, then the data set
// packed as the tools store it (the file MARQUEE_DOS_IMAGE, made by marquee_pack_image). The
// link script places the two back to back in the file behind the near part's data; start-up
// unpacks the record into intro::embedded_image.
#include "machine/program_layout.hpp"

namespace machine::dos {
namespace {

[[gnu::section(".image.marker"), gnu::used]] const std::array<char, 16> marker =
    machine::image_marker;

}  // namespace
}  // namespace machine::dos

#define MARQUEE_STRING(x) #x
#define MARQUEE_QUOTE(x) MARQUEE_STRING(x)
asm(".pushsection .image.data, \"aw\"\n"
    ".incbin \"" MARQUEE_QUOTE(MARQUEE_DOS_IMAGE) "\"\n"
    ".popsection");
