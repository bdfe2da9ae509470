// Nine-slice geometry: where each of the nine pieces of a frame image comes
// from and where it goes when the frame is stretched over a larger picture.
#pragma once

#include <array>
#include <cstdint>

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
