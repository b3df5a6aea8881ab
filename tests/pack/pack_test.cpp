// The packed form: round trips over inputs that reach each field of the format, a hand-made
// stream that pins the format apart from the compressor, refusal of corrupt input, and the
// in-place unpack at the margin the compressor's side computes.
#include "pack/pack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack/unpack.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = std::uint8_t(seed >> 24);
    }
    return b;
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), {});
}

Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct Case {
    const char* name;
    Bytes data;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"empty", {}});
    c.push_back({"one byte", {0x5A}});
    c.push_back({"two bytes", {7, 7}});
    c.push_back({"run of 100000", Bytes(100000, 0)});
    // Runs of the lengths where the length field and its extensions change.
    for (std::size_t n : {16, 17, 18, 271, 272, 273, 70000}) {
        Bytes b = {1};
        b.insert(b.end(), n, 0xEE);
        c.push_back({"run after a literal", b});
    }
    // Literal counts around the field's and the extension byte's limits.
    for (std::size_t n : {2, 3, 257, 258, 259}) {
        Bytes b = random_bytes(n, std::uint32_t(n));
        b.insert(b.end(), 40, 0);
        c.push_back({"literals then a run", b});
    }
    c.push_back({"incompressible", random_bytes(70000, 1)});
    // Periods of two and three bytes, copied byte after byte.
    {
        Bytes b;
        for (int i = 0; i < 1000; ++i) b.push_back(std::uint8_t(i % 2 ? 0x12 : 0x34));
        for (int i = 0; i < 1000; ++i) b.push_back(std::uint8_t(i % 3));
        c.push_back({"short periods", b});
    }
    // A block repeated at the largest offsets, one byte and two bytes.
    for (std::size_t gap : {256, 257, 65535, 65536}) {
        Bytes block = random_bytes(64, 7);
        Bytes b = block;
        Bytes filler = random_bytes(gap - block.size(), 9);
        b.insert(b.end(), filler.begin(), filler.end());
        b.insert(b.end(), block.begin(), block.end());
        c.push_back({"block repeated far back", b});
    }
    // Two offsets taken in turn: the second repeat offset.
    {
        Bytes b = random_bytes(600, 3);
        for (int i = 0; i < 50; ++i) {
            b.insert(b.end(), b.end() - 300, b.end() - 290);
            b.insert(b.end(), b.end() - 520, b.end() - 510);
            b.push_back(std::uint8_t(i));
        }
        c.push_back({"alternating offsets", b});
    }
    {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "The quick scroll text runs over the picture, line " + std::to_string(i) + ". ";
        c.push_back({"text", text_bytes(text)});
    }
    c.push_back({"shipped image", read_file(MARQUEE_BINARY_DIR "/generated/shipped.mqi")});
    return c;
}

pack::Unpacked unpack_to(const Bytes& packed, Bytes& out) {
    return pack::unpack(packed.data(), std::uint32_t(packed.size()), out.data(),
                        std::uint32_t(out.size()));
}

TEST(Pack, RoundTripsEveryCase) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.data.size()) + " bytes");
        const Bytes packed = pack::compress(c.data);
        Bytes out(c.data.size());
        const pack::Unpacked u = unpack_to(packed, out);
        EXPECT_EQ(u.status, pack::Status::ok) << pack::status_text(u.status);
        EXPECT_EQ(u.size, c.data.size());
        EXPECT_EQ(out, c.data);
        // Nothing grows by more than the token bytes of its literal runs and the end mark.
        EXPECT_LE(packed.size(), c.data.size() + c.data.size() / 200 + 8);
    }
}

TEST(Pack, RunsAndRepeatsPackToAFewBytes) {
    // The end mark: no literals, by the 24-bit count.
    EXPECT_EQ(pack::compress(Bytes{}), (Bytes{0xD0, 0xFF, 0, 0, 0, 0, 0}));
    // One literal, one match of offset 1 with a 24-bit length, the end mark.
    EXPECT_LE(pack::compress(Bytes(100000, 0)).size(), 14u);
    const Bytes image = read_file(MARQUEE_BINARY_DIR "/generated/shipped.mqi");
    ASSERT_GT(image.size(), 100000u);
    // The shipped data set is mostly runs and repeats; gzip -9 keeps 11,443 bytes of it.
    EXPECT_LT(pack::compress(image).size(), 13000u);
}

