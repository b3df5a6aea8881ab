#include "targets/program.hpp"

#include <cstring>

namespace targets {

base::Result<std::unique_ptr<intro::IntroData>> read_program(
    const std::vector<std::uint8_t>& program, const std::string& name) {
    auto d = read_description(program, name, Expect::program);
    if (!d) return d.error();
    auto data = std::make_unique<intro::IntroData>();
    std::memcpy(data.get(), program.data() + d->image_offset, intro::intro_data_size);
    return data;
}

base::Result<base::Ok> patch_program(std::vector<std::uint8_t>& program,
                                     const intro::IntroData& data, const std::string& name) {
    auto d = read_description(program, name, Expect::program);
    if (!d) return d.error();
    std::memcpy(program.data() + d->image_offset, &data, intro::intro_data_size);
    return base::Ok{};
}

}  // namespace targets
