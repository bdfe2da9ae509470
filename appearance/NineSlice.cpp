/*
 * Computes nine-slice geometry for frame pictures and resamples blocks of pixels. The corner size
 * is chosen from the image size. NineSliceGrid and NineSlicePieces turn it into source and
 * destination rectangles for a plain stretch, while ScaledFrameBand builds a finer 5 x 5 grid for
 * drawing a frame at another depth. ResampleBilinear, with its SampleAt helper, scales 32-bit
 * pixels channel by channel, so that one cell can be resized without reading outside it.
 */
#include "appearance/NineSlice.h"

int32_t NineSliceCornerSize(float imageWidth, float imageHeight)
{
    // Each side must exceed 80 or 50 by more than the tolerance, so an image exactly 80 wide falls
    // to the next tier; a 60 x 100 image gets 10.
    const float tolerance = 1e-7f;
    if (imageWidth - 80 > tolerance && imageHeight - 80 > tolerance)
        return 20;
    if (imageWidth - 50 > tolerance && imageHeight - 50 > tolerance)
        return 10;
    return 5;
}

SliceGrid NineSliceGrid(float imageWidth, float imageHeight)
{
    const int32_t corner = NineSliceCornerSize(imageWidth, imageHeight);
    // Right and bottom are truncated to whole pixels: a 100.5 px wide image with corner 20 gives
    // right 80.
    return SliceGrid{corner, corner, static_cast<int32_t>(imageWidth - corner),
                     static_cast<int32_t>(imageHeight - corner)};
}

std::array<SlicePiece, 9> NineSlicePieces(float imageWidth, float imageHeight, float width, float height)
{
    const SliceGrid g = NineSliceGrid(imageWidth, imageHeight);
    const float left = static_cast<float>(g.left);
    const float top = static_cast<float>(g.top);
    const float right = static_cast<float>(g.right);
    const float bottom = static_cast<float>(g.bottom);

    // ms and ns are the middle source spans; rw and bh are the right column width and the bottom
    // row height in the image.
    const float ms = right - left;
    const float ns = bottom - top;
    const float rw = imageWidth - right;
    const float bh = imageHeight - bottom;
    // The middle destination spans and the bottom edge are truncated, xr is not. For example, a 40
    // x 40 image (corner 5) over a width of 200 gives md 190 and xr 195, so the 30 px middle
    // source stretches to 190.
    const float md = static_cast<float>(static_cast<int32_t>(width - left - rw));
    const float nd = static_cast<float>(static_cast<int32_t>(height - top - bh));
    const float yb = static_cast<float>(static_cast<int32_t>(height - bh));
    const float xr = width - rw;

    return {{
        {{0, 0, left, top}, {0, 0, left, top}},
        {{left, 0, md, top}, {left, 0, ms, top}},
        {{xr, 0, rw, top}, {right, 0, rw, top}},
        {{0, top, left, nd}, {0, top, left, ns}},
        {{left, top, md, nd}, {left, top, ms, ns}},
        {{xr, top, rw, nd}, {right, top, rw, ns}},
        {{0, yb, left, bh}, {0, bottom, left, bh}},
        {{left, yb, md, bh}, {left, bottom, ms, bh}},
        {{xr, yb, rw, bh}, {right, bottom, rw, bh}},
    }};
}

