// A Matroska stream of uncompressed yuv420p pictures, each with its start and duration: what
// ffmpeg reads to encode the MP4 (mp4_writer.hpp). A picture is sent once however long it
// stays; ffmpeg repeats it at the output's constant rate, so a refresh that repeats the one
// before costs no bytes through the pipe.
//
// Layout, every element an EBML ID, a size and its content (big-endian throughout):
//   EBML header: version 1, IDs of at most 4 bytes, sizes of at most 8, DocType "matroska" 4
//   Segment of unknown size (the stream's length is not known when it starts), holding
//     Info: TimecodeScale 1000 ns, so that timestamps count microseconds
//     Tracks: TrackEntry 1, video, V_UNCOMPRESSED, no lacing, language "und", PixelWidth x
//             PixelHeight, ColourSpace "I420" (Y plane, then Cb and Cr at half size each
//             way), DisplayUnit 4 (unknown): no aspect ratio and no language reach the MP4,
//             as from raw frames
//     then for each picture a Cluster of known size, holding
//       Timecode: the picture's start
//       BlockGroup: BlockDuration, then the Block: track 1, relative time 0, no flags, and the
//                   picture's bytes, which follow the header that picture_header() makes.
// Sizes and unsigned values in a picture's header take a fixed 8 bytes (EBML allows longer
// forms than the shortest), so that the header is always picture_header_bytes long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace frontends::headless::mkv {

// Element IDs, with their length marker bits as they are written.
enum class Id : std::uint32_t {
    ebml = 0x1A45DFA3,
    ebml_version = 0x4286,
    ebml_read_version = 0x42F7,
    ebml_max_id_length = 0x42F2,
    ebml_max_size_length = 0x42F3,
    doc_type = 0x4282,
    doc_type_version = 0x4287,
    doc_type_read_version = 0x4285,
    segment = 0x18538067,
    info = 0x1549A966,
    timecode_scale = 0x2AD7B1,
    muxing_app = 0x4D80,
    writing_app = 0x5741,
    tracks = 0x1654AE6B,
    track_entry = 0xAE,
    track_number = 0xD7,
    track_uid = 0x73C5,
    track_type = 0x83,
    flag_lacing = 0x9C,
    codec_id = 0x86,
    language = 0x22B59C,
    video = 0xE0,
    pixel_width = 0xB0,
    pixel_height = 0xBA,
    colour_space = 0x2EB524,
    display_unit = 0x54B2,
    cluster = 0x1F43B675,
    timecode = 0xE7,
    block_group = 0xA0,
    block_duration = 0x9B,
    block = 0xA1,
};

// Nanoseconds a timestamp step is.
inline constexpr std::uint64_t timecode_scale_ns = 1000;
inline constexpr std::uint8_t video_track_type = 1;
inline constexpr std::uint8_t the_track = 1;
// The size of an element whose end is not known: all value bits of the 8-byte form set.
inline constexpr std::uint64_t unknown_size = 0x00FFFFFFFFFFFFFF;

// A picture's header, field by field.
inline constexpr std::size_t cluster_size_at = 4;
inline constexpr std::size_t timecode_at = 12;  // the Timecode element
inline constexpr std::size_t block_group_at = 22;
inline constexpr std::size_t block_duration_at = 31;
inline constexpr std::size_t block_at = 41;
inline constexpr std::size_t block_track_at = 50;  // then relative time (2 bytes), flags
inline constexpr std::size_t picture_header_bytes = 54;
static_assert(timecode_at == cluster_size_at + 8);
static_assert(block_group_at == timecode_at + 2 + 8);
static_assert(block_duration_at == block_group_at + 1 + 8);
static_assert(block_at == block_duration_at + 2 + 8);
static_assert(block_track_at == block_at + 1 + 8);
static_assert(picture_header_bytes == block_track_at + 1 + 2 + 1);

// The stream's start: EBML header, Segment, Info and Tracks for `width` x `height` pictures.
std::vector<std::uint8_t> stream_header(int width, int height);

// What comes right before a picture of `bytes` bytes shown from `start_us` for `duration_us`.
std::array<std::uint8_t, picture_header_bytes> picture_header(std::uint64_t start_us,
                                                              std::uint64_t duration_us,
                                                              std::size_t bytes);

}  // namespace frontends::headless::mkv
