/*
 * Writes and clears a ring shadow's edge band in a 32-bit picture. StretchedIndex maps a full-size
 * row or column to the compact rings, whose ends are copied and whose middle line is repeated.
 * WriteRingBand uses it to pick each row, then copies each row's head and tail and fills the
 * columns between. ClearBand zeroes the same band shape, so a painter can clear the previous band
 * before writing a new one.
 */
#include "appearance/ShadowBand.h"

#include <algorithm>
#include <cstring>

int32_t StretchedIndex(int32_t at, int32_t length, int32_t compactLength, int32_t margin)
{
    // With length 100, compact length 25 and margin 12: at 5 maps to 5, at 95 maps to 20, and at
    // 50 maps to 12.
    if (compactLength == length || at < margin)
        return at;
    if (at >= length - margin)
        return at - (length - compactLength);
    return margin;
}

void WriteRingBand(const CompactRings& rings, int32_t width, int32_t height, PixelRows target)
{
    const int32_t depth = rings.depth;
    const int32_t margin = rings.margin;
    // edge is the band depth held to the width, so the side copies never run past a row.
    const int32_t edge = std::min(depth, width);
    // Columns [0, head) and [width - tail, width) come from the compact
    // picture as they are; every column between them repeats its middle one.
    const int32_t head = std::min(margin, rings.width);
    // There is no tail when the compact picture is already full width.
    const int32_t tail = rings.width == width ? 0 : std::min(margin, rings.width - head);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* from =
            rings.pixels.data() +
            static_cast<size_t>(StretchedIndex(y, height, rings.height, margin)) * rings.width;
        uint32_t* to = target.Row(y);
        if (rings.width == width) {
            // Rows inside the top or bottom band, and rows the two side bands cover entirely, are
            // copied whole; every other row is copied only at its two edges.
            if (y < depth || y >= height - depth || 2 * edge >= width) {
                std::memcpy(to, from, static_cast<size_t>(width) * sizeof(uint32_t));
            } else {
                std::memcpy(to, from, static_cast<size_t>(edge) * sizeof(uint32_t));
                std::memcpy(to + width - edge, from + width - edge,
                            static_cast<size_t>(edge) * sizeof(uint32_t));
            }
            continue;
        }
        if (y < depth || y >= height - depth) {
            std::memcpy(to, from, static_cast<size_t>(head) * sizeof(uint32_t));
            // The columns between head and tail all repeat compact column margin.
            std::fill(to + head, to + width - tail, from[margin]);
            std::memcpy(to + width - tail, from + rings.width - tail,
                        static_cast<size_t>(tail) * sizeof(uint32_t));
        } else {
            // Between the bands only the depth columns at either side; the
            // compact picture has margin > depth columns at each end.
            std::memcpy(to, from, static_cast<size_t>(edge) * sizeof(uint32_t));
            std::memcpy(to + width - edge, from + rings.width - edge,
                        static_cast<size_t>(edge) * sizeof(uint32_t));
        }
    }
}

void ClearBand(int32_t width, int32_t height, int32_t depth, PixelRows target)
{
    // A depth of 0 means nothing was painted, so there is nothing to clear.
    if (depth <= 0)
        return;
    const int32_t edge = std::min(depth, width);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = target.Row(y);
        // Same band shape as WriteRingBand, so clearing one band removes exactly what was written.
        if (y < depth || y >= height - depth || 2 * edge >= width) {
            std::memset(row, 0, static_cast<size_t>(width) * sizeof(uint32_t));
        } else {
            std::memset(row, 0, static_cast<size_t>(edge) * sizeof(uint32_t));
            std::memset(row + width - edge, 0, static_cast<size_t>(edge) * sizeof(uint32_t));
        }
    }
}
