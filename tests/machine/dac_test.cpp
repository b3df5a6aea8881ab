// The DAC's port semantics, driven through the virtual PC's ports.
#include <gtest/gtest.h>

#include <vector>

#include "machine/virtual/pc.hpp"

namespace {

// Lists of port writes and expected reads are played against the DAC of a virtual PC. Each DacCase
// becomes one test on a new Pc, so cases share no state, while the steps within a case build on
// one another and must keep their order. Port 3C7h takes the read index, 3C8h the write index, and
// 3C9h passes red, green and blue in turn.
struct PortOp {
    char kind;  // 'w' write, 'r' read and expect
    std::uint16_t port;
    std::uint8_t value;
};

struct DacCase {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::vector<PortOp> ops;
};

class DacPorts : public ::testing::TestWithParam<DacCase> {};

TEST_P(DacPorts, ReadsGiveWhatTheHardwareGives) {
    vpc::Host host;
    vpc::Pc pc(host);
    // Counts writes as well as reads, so the number in a failure message is the zero-based place
    // in ops.
    int step = 0;
    for (const PortOp& op : GetParam().ops) {
        if (op.kind == 'w') {
            pc.out(op.port, op.value);
        } else {
            // A mismatch doesn't stop the case, and the later steps still run.
            EXPECT_EQ(pc.in(op.port), op.value)
                << "step " << step << " port " << std::hex << op.port;
        }
        ++step;
    }
}

// A component takes three accesses to complete an entry, and only then does the index move on. In
// the wrap case, entry 255 is followed by index 0, and writing 0 to 3C8h puts the read index back
// at 255. In the restart case the lone 9 is overwritten, because setting the index again makes the
// next byte red.
const DacCase dac_cases[] = {
    {"write_then_read_back",
     {{'w', 0x3C8, 5},
      {'w', 0x3C9, 10},
      {'w', 0x3C9, 20},
      {'w', 0x3C9, 30},
      {'w', 0x3C7, 5},
      {'r', 0x3C9, 10},
      {'r', 0x3C9, 20},
      {'r', 0x3C9, 30}}},
    {"components_keep_six_bits",
     {{'w', 0x3C8, 7},
      {'w', 0x3C9, 0xFF},
      {'w', 0x3C9, 0x40},
      {'w', 0x3C9, 0x7F},
      {'w', 0x3C7, 7},
      {'r', 0x3C9, 0x3F},
      {'r', 0x3C9, 0x00},
      {'r', 0x3C9, 0x3F}}},
    {"write_index_moves_on_after_blue",
     {{'w', 0x3C8, 9},
      {'w', 0x3C9, 1},
      {'w', 0x3C9, 2},
      {'w', 0x3C9, 3},
      {'r', 0x3C8, 10},
      {'w', 0x3C9, 4},
      {'w', 0x3C9, 5},
      {'w', 0x3C9, 6},
      {'w', 0x3C7, 10},
      {'r', 0x3C9, 4},
      {'r', 0x3C9, 5},
      {'r', 0x3C9, 6}}},
    {"read_index_moves_on_after_blue",
     {{'w', 0x3C8, 0},
      {'w', 0x3C9, 1},
      {'w', 0x3C9, 1},
      {'w', 0x3C9, 1},
      {'w', 0x3C9, 2},
      {'w', 0x3C9, 2},
      {'w', 0x3C9, 2},
      {'w', 0x3C7, 0},
      {'r', 0x3C9, 1},
      {'r', 0x3C9, 1},
      {'r', 0x3C9, 1},
      {'r', 0x3C9, 2},
      {'r', 0x3C9, 2},
      {'r', 0x3C9, 2}}},
    // Writing 3C7h sets the write index to v + 1.
    {"read_index_sets_write_index_past_it",
     {{'w', 0x3C7, 20},
      {'r', 0x3C8, 21},
      {'w', 0x3C9, 7},
      {'w', 0x3C9, 8},
      {'w', 0x3C9, 9},
      {'w', 0x3C7, 21},
      {'r', 0x3C9, 7},
      {'r', 0x3C9, 8},
      {'r', 0x3C9, 9}}},
    // Writing 3C8h sets the read index to v - 1.
    {"write_index_sets_read_index_before_it",
     {{'w', 0x3C8, 30},
      {'w', 0x3C9, 11},
      {'w', 0x3C9, 12},
      {'w', 0x3C9, 13},
      {'w', 0x3C8, 31},
      {'r', 0x3C9, 11},
      {'r', 0x3C9, 12},
      {'r', 0x3C9, 13}}},
    {"indices_wrap_at_256",
     {{'w', 0x3C8, 255},
      {'w', 0x3C9, 1},
      {'w', 0x3C9, 2},
      {'w', 0x3C9, 3},
      {'r', 0x3C8, 0},
      {'w', 0x3C8, 0},
      {'r', 0x3C9, 1},
      {'r', 0x3C9, 2},
      {'r', 0x3C9, 3}}},
    {"state_port_tells_read_or_write",
     {{'w', 0x3C7, 0}, {'r', 0x3C7, 0x03}, {'w', 0x3C8, 0}, {'r', 0x3C7, 0x00}}},
    {"new_index_restarts_the_component_count",
     {{'w', 0x3C8, 40},
      {'w', 0x3C9, 9},
      {'w', 0x3C8, 40},
      {'w', 0x3C9, 1},
      {'w', 0x3C9, 2},
      {'w', 0x3C9, 3},
      {'w', 0x3C7, 40},
      {'r', 0x3C9, 1},
      {'r', 0x3C9, 2},
      {'r', 0x3C9, 3}}},
    {"unmapped_port_reads_ff", {{'w', 0x3B0, 0x12}, {'r', 0x3B0, 0xFF}, {'r', 0x2F8, 0xFF}}},
};

// The generator replaces the default numeric suffixes, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Table, DacPorts, ::testing::ValuesIn(dac_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
