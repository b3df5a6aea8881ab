// make_tune_data OUT.mqi [--music-on]: the shipped data set with the test tune and its script.
// Without --music-on the music starts off and the script's first command switches it on.
#include <cstdio>
#include <cstring>
#include <memory>

#include "intro/embedded.hpp"
#include "intro/image_file.hpp"
#include "tests/music/tune.hpp"

int main(int argc, char** argv) {
    const char* out = nullptr;
    bool music_on = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--music-on") == 0) {
            music_on = true;
        } else if (!out && argv[i][0] != '-') {
            out = argv[i];
        } else {
            out = nullptr;
            break;
        }
    }
    if (!out) {
        std::fprintf(stderr, "usage: make_tune_data OUT.mqi [--music-on]\n");
        return 2;
    }
    auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
    tune_data::write_tune_data(*data, music_on);
    auto r = intro::write_image(out, *data);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error().text().c_str());
        return 1;
    }
    return 0;
}
