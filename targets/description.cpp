/*
 * Gives a built program or page template a fixed-size trailer that records where its replaceable
 * parts lie, and verifies that trailer when the file is read back. describe() finds the parts by
 * searching for known bytes, appends the trailer, then fills in the checksum, which needs the part
 * table and the trailer in place. read_description() checks magic, version, kind and sizes before
 * it uses an offset to index the file, and the checksum last. Both call program_checksum(), which
 * leaves out the replaceable ranges, so a program can take new contents and still verify.
 */
#include "targets/description.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "intro/exit_line.hpp"
#include "intro/record.hpp"
#include "targets/web_page.hpp"

namespace targets {
namespace {

using machine::description_magic;
using machine::description_size;
using machine::description_version;

// Entry n is what byte n becomes after eight single-bit steps, lowest bit first, so that the CRC
// loops can take a whole byte per lookup. For n = 128, seven shifts bring the bit down to 1 and
// the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> crc = crc_table();

// Places, within the description, of the four-byte fields that the checksum leaves out: the two
// sizes change when a packed data set is replaced, and the checksum cannot cover itself.
constexpr std::size_t desc_file_size_at = offsetof(ProgramDescription, file_size);
constexpr std::size_t desc_image_size_at = offsetof(ProgramDescription, image_size);
constexpr std::size_t desc_checksum_at = offsetof(ProgramDescription, checksum);

base::Error error(const std::string& name, const std::string& message) {
    return base::Error{name, 0, 0, message};
}

// Little-endian, low byte first. There is no bounds check: the caller makes sure that `at` + 1 is
// inside the file.
std::uint16_t word_at(const std::vector<std::uint8_t>& file, std::size_t at) {
    return std::uint16_t(file[at] | file[at + 1] << 8);
}

// Where `needle` occurs in `file`.
std::vector<std::size_t> find_all(const std::vector<std::uint8_t>& file, const void* needle,
                                  std::size_t size) {
    std::vector<std::size_t> found;
    const auto* n = static_cast<const std::uint8_t*>(needle);
    // The search resumes one byte after the start of a match, not after its end, so overlapping
    // matches count too: the needle 1 1 in 1 1 1 is found at 0 and 1.
    for (auto at = file.begin(); (at = std::search(at, file.end(), n, n + size)) != file.end();
         ++at)
        found.push_back(std::size_t(at - file.begin()));
    return found;
}

std::uint64_t le_at(const std::vector<std::uint8_t>& file, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    // Goes from the highest byte down: the bytes 34 12 (hex) give 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | file[at + std::size_t(i)];
    return v;
}

// Whether offset `at` of a 64-bit little-endian ELF file lies in a section that is loaded
// with contents (not debug information, where a build with -g keeps copies of constants).
// Any other file: every offset counts.
bool in_loaded_section(const std::vector<std::uint8_t>& file, std::size_t at) {
    // 64 bytes is the ELF64 header, so the header fields read below are inside the file. The 2 and
    // 1 after the signature mean 64-bit and little-endian. The literal is split because the E of
    // ELF would otherwise be read as another hex digit of \x7F.
    if (file.size() < 64 || std::memcmp(file.data(),
                                        "\x7F"
                                        "ELF\x02\x01",
                                        6) != 0)
        return true;
    // The section header table: its offset in the file, the size of one entry and the number of
    // entries.
    const std::uint64_t shoff = le_at(file, 0x28, 8);
    const std::uint64_t entry = le_at(file, 0x3A, 2), count = le_at(file, 0x3C, 2);
    // The order matters: entry < 64 rules out a division by zero and entries too short for the
    // reads below, and shoff > size keeps the subtraction from wrapping. Dividing the room that is
    // left avoids count * entry, which could overflow. A table that does not fit makes every
    // offset count.
    if (entry < 64 || shoff > file.size() || count > (file.size() - shoff) / entry) return true;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t sh = std::size_t(shoff + i * entry);
        const std::uint64_t type = le_at(file, sh + 4, 4), flags = le_at(file, sh + 8, 8);
        const std::uint64_t offset = le_at(file, sh + 0x18, 8), size = le_at(file, sh + 0x20, 8);
        constexpr std::uint64_t nobits = 8, alloc = 2;
        // A nobits section takes up no bytes in the file, so its offset range means nothing here.
        // Testing at >= offset first keeps at - offset from wrapping, and the difference is
        // compared because offset + size could overflow on a damaged header.
        if (type != nobits && (flags & alloc) && at >= offset && at - offset < size) return true;
    }
    return false;
}

// The one place of `needle`, or an error naming `what`.
base::Result<std::size_t> find_once(const std::vector<std::uint8_t>& file, const void* needle,
                                    std::size_t size, const std::string& what,
                                    const std::string& name) {
    auto found = find_all(file, needle, size);
    // Filtered before counting, so that a copy outside the loaded sections does not make a unique
    // match ambiguous. Both no match and several are errors, since the description has room for
    // one offset per part.
    std::erase_if(found, [&](std::size_t at) { return !in_loaded_section(file, at); });
    if (found.size() != 1) {
        return error(name, "holds " + what + " " + std::to_string(found.size()) +
                               " times; a program or template holds it exactly once");
    }
    return found.front();
}

// One replaceable range of the file. Size 0 means that this kind of program has no such part, and
// the checks and the checksum then pass over it. `what` is the part's name in error messages.
struct Part {
    std::uint32_t offset;
    std::uint32_t size;
    const char* what;
};

// The one list of parts that both the checksum and the range checks go through: a part missing
// here would be summed as fixed bytes and never tested for its place.
std::array<Part, 4> parts_of(const ProgramDescription& d) {
    return {Part{d.image_offset, d.image_size, "data set"},
            Part{d.exit_line_offset, d.exit_line_size, "exit line"},
            Part{d.title_offset, d.title_size, "title"},
            Part{d.program_offset, d.program_size, "start screen's program"}};
}

// What is wrong with the MZ header of a DOS program whose load module ends at `load_end`, or
// empty.
std::string mz_fault(const std::vector<std::uint8_t>& file, std::size_t load_end,
                     std::size_t image_offset) {
    // 28 bytes hold the fixed MZ header, so the word reads below, the last of them at 16, stay
    // inside the file.
    if (file.size() < 28 || file[0] != 'M' || file[1] != 'Z')
        return "its MZ signature is missing: not a DOS program any more";
    // The file size is stored as a count of 512-byte pages and the bytes used in the last one,
    // where 0 means a full page. For 1300 bytes that is 3 pages and 276: 3 * 512 - (512 - 276) =
    // 1300.
    const std::size_t last = word_at(file, 2), pages = word_at(file, 4);
    const std::size_t header = std::size_t(word_at(file, 8)) * 16;
    if (last >= 512 || pages == 0) return "its MZ header gives an impossible program size";
    const std::size_t size = pages * 512 - (last ? 512 - last : 0);
    if (size != load_end) {
        return "its MZ header gives a program of " + std::to_string(size) + " bytes, but the " +
               "program part is " + std::to_string(load_end) + " bytes";
    }
    // The header may not reach into the data set. As read_description() has already placed the
    // data set inside the program part, this also keeps load_end - header below from wrapping.
    if (header < 28 || header > image_offset)
        return "its MZ header gives a header of " + std::to_string(header) +
               " bytes, which does not fit the program";
    // Memory: the start-up stack's top (SS:SP) is the end of what the program needs, and the
    // allocation asks for it beyond the load module, no less and no more.
    const std::size_t memory_end = std::size_t(word_at(file, 14)) * 16 + word_at(file, 16);
    const std::size_t module = load_end - header;
    // Rounded up to 16-byte paragraphs: with a stack top at 5000 and a module of 4000 bytes, (1000
    // + 15) / 16 = 63 paragraphs, or 1008 bytes. set_mz_sizes() does the same sum, and the two
    // must change together.
    const std::size_t need = memory_end > module ? (memory_end - module + 15) / 16 : 0;
    if (word_at(file, 10) != need || word_at(file, 12) != need) {
        return "its MZ header asks for " + std::to_string(word_at(file, 10)) + " to " +
               std::to_string(word_at(file, 12)) + " paragraphs beyond the program, but it needs " +
               std::to_string(need);
    }
    return {};
}

}  // namespace

