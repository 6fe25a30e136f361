#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "table/preview.h"

namespace {

using namespace kestravo;

TEST(ZeroLine, IsHalfTheHeightRoundedDown) {
    EXPECT_EQ(ZeroLine(190), 95);
    EXPECT_EQ(ZeroLine(191), 95);
    EXPECT_EQ(ZeroLine(1), 0);
    EXPECT_EQ(ZeroLine(0), 0);
}

TEST(PlotPixels, PositiveValuesLieBelowTheZeroLine) {
    const std::vector<std::int16_t> values{30, -30, 0};
    EXPECT_EQ(PlotPixels(values, 566, 190), (std::vector<Point>{{0, 125}, {1, 65}, {2, 95}}));
}

TEST(PlotPixels, ClipsToTheImage) {
    // h = 5 in a 10-pixel image: rows 0..9 are visible, so -5 and 4 are the
    // extremes; the signed 16-bit limits fall far outside.
    const std::vector<std::int16_t> values{-5, -6, 4, 5, 32767, -32768, 0};
    EXPECT_EQ(PlotPixels(values, 100, 10), (std::vector<Point>{{0, 0}, {2, 9}, {6, 5}}));
    // Columns from the width on are not drawn.
    EXPECT_EQ(PlotPixels(values, 3, 10), (std::vector<Point>{{0, 0}, {2, 9}}));
    EXPECT_TRUE(PlotPixels(values, 0, 10).empty());
    EXPECT_TRUE(PlotPixels(values, 100, 0).empty());
}

TEST(PlotPixels, LongTableGivesOnlyTheVisibleColumns) {
    const std::vector<std::int16_t> values(10'000'000, 1);
    const auto pixels = PlotPixels(values, 566, 190);
    ASSERT_EQ(pixels.size(), 566u);
    EXPECT_EQ(pixels.back(), (Point{565, 96}));
}

TEST(AnimationLetters, FiveValuesCarryOneLetterThatWalksThroughTheTable) {
    // Only column 0 is divisible by ten; offset k shows sample k mod 5.
    const std::vector<std::int16_t> values{0, 20, 40, 60, 80};
    const int expected_y[] = {95, 115, 135, 155, 175, 95};
    for (int offset = 0; offset <= 5; ++offset) {
        EXPECT_EQ(AnimationLetters(values, offset, 566, 190, 6, 13),
                  (std::vector<Point>{{0, expected_y[offset]}}))
            << "offset " << offset;
    }
}

TEST(AnimationLetters, EveryTenthColumnReadsTheShiftedSample) {
    std::vector<std::int16_t> values(25);
    for (int i = 0; i < 25; ++i) values[i] = static_cast<std::int16_t>(i);
    // Offset 7: columns 0, 10, 20 show samples 7, 17 and (27 mod 25) = 2.
    EXPECT_EQ(AnimationLetters(values, 7, 566, 190, 6, 13),
              (std::vector<Point>{{0, 102}, {10, 112}, {20, 97}}));
    // An offset left over from a longer table is taken modulo the count.
    EXPECT_EQ(AnimationLetters(values, 32, 566, 190, 6, 13), AnimationLetters(values, 7, 566, 190, 6, 13));
}

TEST(AnimationLetters, KeepsLettersThatReachIntoTheImage) {
    // h = 50. A letter 10 high at y = -9 still shows its last row; at -10 it
    // is gone; one starting at row 99 shows its first row; at 100 it is gone.
    const std::vector<std::int16_t> values{-59, 0, 0, 0, 0, 0, 0, 0, 0, 0,   //
                                           -60, 0, 0, 0, 0, 0, 0, 0, 0, 0,   //
                                           49,  0, 0, 0, 0, 0, 0, 0, 0, 0,   //
                                           50,  0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(AnimationLetters(values, 0, 566, 100, 6, 10), (std::vector<Point>{{0, -9}, {20, 99}}));
}

TEST(AnimationLetters, OnlyColumnsInsideTheWidth) {
    const std::vector<std::int16_t> values(10'000'000, 0);
    const auto letters = AnimationLetters(values, 123, 566, 190, 6, 13);
    ASSERT_EQ(letters.size(), 57u);  // columns 0, 10, ..., 560
    EXPECT_EQ(letters.back(), (Point{560, 95}));
    EXPECT_TRUE(AnimationLetters({}, 0, 566, 190, 6, 13).empty());
}

TEST(NextScrollOffset, WrapsAtTheCount) {
    EXPECT_EQ(NextScrollOffset(0, 5), 1);
    EXPECT_EQ(NextScrollOffset(4, 5), 5);
    EXPECT_EQ(NextScrollOffset(5, 5), 1);
    // A kept offset meets a shorter table.
    EXPECT_EQ(NextScrollOffset(300, 7), 300 % 7 + 1);
    // Without a table the offset stays.
    EXPECT_EQ(NextScrollOffset(3, 0), 3);
}

}  // namespace