std::vector<SlicePiece> ScaledFrameBand(float imageWidth, float imageHeight, float width, float height,
                                        int32_t frameDepth, int32_t depth)
{
    std::vector<SlicePiece> pieces;
    if (frameDepth <= 0 || depth <= 0)
        return pieces;
    const int32_t corner = NineSliceCornerSize(imageWidth, imageHeight);
    // The band is never deeper than the corner; once frameDepth reaches the corner, row and column
    // 1 have no size and are dropped below.
    const int32_t band = frameDepth < corner ? frameDepth : corner;
    const auto scaled = [&](int32_t length) {
        // Truncating integer scale, done in 64 bits; with frameDepth 10 and depth 15, a length of
        // 10 becomes 15 and 20 becomes 30.
        return static_cast<float>(int64_t{length} * depth / frameDepth);
    };
    // Cut points in from each edge at 0, band and corner, mirrored at the far side; for an image
    // over 80 px with frameDepth 10 they are 0, 10, 20, W-20, W-10, W.
    const float sourceX[6] = {0,
                              static_cast<float>(band),
                              static_cast<float>(corner),
                              static_cast<float>(static_cast<int32_t>(imageWidth - corner)),
                              static_cast<float>(static_cast<int32_t>(imageWidth - band)),
                              imageWidth};
    const float sourceY[6] = {0,
                              static_cast<float>(band),
                              static_cast<float>(corner),
                              static_cast<float>(static_cast<int32_t>(imageHeight - corner)),
                              static_cast<float>(static_cast<int32_t>(imageHeight - band)),
                              imageHeight};
    // Destination cuts are measured at the scaled distances from both edges, so the middle cells
    // take whatever is left; with depth 15 they are 0, 15, 30, width-30, width-15, width.
    const float destinationX[6] = {
        0, scaled(band), scaled(corner), width - scaled(corner), width - scaled(band), width};
    const float destinationY[6] = {
        0, scaled(band), scaled(corner), height - scaled(corner), height - scaled(band), height};
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            if (row != 0 && row != 4 && column != 0 && column != 4)
                continue; // inside the band: transparent
            const SliceRect source = {sourceX[column], sourceY[row], sourceX[column + 1] - sourceX[column],
                                      sourceY[row + 1] - sourceY[row]};
            const SliceRect destination = {destinationX[column], destinationY[row],
                                           destinationX[column + 1] - destinationX[column],
                                           destinationY[row + 1] - destinationY[row]};
            // Cells with no area, from an empty band step or from a picture smaller than its
            // corners, are left out.
            if (source.width > 0 && source.height > 0 && destination.width > 0 && destination.height > 0)
                pieces.push_back({destination, source});
        }
    }
    return pieces;
}

namespace {

// Where destination pixel `at` of `to` samples a line of `from` pixels: the
// two pixels around it and the weight of the second, edges held.
struct Sample {
    int32_t first;
    int32_t second;
    float weight;
};

// Maps a destination pixel centre back into the source line. From 10 to 15, at 7 gives position
// 4.5, so pixels 4 and 5 with weight 0.5; at 0 gives about -0.17, which is held to pixel 0.
Sample SampleAt(int32_t at, int32_t from, int32_t to)
{
    const float position =
        (static_cast<float>(at) + 0.5f) * static_cast<float>(from) / static_cast<float>(to) - 0.5f;
    if (position <= 0)
        return {0, 0, 0};
    const auto first = static_cast<int32_t>(position);
    // Positions at or past the last pixel are held to it, so no sample reads beyond the line.
    if (first >= from - 1)
        return {from - 1, from - 1, 0};
    return {first, first + 1, position - static_cast<float>(first)};
}

} // namespace

std::vector<uint32_t> ResampleBilinear(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                       int32_t toWidth, int32_t toHeight)
{
    std::vector<uint32_t> result;
    // Pixels beyond width * height are ignored, while too few pixels are refused.
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return result;
    result.resize(static_cast<size_t>(toWidth) * static_cast<size_t>(toHeight));
    for (int32_t y = 0; y < toHeight; ++y) {
        // The row sample is the same across a whole row, so it is computed once for each y.
        const Sample row = SampleAt(y, height, toHeight);
        for (int32_t x = 0; x < toWidth; ++x) {
            const Sample column = SampleAt(x, width, toWidth);
            const uint32_t corners[4] = {pixels[static_cast<size_t>(row.first) * width + column.first],
                                         pixels[static_cast<size_t>(row.first) * width + column.second],
                                         pixels[static_cast<size_t>(row.second) * width + column.first],
                                         pixels[static_cast<size_t>(row.second) * width + column.second]};
            // Bilinear weights of the four neighbours, which add up to 1.
            const float weights[4] = {(1 - row.weight) * (1 - column.weight),
                                      (1 - row.weight) * column.weight, row.weight * (1 - column.weight),
                                      row.weight * column.weight};
            uint32_t value = 0;
            // Each of the four 8-bit channels, alpha included, is blended separately and rounded
            // to nearest, so pre-multiplied input stays pre-multiplied.
            for (int shift = 0; shift < 32; shift += 8) {
                float channel = 0;
                for (int i = 0; i < 4; ++i)
                    channel += weights[i] * static_cast<float>((corners[i] >> shift) & 0xFF);
                value |= static_cast<uint32_t>(static_cast<int32_t>(channel + 0.5f) & 0xFF) << shift;
            }
            result[static_cast<size_t>(y) * toWidth + x] = value;
        }
    }
    return result;
}
