/*
 * Finds companion programs from the place of the running executable instead of the working
 * directory.
 */
#include "app/programs.hpp"

#include <filesystem>

namespace app {

std::string companion_program(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return name;
    const fs::path beside = self.parent_path() / name;
    const fs::path installed = self.parent_path().parent_path() / "lib" / "marquee" / name;
    // With neither file present the path beside marquee is returned, so that is the one a caller's
    // error names.
    if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return installed.string();
    return beside.string();
}

}  // namespace app