TEST(Pack, HandMadeStreamUnpacksAsTheFormatSays) {
    const Bytes stream = {
        0x81, 'a', 'b', 0x01,                   // two literals; near offset 2, length 2 (a period:
                                                // the repeat offsets stay 4 and 4)
        0x00, 0x00, 0xFF, 0x2C, 0x01, 0x00,     // near offset 1, a 24-bit length: 300
        0xC2, 0x00, 'c', 'd', 'e', 0x04,        // three literals (extension 0); near offset 5,
                                                // length 3: the repeat offsets 5, 4
        0x60, 'f', 0x00,                        // one literal; the last offset (5), length 17
        0x10, 0x06, 0x00, 0x02,                 // far offset 256 + 6, length 17 + 2: 262, 5
        0x33,                                   // the offset before (5), length 4: 5, 262
        0x61, 'g',                              // one literal; the last offset (5), length 2
        0x23, 0x05,                             // no literals: middle offset 257 + 5, length 4
        0xD3, 0x00, 'h', 'i', 'j', 0x10, 0x00,  // three literals; far offset 256 + 16, length 4
        0x30, 0x01,                             // the offset before (262), length 17 + 1
        0xD0, 0x01, 'w', 'x', 'y', 'z', 0x00, 0x00,  // four literals, the end mark
    };
    std::string expected = "ab";
    auto copy = [&](std::size_t offset, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) expected += expected[expected.size() - offset];
    };
    copy(2, 2);
    copy(1, 300);
    expected += "cde";
    copy(5, 3);
    expected += 'f';
    copy(5, 17);
    copy(262, 19);
    copy(5, 4);
    expected += 'g';
    copy(5, 2);
    copy(262, 4);
    expected += "hij";
    copy(272, 4);
    copy(262, 18);
    expected += "wxyz";
    Bytes out(expected.size());
    const pack::Unpacked u = unpack_to(stream, out);
    ASSERT_EQ(u.status, pack::Status::ok) << pack::status_text(u.status);
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(Pack, CorruptInputIsRefused) {
    struct Corrupt {
        const char* name;
        Bytes stream;
        std::uint32_t capacity;
        pack::Status status;
    };
    const Corrupt corrupt[] = {
        {"nothing", {}, 16, pack::Status::truncated},
        {"no end mark", {0x50, 'x'}, 16, pack::Status::truncated},
        {"end mark cut", {0xD0, 0x00, 'x', 'y', 'z', 0x00}, 16, pack::Status::truncated},
        {"literals cut", {0xC0, 0x05, 'x'}, 16, pack::Status::truncated},
        {"24-bit count cut", {0xC0, 0xFF, 0x01}, 16, pack::Status::truncated},
        {"length extension missing", {0x40, 'x', 0x00}, 16, pack::Status::truncated},
        {"offset before the start",
         {0x41, 'x', 0x01, 0x50, 0x00, 0x00},
         16,
         pack::Status::bad_offset},
        {"far offset before the start", {0x51, 'x', 0x02, 0x00}, 16, pack::Status::bad_offset},
        {"match past the end", {0x4E, 'x', 0x00, 0x10, 0x00, 0x00}, 8, pack::Status::overrun},
        {"literals past the end", {0x80, 'x', 'y', 0x10, 0x00, 0x00}, 1, pack::Status::overrun},
        {"24-bit length past the end",
         {0x40, 'x', 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         4096,
         pack::Status::overrun},
        {"bytes after the end mark",
         {0xD0, 0x00, 'x', 'y', 'z', 0x00, 0x00, 0x00},
         16,
         pack::Status::trailing},
    };
    for (const Corrupt& c : corrupt) {
        SCOPED_TRACE(c.name);
        Bytes out(c.capacity);
        EXPECT_EQ(unpack_to(c.stream, out).status, c.status);
    }
}

TEST(Pack, EveryCutOfAStreamIsRefused) {
    const Bytes image = read_file(MARQUEE_BINARY_DIR "/generated/shipped.mqi");
    const Bytes packed = pack::compress(Bytes(image.begin(), image.begin() + 20000));
    Bytes out(20000);
    for (std::size_t n = 0; n < packed.size(); ++n) {
        const Bytes cut(packed.begin(), packed.begin() + n);
        ASSERT_EQ(unpack_to(cut, out).status, pack::Status::truncated) << n << " bytes";
    }
    // A buffer one byte short of the output.
    Bytes short_out(19999);
    EXPECT_EQ(unpack_to(packed, short_out).status, pack::Status::overrun);
}

TEST(Pack, UnpacksInPlaceWithTheMargin) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Bytes packed = pack::compress(c.data);
        const std::optional<std::uint32_t> margin = pack::in_place_margin(packed, c.data.size());
        ASSERT_TRUE(margin.has_value());
        auto in_place = [&](std::uint32_t m) {
            Bytes buffer(c.data.size() + m, 0xCC);
            std::copy(packed.begin(), packed.end(), buffer.end() - packed.size());
            const pack::Unpacked u = pack::unpack(buffer.data() + buffer.size() - packed.size(),
                                                  std::uint32_t(packed.size()), buffer.data(),
                                                  std::uint32_t(buffer.size()));
            buffer.resize(u.size);
            return std::pair(u.status, buffer == c.data);
        };
        EXPECT_EQ(in_place(*margin), std::pair(pack::Status::ok, true));
        // One byte less either overlaps the unread packed bytes or leaves no room for them.
        if (*margin > 0 && *margin + c.data.size() > packed.size()) {
            EXPECT_EQ(in_place(*margin - 1).first, pack::Status::overlap);
        }
    }
    // Packed bytes that overlap the buffer other than inside it would be overwritten unread.
    {
        const Bytes packed = pack::compress(Bytes(64, 7));
        Bytes buffer(256);
        std::copy(packed.begin(), packed.end(), buffer.begin());
        EXPECT_EQ(pack::unpack(buffer.data(), std::uint32_t(packed.size()), buffer.data() + 1, 128)
                      .status,
                  pack::Status::overlap);
        EXPECT_EQ(pack::unpack(buffer.data(), std::uint32_t(packed.size()), buffer.data(),
                               std::uint32_t(packed.size()) - 1)
                      .status,
                  pack::Status::overlap);
    }
    // Only what unpacks to the given size has a margin.
    const Bytes packed = pack::compress(Bytes(1000, 1));
    EXPECT_FALSE(pack::in_place_margin(packed, 999).has_value());
    EXPECT_FALSE(pack::in_place_margin(Bytes{0x50, 'x'}, 1).has_value());
}

}  // namespace
