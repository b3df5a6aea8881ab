// intro: the intro built into this program, in a window with sound. It reads no argument,
// environment or file: everything it shows and plays is the data set inside the binary.
#include "frontends/sdl/player.hpp"
#include "intro/embedded.hpp"

int main() {
    frontends::sdl::PlayOptions options;
    options.program_name = "intro";
    return frontends::sdl::play(intro::embedded_image.data, options);
}
