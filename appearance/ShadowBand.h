// A ring shadow's band written from its compact picture: the rings drawn
// once at the smallest size that holds both corners of each edge, whose
// middle row and column are repeated out to the full size. GDI+ gives every
// pixel between the corners of an edge the same value, so the band comes out
// as the rings drawn across the whole picture. Plain functions over pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The rings drawn compact: width x height pixels, rows top-down, for a
// shadow depth pixels deep whose corners reach margin pixels in from each
// edge. Everything between the corners repeats row or column margin.
struct CompactRings {
    int32_t depth = 0;
    int32_t margin = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// The rows of a 32-bit picture: the top row and the step from one row to
// the next, in pixels (negative for a bottom-up DIB section).
struct PixelRows {
    uint32_t* top;
    ptrdiff_t stride;
    uint32_t* Row(int32_t y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
};

// Where pixel `at` of a line `length` long comes from in the compact line
// `compactLength` long: the first and last `margin` pixels from the same
// place at either end, every pixel between them from the middle one.
int32_t StretchedIndex(int32_t at, int32_t length, int32_t compactLength, int32_t margin);

// Writes the band of rings.depth pixels along the edges of the top-left
// width x height of target, as the rings of that size are; the pixels inside
// the band are not touched (the rings leave them clear).
void WriteRingBand(const CompactRings& rings, int32_t width, int32_t height, PixelRows target);

// Zeroes the band of depth pixels along the edges of the top-left
// width x height of target.
void ClearBand(int32_t width, int32_t height, int32_t depth, PixelRows target);
