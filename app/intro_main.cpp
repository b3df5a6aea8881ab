// intro: the intro built into this program, in a window with sound. It reads no argument,
// environment or file: everything it shows and plays is the data set inside the binary. Only
// its own name and size are looked up, for the window's title and the start screen's listing.
#include <sys/stat.h>

#include <string>

#include "frontends/sdl/player.hpp"
#include "intro/embedded.hpp"

int main(int, char** argv) {
    frontends::sdl::PlayOptions options;
    options.program_name = "intro";
    std::string name = argv[0] ? argv[0] : "";
    name = name.substr(name.find_last_of('/') + 1);
    if (!name.empty()) options.window_title = name;
    options.start_program.name = vpc::dos_file_name(name);
    struct stat self {};
    if (stat("/proc/self/exe", &self) == 0 && self.st_size > 0 && self.st_size <= 0xFFFFFFFF)
        options.start_program.size = std::uint32_t(self.st_size);
    return frontends::sdl::play(intro::embedded_image.data, options);
}
