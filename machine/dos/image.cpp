// The DOS program's data set: the marker of machine/program_layout.hpp, then the image's bytes
// (an .mqi file behind its 8-byte magic, named by MARQUEE_DOS_IMAGE). The link script places
// the two pieces back to back as intro::embedded_image, above the near part.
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
    ".incbin \"" MARQUEE_QUOTE(MARQUEE_DOS_IMAGE) "\", 8\n"
    ".popsection");