// The size test comes first, or the subtraction would wrap on a short file. Comparing at the
// description's first byte relies on the magic being its first field.
bool ends_with_description(const std::vector<std::uint8_t>& file) {
    return file.size() >= description_size &&
           std::memcmp(file.data() + file.size() - description_size, description_magic.data(),
                       description_magic.size()) == 0;
}

std::string kind_name(ProgramKind kind) {
    switch (kind) {
        case ProgramKind::native:
            return "native intro program";
        case ProgramKind::dos:
            return "DOS intro program";
        case ProgramKind::web:
            return "web page template";
    }
    return "program of an unknown kind";
}

// Starting from all ones makes leading zero bytes count, and the final inversion gives 0 for empty
// input. The nine characters 123456789 give 0xCBF43926.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = crc[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// `file` must already end with its description, or the subtraction below wraps. Skipped bytes do
// not enter the sum at all, not even as zeros, so a packed data set may change its length without
// changing the result.
std::uint32_t program_checksum(const std::vector<std::uint8_t>& file, const ProgramDescription& d) {
    // What a build may change, as [from, to) ranges, in order.
    const std::size_t desc = file.size() - description_size;
    std::vector<std::pair<std::size_t, std::size_t>> skip;
    for (const Part& p : parts_of(d))
        if (p.size) skip.push_back({p.offset, std::size_t(p.offset) + p.size});
    // The MZ header words at 2 and 4 (program size) and at 10 and 12 (memory allocation), which
    // set_mz_sizes() rewrites.
    if (d.kind == ProgramKind::dos) {
        skip.push_back({2, 6});
        skip.push_back({10, 14});
    }
    for (const std::size_t at : {desc_file_size_at, desc_image_size_at, desc_checksum_at})
        skip.push_back({desc + at, desc + at + 4});
    // The walk below goes forward through the file once, so the ranges must be in rising order.
    std::sort(skip.begin(), skip.end());
    std::uint32_t c = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (const auto& [from, to] : skip) {
        // Sums the gap before each range, then jumps over the range. With [2, 6) and [10, 14) it
        // takes bytes 0 to 1 and 6 to 9, and the last loop takes the rest from 14. The limits to
        // the file size keep a range beyond the end from causing a read there, and the max keeps
        // `i` from going back when ranges overlap.
        for (; i < std::min(from, file.size()); ++i) c = crc[(c ^ file[i]) & 0xFF] ^ (c >> 8);
        i = std::max(i, std::min(to, file.size()));
    }
    for (; i < file.size(); ++i) c = crc[(c ^ file[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

base::Result<std::vector<std::uint8_t>> describe(std::vector<std::uint8_t> file, ProgramKind kind,
                                                 const std::string& name) {
    // Removed before the search, so that neither the sizes nor the matches include the old
    // description.
    if (ends_with_description(file)) file.resize(file.size() - description_size);
    // Zeroed, because read_description() insists that the reserved field, and the title and
    // program sizes of a native or DOS program, are 0.
    ProgramDescription d{};
    d.magic = description_magic;
    d.version = description_version;
    d.kind = kind;
    d.image_form = machine::ImageForm::plain;
    d.file_size = std::uint32_t(file.size() + description_size);
    // In a template the mark itself is the part, so offset and size are those of the mark.
    if (kind == ProgramKind::web) {
        auto image = find_once(file, page_image_mark.data(), page_image_mark.size(),
                               std::string(page_image_mark), name);
        if (!image) return image.error();
        auto title = find_once(file, page_title_mark.data(), page_title_mark.size(),
                               std::string(page_title_mark), name);
        if (!title) return title.error();
        auto line = find_once(file, page_exit_line_mark.data(), page_exit_line_mark.size(),
                              std::string(page_exit_line_mark), name);
        if (!line) return line.error();
        auto program = find_once(file, page_program_mark.data(), page_program_mark.size(),
                                 std::string(page_program_mark), name);
        if (!program) return program.error();
        d.image_offset = std::uint32_t(*image);
        d.image_size = std::uint32_t(page_image_mark.size());
        d.exit_line_offset = std::uint32_t(*line);
        d.exit_line_size = std::uint32_t(page_exit_line_mark.size());
        d.title_offset = std::uint32_t(*title);
        d.title_size = std::uint32_t(page_title_mark.size());
        d.program_offset = std::uint32_t(*program);
        d.program_size = std::uint32_t(page_program_mark.size());
    } else {
        auto marker = find_once(file, machine::image_marker.data(), machine::image_marker.size(),
                                "the data set marker", name);
        if (!marker) return marker.error();
        // The data set starts right after the marker. The marker is not part of it and stays under
        // the checksum.
        const std::size_t image = *marker + machine::image_marker.size();
        d.image_offset = std::uint32_t(image);
        if (kind == ProgramKind::dos) {
            // Packed, to the end of the load module.
            d.image_form = machine::ImageForm::packed;
            d.image_size = std::uint32_t(file.size() - image);
        } else {
            // The marker was found whole, so `image` is at most the file size and the difference
            // cannot wrap.
            if (file.size() - image < intro::intro_data_size)
                return error(name, "its data set is cut short");
            d.image_size = std::uint32_t(intro::intro_data_size);
        }
        auto line = find_once(file, intro::scrambled_exit_line.data(), intro::exit_line_size,
                              "the scrambled exit line", name);
        if (!line) return line.error();
        d.exit_line_offset = std::uint32_t(*line);
        d.exit_line_size = std::uint32_t(intro::exit_line_size);
    }
    // The description is stored as the struct's own bytes. It goes in first with a checksum of 0,
    // since program_checksum() also covers its fixed fields, such as version and offsets, and is
    // then written again with the result.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&d);
    file.insert(file.end(), raw, raw + description_size);
    d.checksum = program_checksum(file, d);
    std::memcpy(file.data() + file.size() - description_size, &d, description_size);
    return file;
}

base::Result<ProgramDescription> read_description(const std::vector<std::uint8_t>& file,
                                                  const std::string& name, Expect expect) {
    const char* wanted = expect == Expect::program ? "an intro program" : "a web page template";
    if (!ends_with_description(file)) {
        return error(name, std::string("has no program description at its end: not ") + wanted +
                               " made by marquee, or cut short");
    }
    ProgramDescription d;
    // Copied out, because the end of the file need not be aligned for the struct.
    std::memcpy(&d, file.data() + file.size() - description_size, description_size);
    if (d.version != description_version) {
        return error(name, "its description is version " + std::to_string(d.version) +
                               "; this marquee reads version " +
                               std::to_string(description_version));
    }
    if (d.kind != ProgramKind::native && d.kind != ProgramKind::dos && d.kind != ProgramKind::web)
        return error(name, "its description names an unknown kind " + std::to_string(int(d.kind)));
    // Native and DOS programs both satisfy Expect::program; a template satisfies only
    // Expect::page_template.
    if ((d.kind == ProgramKind::web) != (expect == Expect::page_template))
        return error(name, "is a " + kind_name(d.kind) + ", not " + wanted);
    if (d.file_size != file.size()) {
        return error(name, "its description is of a file of " +
                               std::to_string(std::uint32_t(d.file_size)) + " bytes, but it has " +
                               std::to_string(file.size()) +
                               ": cut short or joined to other bytes");
    }
    // The parts: inside the file before the description, of their sizes, apart.
    const std::size_t body = file.size() - description_size;
    const bool web = d.kind == ProgramKind::web;
    const bool packed = d.image_form == machine::ImageForm::packed;
    const std::uint32_t image_size =
        web ? std::uint32_t(page_image_mark.size()) : std::uint32_t(intro::intro_data_size);
    if (d.image_form != machine::ImageForm::plain && !packed)
        return error(name, "its description names an unknown form of data set " +
                               std::to_string(int(d.image_form)));
    // A packed data set must end exactly where the description starts, as patch_program() cuts the
    // file at its offset and writes a new tail. The widening to size_t keeps the sum from wrapping
    // at 32 bits where size_t is wider. The minimum size lets read_program() subtract the header
    // length.
    if (packed && (d.kind != ProgramKind::dos || d.image_offset > body ||
                   d.image_offset + std::size_t(d.image_size) != body ||
                   d.image_size < machine::packed_image_header_size))
        return error(name,
                     "its description places the packed data set elsewhere than at the "
                     "end of the program part");
    if (d.reserved != 0 || (!packed && d.image_size != image_size) ||
        d.exit_line_size != (web ? std::uint32_t(page_exit_line_mark.size())
                                 : std::uint32_t(intro::exit_line_size)) ||
        d.title_size != (web ? std::uint32_t(page_title_mark.size()) : 0) ||
        d.program_size != (web ? std::uint32_t(page_program_mark.size()) : 0))
        return error(name, "its description gives parts of the wrong sizes");
    const auto parts = parts_of(d);
    for (const Part& p : parts) {
        // The offset is tested first, so that body - offset cannot wrap.
        if (p.size && (p.offset > body || body - p.offset < p.size))
            return error(name,
                         std::string("its description places the ") + p.what + " outside the file");
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            const Part &a = parts[i], &b = parts[j];
            // Ranges are half-open, so parts that only touch are fine: 100 to 150 and 150 to 180
            // do not overlap. The sums cannot wrap, as both ends were just held inside the body.
            if (a.size && b.size && a.offset < b.offset + b.size && b.offset < a.offset + a.size)
                return error(name, std::string("its description lets the ") + a.what + " and the " +
                                       b.what + " overlap");
        }
    }
    // The kind's own frame.
    if (d.kind == ProgramKind::dos) {
        const std::string fault = mz_fault(file, body, d.image_offset);
        if (!fault.empty()) return error(name, fault);
    } else if (d.kind == ProgramKind::native) {
        if (body < 4 || std::memcmp(file.data(),
                                    "\x7F"
                                    "ELF",
                                    4) != 0)
            return error(name, "its ELF header is missing: not a native program any more");
    } else {
        // Compares without a bounds check: the tests above have already held each part to its
        // mark's length and inside the body.
        const auto holds = [&](std::uint32_t at, std::string_view mark) {
            return std::memcmp(file.data() + at, mark.data(), mark.size()) == 0;
        };
        if (!holds(d.image_offset, page_image_mark) || !holds(d.title_offset, page_title_mark) ||
            !holds(d.exit_line_offset, page_exit_line_mark) ||
            !holds(d.program_offset, page_program_mark))
            return error(name, "its marks are not where its description places them");
    }
    // Last, because it relies on the offsets checked above, and because the earlier checks can
    // name the fault more exactly than a differing sum can.
    if (program_checksum(file, d) != d.checksum) {
        return error(name, "its program part does not match its checksum: the " +
                               kind_name(d.kind) + " was changed or damaged after it was built");
    }
    return d;
}

}  // namespace targets
