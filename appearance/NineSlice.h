// Nine-slice geometry: where each of the nine pieces of a frame image comes
// from and where it goes when the frame is stretched over a larger picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct SliceGrid {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct SliceRect {
    float x;
    float y;
    float width;
    float height;
};

struct SlicePiece {
    SliceRect destination;
    SliceRect source;
};

// Corners keep 20 px on images over 80 px each way, 10 px over 50, else 5.
int32_t NineSliceCornerSize(float imageWidth, float imageHeight);

SliceGrid NineSliceGrid(float imageWidth, float imageHeight);

// Pieces in drawing order: top left, top, top right, left, centre, right,
// bottom left, bottom, bottom right.
std::array<SlicePiece, 9> NineSlicePieces(float imageWidth, float imageHeight, float width, float height);

// A frame made for a shadow frameDepth pixels deep, drawn depth deep over
// width x height: only the band along its edges, which alone is not
// transparent, cut on a grid at the frame's depth and at its corner size from
// each edge. Across the band every cell is depth / frameDepth as thick
// (truncated), the corners alike along it; the cells between the corners
// stretch. The 16 cells of that 5 x 5 grid that lie in the band, row by row;
// empty cells are left out.
std::vector<SlicePiece> ScaledFrameBand(float imageWidth, float imageHeight, float width, float height,
                                        int32_t frameDepth, int32_t depth);

// Pixels (32-bit, alpha pre-multiplied, rows top-down) of width x height
// resampled to toWidth x toHeight: bilinear, with pixel centres at half
// coordinates and the edges held, so that edge pixels blend only with
// pixels of the picture. Empty for an empty size or too few pixels.
std::vector<uint32_t> ResampleBilinear(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                       int32_t toWidth, int32_t toHeight);
