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

// What keeps a shot taken while racing from showing the race: "" when the
// course is drawn, else what the frame shows instead (no picture; the sky's
// pale blue, or one flat colour, covering most of it, as when the race draws
// nothing but its background).
std::string RaceFrameFinding(const Picture& picture);

// The size of a shot file, 0 when there is none: a shot checked by its size
// ("over 1000 bytes") must not pass for being missing, which the file
// system's size with an error code answers with the largest size there is.
uintmax_t ShotSize(const std::string& path);

} // namespace Ro3Test
