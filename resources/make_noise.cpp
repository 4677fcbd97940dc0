// Build step: writes the white or the pink noise image to the file named on
// the command line, for the resource compiler to embed.
#include <cstdio>
#include <cstring>

#include "pink_noise_image.h"
#include "white_noise_image.h"

int main(int argc, char** argv) {
    const bool white = argc == 3 && std::strcmp(argv[1], "white") == 0;
    const bool pink = argc == 3 && std::strcmp(argv[1], "pink") == 0;
    if (!white && !pink) {
        std::fprintf(stderr, "usage: %s white|pink OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const auto image = white ? MakeWhiteNoiseImage() : MakePinkNoiseImage();
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
