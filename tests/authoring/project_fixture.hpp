// A project folder made fresh in a temporary directory for each test: a valid base project
// (an indexed picture, a scroll text, no song) whose files a test then spoils one at a time.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/png.hpp"

namespace testing_project {

inline void write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

inline std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An indexed 320x200 picture with a few colours and palette entries that are exact at 6 bits.
inline void write_indexed_picture(const std::filesystem::path& p) {
    std::vector<std::uint8_t> pixels(320 * 200);
    for (int i = 0; i < 320 * 200; ++i) pixels[std::size_t(i)] = std::uint8_t(1 + (i / 320) % 40);
    std::vector<std::array<std::uint8_t, 3>> palette(64);
    for (int i = 0; i < 64; ++i) {
        const auto v = std::uint8_t((i * 255 + 31) / 63);
        palette[std::size_t(i)] = {v, std::uint8_t(255 - v), std::uint8_t(v / 2)};
    }
    palette[0] = {0, 0, 0};
    ASSERT_TRUE(authoring::write_png_indexed(p.string(), 320, 200, pixels, palette).ok());
}

class ProjectDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps apart runs of the same test by other builds on the machine.
        root = std::filesystem::temp_directory_path() /
               (std::string("marquee-test-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "p");
        dir = root / "p";
        write(dir / "intro.toml",
              "[picture]\nfile = \"picture.png\"\n\n[text]\nfile = \"scroll_text.txt\"\n");
        write_indexed_picture(dir / "picture.png");
        write(dir / "scroll_text.txt", "Hello, world!\n");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Runs a command line; gives its exit code, with standard error in `err`.
    int run(const std::string& command, std::string& err) const {
        const auto err_file = root / "stderr.txt";
        const int status = std::system((command + " >/dev/null 2>" + err_file.string()).c_str());
        err = read(err_file);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path root, dir;
};

inline std::string marquee() {
    return std::string(MARQUEE_BINARY_DIR) + "/app/marquee";
}
inline std::string intro_player() {
    return std::string(MARQUEE_BINARY_DIR) + "/app/intro";
}

}  // namespace testing_project
