// The ring band written out from a compact picture and cleared again, in
// plain pixels: top-down and bottom-up rows alike, nothing inside the band
// touched.
#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

#include "appearance/ShadowBand.h"

namespace {

constexpr uint32_t kInside = 0xDEADBEEF;

// A compact picture 7 x 7 of a band 2 deep whose corners reach 3 in: every
// pixel tells where it is (100 x row + column + 1).
CompactRings NumberedRings()
{
    CompactRings rings;
    rings.depth = 2;
    rings.margin = 3;
    rings.width = 7;
    rings.height = 7;
    for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            rings.pixels.push_back(100 * y + x + 1);
    return rings;
}

// A width x height picture in rows top-down or bottom-up, every pixel kInside.
struct Picture {
    int32_t width;
    int32_t height;
    bool bottomUp;
    std::vector<uint32_t> pixels;

    Picture(int32_t w, int32_t h, bool up) : width(w), height(h), bottomUp(up), pixels(w * h, kInside) {}
    PixelRows Rows()
    {
        if (bottomUp)
            return {pixels.data() + (height - 1) * width, -width};
        return {pixels.data(), width};
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[(bottomUp ? height - 1 - y : y) * width + x]; }
};

} // namespace

TEST_CASE("the ring band repeats the compact middle between the corners and leaves the inside alone")
{
    // 12 x 9 from 7 x 7: which compact column and row each pixel comes from.
    const int columnFrom[12] = {0, 1, 2, 3, 3, 3, 3, 3, 3, 4, 5, 6};
    const int rowFrom[9] = {0, 1, 2, 3, 3, 3, 4, 5, 6};
    const CompactRings rings = NumberedRings();
    for (bool bottomUp : {false, true}) {
        CAPTURE(bottomUp);
        Picture picture(12, 9, bottomUp);
        WriteRingBand(rings, 12, 9, picture.Rows());
        int wrong = 0;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inBand = x < 2 || x >= 10 || y < 2 || y >= 7;
                const uint32_t expected =
                    inBand ? static_cast<uint32_t>(100 * rowFrom[y] + columnFrom[x] + 1) : kInside;
                wrong += picture.At(x, y) != expected;
            }
        CHECK(wrong == 0);

        ClearBand(12, 9, 2, picture.Rows());
        int left = 0;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inBand = x < 2 || x >= 10 || y < 2 || y >= 7;
                left += picture.At(x, y) != (inBand ? 0u : kInside);
            }
        CHECK(left == 0);
    }
}

TEST_CASE("a picture as wide as the compact one takes its columns as they are")
{
    const CompactRings rings = NumberedRings();
    Picture picture(7, 11, true);
    WriteRingBand(rings, 7, 11, picture.Rows());
    const int rowFrom[11] = {0, 1, 2, 3, 3, 3, 3, 3, 4, 5, 6};
    int wrong = 0;
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const bool inBand = x < 2 || x >= 5 || y < 2 || y >= 9;
            wrong += picture.At(x, y) != (inBand ? static_cast<uint32_t>(100 * rowFrom[y] + x + 1) : kInside);
        }
    CHECK(wrong == 0);
}
