/*
 * Packs, reads and replaces the data set inside a program. pack_near_part() works on a linked DOS
 * file before its description is appended, while read_program() and patch_program() start with
 * read_description() and use its offsets only once it succeeds. A plain data set is overwritten
 * where it lies; a packed one changes the file's length, so the tail is rebuilt and set_mz_sizes()
 * brings the MZ header into line. All three hold a packed stream to dos_unpack_margin, the room
 * for unpacking in place.
 */
#include "targets/program.hpp"

#include <algorithm>
#include <cstring>

#include "pack/pack.hpp"

namespace targets {
namespace {

base::Error error(const std::string& name, const std::string& message) {
    return base::Error{name, 0, 0, message};
}

// Little-endian; bits above the low 16 are dropped.
void set_word(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    file[at] = std::uint8_t(value);
    file[at + 1] = std::uint8_t(value >> 8);
}

std::uint32_t word_at(const std::vector<std::uint8_t>& file, std::size_t at) {
    return std::uint32_t(file[at] | file[at + 1] << 8);
}

}  // namespace

// Writes the values that mz_fault() later demands. The header length and the stack words at 14 and
// 16 are inputs, so they must already be right, and `load_end` must not be less than the header
// length. A load_end of 1300 gives 276 bytes in the last of 3 pages; 1024 gives 0 and 2, a full
// last page.
void set_mz_sizes(std::vector<std::uint8_t>& file, std::size_t load_end) {
    const std::size_t header = std::size_t(word_at(file, 8)) * 16;
    const std::size_t memory_end = std::size_t(word_at(file, 14)) * 16 + word_at(file, 16);
    const std::size_t module = load_end - header;
    const std::size_t need = memory_end > module ? (memory_end - module + 15) / 16 : 0;
    set_word(file, 2, std::uint32_t(load_end % 512));
    set_word(file, 4, std::uint32_t((load_end + 511) / 512));
    set_word(file, 10, std::uint32_t(need));
    set_word(file, 12, std::uint32_t(need));
}

base::Result<std::vector<std::uint8_t>> pack_near_part(const std::vector<std::uint8_t>& linked,
                                                       const std::string& name) {
    // The top byte is made unsigned before its shift, so that a value of 0x80 or more does not
    // land in the sign bit of an int.
    const auto u32_at = [&](std::size_t at) {
        return std::uint32_t(linked[at] | linked[at + 1] << 8 | linked[at + 2] << 16 |
                             std::uint32_t(linked[at + 3]) << 24);
    };
    // 32 bytes, because the four-byte offset read next starts at 28.
    if (linked.size() < 32 || linked[0] != 'M' || linked[1] != 'Z')
        return error(name, "not a linked DOS program (no MZ header)");
    const std::size_t at = u32_at(28);
    // Tested from left to right: the store's length word must lie in the file before it is read,
    // and then its contents must fit in what remains. In a file of 1000 bytes with the store at
    // 900, the length may be at most 96.
    if (at < 32 || at > linked.size() - 4 || u32_at(at) > linked.size() - at - 4)
        return error(name, "its near store lies outside the file");
    const std::uint32_t size = u32_at(at);
    const std::uint8_t* plain = linked.data() + at + 4;
    const std::vector<std::uint8_t> packed = pack::compress({plain, size});
    // No margin at all is refused like one that is too large. The stream itself may also outgrow
    // the plain bytes by no more than the margin.
    const auto margin = pack::in_place_margin(packed, size);
    if (!margin || *margin > machine::dos_unpack_margin ||
        packed.size() > size + machine::dos_unpack_margin)
        return error(name, "its near part packs to a stream that start-up cannot unpack in place");
    // Everything before the store keeps its place, so the offset at 28 stays valid. The new length
    // and the stream follow, then whatever came after the old store, moved by the difference.
    std::vector<std::uint8_t> file(linked.begin(), linked.begin() + std::ptrdiff_t(at));
    for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(packed.size() >> (8 * i)));
    file.insert(file.end(), packed.begin(), packed.end());
    file.insert(file.end(), linked.begin() + std::ptrdiff_t(at + 4 + size), linked.end());
    // Done last, as it needs the final length. With no description yet, the whole file is the load
    // module.
    set_mz_sizes(file, file.size());
    return file;
}

std::vector<std::uint8_t> packed_image(const intro::IntroData& data) {
    const auto* record = reinterpret_cast<const std::uint8_t*>(&data);
    const std::vector<std::uint8_t> packed = pack::compress({record, intro::intro_data_size});
    machine::PackedImageHeader head;
    head.packed_size = std::uint32_t(packed.size());
    // Taken over the plain record, not the stream, so that read_program() can check the unpacked
    // result.
    head.record_crc = crc32(record, intro::intro_data_size);
    std::vector<std::uint8_t> store(machine::packed_image_header_size + packed.size());
    std::memcpy(store.data(), &head, sizeof head);
    std::memcpy(store.data() + sizeof head, packed.data(), packed.size());
    return store;
}

