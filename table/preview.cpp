#include "table/preview.h"

#include <algorithm>

namespace kestravo {

namespace {

// Letters stand on every tenth column.
constexpr int kLetterSpacing = 10;

// Columns past the image are never looked at, however long the table is.
std::size_t VisibleColumns(std::size_t count, int width) {
    return width <= 0 ? 0 : std::min(count, static_cast<std::size_t>(width));
}

}  // namespace

std::vector<Point> PlotPixels(std::span<const std::int16_t> values, int width, int height) {
    const int h = ZeroLine(height);
    const std::size_t columns = VisibleColumns(values.size(), width);
    std::vector<Point> pixels;
    pixels.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const int y = h + values[i];
        if (y >= 0 && y < height) pixels.push_back({static_cast<int>(i), y});
    }
    return pixels;
}

std::vector<Point> AnimationLetters(std::span<const std::int16_t> values, std::int32_t offset, int width, int height,
                                    int letter_width, int letter_height) {
    std::vector<Point> letters;
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    if (n == 0 || letter_width <= 0 || letter_height <= 0) return letters;
    const int h = ZeroLine(height);
    const std::size_t columns = VisibleColumns(values.size(), width);
    // The offset may exceed the count after a new, shorter table arrived
    // while the test ran; never negative in use, but keep the index sound.
    const std::int64_t start = ((offset % n) + n) % n;
    for (std::size_t i = 0; i < columns; i += kLetterSpacing) {
        const std::int64_t index = (start + static_cast<std::int64_t>(i)) % n;
        const int y = h + values[static_cast<std::size_t>(index)];
        if (y + letter_height > 0 && y < height) letters.push_back({static_cast<int>(i), y});
    }
    return letters;
}

std::int32_t NextScrollOffset(std::int32_t offset, std::int32_t count) {
    if (count <= 0) return offset;
    return offset % count + 1;
}

}  // namespace kestravo
