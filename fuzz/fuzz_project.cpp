// Arbitrary text as a project's intro.toml, loaded with everything it names. The project
// folder holds a small set of files a project may name (picture, text, song, fonts of each
// kind); the toml may name them, name others, or name none.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/project.hpp"
#include "fuzz/support.hpp"

namespace {

const std::filesystem::path& project_dir() {
    static const std::filesystem::path dir = [] {
        namespace fs = std::filesystem;
        const fs::path p = fuzz_support::scratch_dir() / "project";
        const fs::path files = fs::path(MARQUEE_SOURCE_DIR) / "fuzz" / "project_files";
        fs::create_directories(p);
        fs::copy(files, p, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return p;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto& dir = project_dir();
    {
        std::ofstream out(dir / "intro.toml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
    (void)authoring::load_project(dir.string());
    return 0;
}