base::Result<std::unique_ptr<intro::IntroData>> read_program(
    const std::vector<std::uint8_t>& program, const std::string& name) {
    auto d = read_description(program, name, Expect::program);
    if (!d) return d.error();
    auto data = std::make_unique<intro::IntroData>();
    auto* record = reinterpret_cast<std::uint8_t*>(data.get());
    const std::uint8_t* stored = program.data() + d->image_offset;
    if (d->image_form == machine::ImageForm::plain) {
        std::memcpy(record, stored, intro::intro_data_size);
        return data;
    }
    machine::PackedImageHeader head;
    std::memcpy(&head, stored, sizeof head);
    // Cannot wrap: read_description() refuses a packed data set shorter than its header.
    const std::uint32_t size = d->image_size - std::uint32_t(machine::packed_image_header_size);
    if (head.packed_size != size) {
        return error(name, "its packed data set gives " +
                               std::to_string(std::uint32_t(head.packed_size)) +
                               " packed bytes, but it holds " + std::to_string(size));
    }
    const std::uint8_t* packed = stored + machine::packed_image_header_size;
    const pack::Unpacked out =
        pack::unpack(packed, size, record, std::uint32_t(intro::intro_data_size));
    if (out.status != pack::Status::ok) {
        return error(name, std::string("its packed data set does not unpack: ") +
                               pack::status_text(out.status));
    }
    // A stream can unpack without an error and still be too short, which would leave the end of
    // the record unfilled.
    if (out.size != intro::intro_data_size) {
        return error(name, "its packed data set unpacks to " + std::to_string(out.size) +
                               " bytes, not the " + std::to_string(intro::intro_data_size) +
                               " of a data set");
    }
    if (crc32(record, intro::intro_data_size) != head.record_crc) {
        return error(name,
                     "its packed data set is damaged: it unpacks to other bytes than "
                     "were packed (its CRC-32 differs)");
    }
    // Unpacking here goes to a separate buffer and needs no margin; the check is for the DOS
    // program, which unpacks in place.
    const auto margin =
        pack::in_place_margin({packed, size}, std::uint32_t(intro::intro_data_size));
    if (!margin || *margin > machine::dos_unpack_margin) {
        return error(name,
                     "its packed data set needs more room to unpack in place than the DOS "
                     "program has");
    }
    return data;
}

// Has no bounds check of its own: `d` must come from a successful read_description() of the same
// bytes.
intro::ExitLine stored_exit_line_of(const std::vector<std::uint8_t>& program,
                                    const ProgramDescription& d) {
    intro::ExitLine line;
    std::memcpy(line.data(), program.data() + d.exit_line_offset, line.size());
    return line;
}

base::Result<base::Ok> patch_program(std::vector<std::uint8_t>& program,
                                     const intro::IntroData& data, const intro::ExitLine& exit_line,
                                     const std::string& name) {
    auto d = read_description(program, name, Expect::program);
    if (!d) return d.error();
    // The exit line lies in the program part, before the data set of either form.
    std::memcpy(program.data() + d->exit_line_offset, exit_line.data(), exit_line.size());
    // A plain data set keeps its size, and both parts written are outside the checksum, so the
    // description stays valid as it is.
    if (d->image_form == machine::ImageForm::plain) {
        std::memcpy(program.data() + d->image_offset, &data, intro::intro_data_size);
        return base::Ok{};
    }
    // Packed: the image is the end of the program part, so the file takes the new image's
    // size, and the MZ header's sizes and allocation and the description follow it.
    const std::vector<std::uint8_t> store = packed_image(data);
    const std::size_t packed_size = store.size() - machine::packed_image_header_size;
    const auto margin =
        pack::in_place_margin({store.data() + machine::packed_image_header_size, packed_size},
                              std::uint32_t(intro::intro_data_size));
    if (!margin || *margin > machine::dos_unpack_margin)
        return error(name,
                     "the data set packs to a stream that the DOS program cannot unpack "
                     "in place");
    // The old checksum is kept: the data set, the exit line, the MZ words and the two size fields
    // that change here are all left out of it.
    ProgramDescription described = *d;
    const std::size_t at = d->image_offset;
    const std::size_t load_end = at + store.size();
    // Copied after the exit line was written, so the new file carries it too.
    std::vector<std::uint8_t> file(program.begin(), program.begin() + std::ptrdiff_t(at));
    file.resize(load_end + machine::description_size);
    std::copy(store.begin(), store.end(), file.begin() + std::ptrdiff_t(at));
    // Given the end of the data set, not of the file: the description is not part of the load
    // module.
    set_mz_sizes(file, load_end);
    described.image_size = std::uint32_t(store.size());
    described.file_size = std::uint32_t(load_end + machine::description_size);
    std::memcpy(file.data() + load_end, &described, machine::description_size);
    program = std::move(file);
    return base::Ok{};
}

}  // namespace targets
