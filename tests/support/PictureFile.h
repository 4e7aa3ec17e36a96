#pragma once
// A picture file a test reads back (a screenshot of the game), as RGB pixels
// from the top row: the whole-program tests look at what the player saw.
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3Test {

struct Picture {
    int width = 0;
    int height = 0;
    // RGB, three bytes a pixel; empty when the file does not load.
    std::vector<unsigned char> pixels;
};

// The picture file's pixels; an empty picture when it does not load.
Picture LoadPicture(const std::string& path);

// The size of a shot file, 0 when there is none: a shot checked by its size
// ("over 1000 bytes") must not pass for being missing, which the file
// system's size with an error code answers with the largest size there is.
uintmax_t ShotSize(const std::string& path);

} // namespace Ro3Test
