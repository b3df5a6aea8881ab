// How a program file of this system is laid out for the tools: where its data set and its exit
// line lie, and what the rest of it must be. Seen by the programs (the marker that the link
// places before the data set) and by the tools (targets/), which read and patch programs.
//
// Every program and page template ends with a ProgramDescription: a packed little-endian
// record naming its kind, the offsets of its patchable parts and a checksum of everything else.
// A tool finds the data set by the recorded offset, never by searching the file, so a scroll
// text that happens to hold the marker changes nothing; and a file whose program part was
// changed, cut short or never was one is refused by its checksum and its kind's own checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace machine {

// Before the data set in a program, so that the build step that writes the description finds
// the data set once. After that the marker is only bytes: tools go by the description.
inline constexpr std::array<char, 16> image_marker = {'M', 'Q', '-', 'D', 'A', 'T', 'A', 'S',
                                                      'E', 'T', '-', 'v', '1', '#', '#', '\x7F'};

// A 32-bit word stored low byte first, so that the record has one layout on every host.
struct DescriptionWord {
    std::uint8_t b[4] = {};

    constexpr operator std::uint32_t() const {
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    }
    constexpr DescriptionWord& operator=(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(v >> (8 * i));
        return *this;
    }
};

enum class ProgramKind : std::uint8_t { native = 1, dos = 2, web = 3 };

// How the data set is stored at image_offset: the record itself (image_size bytes), or
// packed (pack/pack.hpp) behind a PackedImageHeader, to the end of the program part.
enum class ImageForm : std::uint8_t { plain = 0, packed = 1 };

// The head of a packed data set: the packed stream's size and the CRC-32 of the record it
// unpacks to (the tools check it; the program relies on the decoder's own checks).
struct PackedImageHeader {
    DescriptionWord packed_size;
    DescriptionWord record_crc;
};
inline constexpr std::size_t packed_image_header_size = 8;
static_assert(sizeof(PackedImageHeader) == packed_image_header_size);

// The DOS program unpacks its data set in place: the packed bytes are moved up to end this
// many bytes past the record's end (inside the work areas, which are zeroed afterwards), and
// unpacked forward from the record's start. A packed stream whose in-place margin is larger is
// refused by the tools. The link script checks that the work areas have the room.
inline constexpr std::uint32_t dos_unpack_margin = 1024;

inline constexpr std::array<char, 8> description_magic = {'M', 'Q', 'P',  'R',
                                                          'O', 'G', '\r', '\x1A'};
// 3: the packed form's second layout (far offsets from 256, the end mark after counted
// literals), which a program of version 2 holds in the first; its decoder would take the
// other's streams for damaged ones or, worse, unpack them wrong, so neither reads the other.
inline constexpr std::uint8_t description_version = 3;

// The last bytes of every program and page template. A part with size 0 is absent. The
// checksum is the CRC-32 (the common polynomial, reflected) of every byte of the file outside
// what a build may change: the image, the exit line, the title and the start screen's program;
// in a DOS program the MZ header's size and allocation words (bytes 2..5 and 10..13), which
// follow a packed image's size and are checked against it; in the description its file size,
// image size and checksum.
struct ProgramDescription {
    std::array<char, 8> magic;
    std::uint8_t version;
    ProgramKind kind;
    ImageForm image_form;
    std::uint8_t reserved;      // 0
    DescriptionWord file_size;  // the whole file, this record included
    DescriptionWord image_offset;
    DescriptionWord image_size;  // the stored data set; in a page template, its mark
    DescriptionWord exit_line_offset;
    DescriptionWord exit_line_size;  // the scrambled exit line
    DescriptionWord title_offset;    // a page template's title mark
    DescriptionWord title_size;
    DescriptionWord program_offset;  // a page template's mark of the program its start screen
    DescriptionWord program_size;    // lists (the page's own name and size)
    DescriptionWord checksum;
};
inline constexpr std::size_t description_size = 52;
static_assert(alignof(ProgramDescription) == 1, "the record must have no padding");
static_assert(sizeof(ProgramDescription) == description_size);
static_assert(offsetof(ProgramDescription, version) == 8);
static_assert(offsetof(ProgramDescription, kind) == 9);
static_assert(offsetof(ProgramDescription, image_form) == 10);
static_assert(offsetof(ProgramDescription, file_size) == 12);
static_assert(offsetof(ProgramDescription, image_offset) == 16);
static_assert(offsetof(ProgramDescription, image_size) == 20);
static_assert(offsetof(ProgramDescription, exit_line_offset) == 24);
static_assert(offsetof(ProgramDescription, exit_line_size) == 28);
static_assert(offsetof(ProgramDescription, title_offset) == 32);
static_assert(offsetof(ProgramDescription, title_size) == 36);
static_assert(offsetof(ProgramDescription, program_offset) == 40);
static_assert(offsetof(ProgramDescription, program_size) == 44);
static_assert(offsetof(ProgramDescription, checksum) == 48);

}  // namespace machine
