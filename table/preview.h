#pragma once

// What the plot and the test animation draw, as coordinates in the image.
// Only what can be seen is produced, so a table of millions of samples costs
// no more than one as wide as the image.

#include <cstdint>
#include <span>
#include <vector>

namespace kestravo {

struct Point {
    int x;
    int y;
    bool operator==(const Point&) const = default;
};

// The zero line: the image's height divided by 2, rounded toward zero.
inline int ZeroLine(int height) { return height / 2; }

// The static plot's black pixels: sample i at (i, h + value i), those inside
// width x height.
std::vector<Point> PlotPixels(std::span<const std::int16_t> values, int width, int height);

// One animation frame: the top-left corners of the letter "a" on every tenth
// column i, at (i, h + value of (offset + i) mod n), for letters of the given
// size that reach into the image.
std::vector<Point> AnimationLetters(std::span<const std::int16_t> values, std::int32_t offset, int width, int height,
                                    int letter_width, int letter_height);

// The offset after a tick: (offset mod n) + 1.
std::int32_t NextScrollOffset(std::int32_t offset, std::int32_t count);

}  // namespace kestravo
