/*
 * Builds the bytes of a Matroska stream in memory: the start of the stream, and a fixed-length
 * header for each picture. The start is nested from the inside out: children gather in their own
 * vectors, and a parent is wrapped around them once their length is known. A picture's header is
 * filled in at fixed offsets instead, its sizes computed from the picture's byte count alone. No
 * state is kept between calls, so the caller must send the start first, then each header followed
 * by exactly the bytes it announced.
 */
#include "frontends/headless/mkv_stream.hpp"

#include <string_view>

namespace frontends::headless::mkv {
namespace {

// An ID in as many bytes as its marker says (the leading byte's first set bit).
void put_id(std::vector<std::uint8_t>& out, Id id) {
    const auto v = std::uint32_t(id);
    // The value alone gives the length, as the marker bit is part of it: 0x4286 is above 0xFF but
    // not above 0xFFFF, so it goes out as 42 86.
    const int bytes = v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// `v` in `n` big-endian bytes at `at`.
void put_be(std::uint8_t* at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) at[i] = std::uint8_t(v >> (8 * (n - 1 - i)));
}

// A size in the 8-byte form: marker byte 01h, then 7 bytes of value.
void put_size(std::uint8_t* at, std::uint64_t size) {
    // The size must stay below 2^56 or it would run into the marker byte. 5 gives 01 00 00 00 00
    // 00 00 05; unknown_size gives 01 and seven FF.
    put_be(at, size | (std::uint64_t(1) << 56), 8);
}

// `content` must be complete, since its length is written ahead of it, and must be a different
// vector from `out`, which grows here.
void element(std::vector<std::uint8_t>& out, Id id, const std::vector<std::uint8_t>& content) {
    put_id(out, id);
    const std::size_t at = out.size();
    out.resize(at + 8);
    put_size(out.data() + at, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

void uint_element(std::vector<std::uint8_t>& out, Id id, std::uint64_t v) {
    std::vector<std::uint8_t> c(8);
    put_be(c.data(), v, 8);
    element(out, id, c);
}

void string_element(std::vector<std::uint8_t>& out, Id id, std::string_view s) {
    element(out, id, std::vector<std::uint8_t>(s.begin(), s.end()));
}

}  // namespace

std::vector<std::uint8_t> stream_header(int width, int height) {
    std::vector<std::uint8_t> out, head, info_c, video_c, entry, tracks_c;
    uint_element(head, Id::ebml_version, 1);
    uint_element(head, Id::ebml_read_version, 1);
    uint_element(head, Id::ebml_max_id_length, 4);
    uint_element(head, Id::ebml_max_size_length, 8);
    string_element(head, Id::doc_type, "matroska");
    uint_element(head, Id::doc_type_version, 4);
    uint_element(head, Id::doc_type_read_version, 2);
    element(out, Id::ebml, head);

    // Not through element(): the Segment's content is still to come, so Info, Tracks and the later
    // Clusters simply follow its size field.
    put_id(out, Id::segment);
    out.resize(out.size() + 8);
    put_size(out.data() + out.size() - 8, unknown_size);

    uint_element(info_c, Id::timecode_scale, timecode_scale_ns);
    string_element(info_c, Id::muxing_app, "marquee");
    string_element(info_c, Id::writing_app, "marquee");
    element(out, Id::info, info_c);

    uint_element(video_c, Id::pixel_width, std::uint64_t(width));
    uint_element(video_c, Id::pixel_height, std::uint64_t(height));
    string_element(video_c, Id::colour_space, "I420");
    uint_element(video_c, Id::display_unit, 4);
    uint_element(entry, Id::track_number, the_track);
    uint_element(entry, Id::track_uid, the_track);
    uint_element(entry, Id::track_type, video_track_type);
    uint_element(entry, Id::flag_lacing, 0);
    string_element(entry, Id::codec_id, "V_UNCOMPRESSED");
    string_element(entry, Id::language, "und");
    element(entry, Id::video, video_c);
    element(tracks_c, Id::track_entry, entry);
    element(out, Id::tracks, tracks_c);
    return out;
}

std::array<std::uint8_t, picture_header_bytes> picture_header(std::uint64_t start_us,
                                                              std::uint64_t duration_us,
                                                              std::size_t bytes) {
    std::array<std::uint8_t, picture_header_bytes> h{};
    std::uint8_t* p = h.data();
    const std::uint64_t block_bytes = 4 + bytes;  // track, relative time, flags, picture
    // Each size counts what follows its own size field. For a picture of 460800 bytes: block
    // 460804, group 54 - 31 + 460800 = 460823, cluster 54 - 12 + 460800 = 460842.
    const std::uint64_t group_bytes = picture_header_bytes - block_duration_at + bytes;
    const std::uint64_t cluster_bytes = picture_header_bytes - timecode_at + bytes;
    put_be(p, std::uint32_t(Id::cluster), 4);
    put_size(p + cluster_size_at, cluster_bytes);
    // One byte is enough only because this ID is below 0x100; the fixed offsets rely on that.
    p[timecode_at] = std::uint8_t(Id::timecode);
    // The short size form: marker bit 0x80 plus the length 8.
    p[timecode_at + 1] = 0x88;  // 8 bytes
    put_be(p + timecode_at + 2, start_us, 8);
    p[block_group_at] = std::uint8_t(Id::block_group);
    put_size(p + block_group_at + 1, group_bytes);
    p[block_duration_at] = std::uint8_t(Id::block_duration);
    p[block_duration_at + 1] = 0x88;
    put_be(p + block_duration_at + 2, duration_us, 8);
    p[block_at] = std::uint8_t(Id::block);
    put_size(p + block_at + 1, block_bytes);
    p[block_track_at] = 0x80 | the_track;  // a 1-byte number
    // Relative time 0 and no flags: the bytes stay 0.
    return h;
}

}  // namespace frontends::headless::mkv
