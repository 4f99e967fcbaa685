// Writes the WSQ harnesses' seed files with our own encoder (no independent WSQ writer is at hand):
// small grey pictures at a low and a high bit rate, with and without a comment of their own.
//   wsq_seeds FOLDER
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/wsq/wsq.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    struct Seed {
        int width;
        int height;
        float bitrate;
        const char* comment;
    };
    const Seed seeds[] = {{32, 32, 0.75f, nullptr},
                          {57, 41, 2.25f, "seed"},
                          {64, 96, 0.75f, nullptr},
                          {128, 80, 2.25f, nullptr}};
    int written = 0;
    for (const Seed& seed : seeds) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(seed.width) * seed.height);
        for (int y = 0; y < seed.height; ++y) {
            for (int x = 0; x < seed.width; ++x) {
                // Ridges of a few pixels' period, as a fingerprint has.
                pixels[static_cast<std::size_t>(y) * seed.width + x] =
                    static_cast<unsigned char>(128 + 100 * (((x + 2 * y) / 3) % 2) - 50 * ((x * y) % 7 == 0));
            }
        }
        unsigned char* file = nullptr;
        int length = 0;
        std::string comment = seed.comment != nullptr ? seed.comment : "";
        if (wsq_encode_mem(&file, &length, seed.bitrate, pixels.data(), seed.width, seed.height, 8, 500,
                           seed.comment != nullptr ? comment.data() : nullptr) != WSQ_OK) {
            std::fprintf(stderr, "the encoder refused a %dx%d seed\n", seed.width, seed.height);
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++) + ".wsq";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr ||
            std::fwrite(file, 1, static_cast<std::size_t>(length), out) != static_cast<std::size_t>(length)) {
            std::perror(path.c_str());
            return 1;
        }
        std::fclose(out);
        std::free(file);
    }
    return 0;
}
