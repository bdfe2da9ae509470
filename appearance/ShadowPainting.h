// The program's shadow painter: a shadow window's picture kept from one
// repaint to the next, painted into a 32-bit DIB section with GDI+. GDI+
// must have been started.
#pragma once

#include <windows.h>

#include <cstdint>

#include "appearance/ShadowBand.h"
#include "appearance/ShadowLook.h"
#include "common/Dpi.h"
#include "common/Owner.h"

// A 32-bit DIB section (bottom-up) selected into a memory DC of its own,
// which only ever grows, and the compact rings of the last colour and size.
// Every pixel outside the last picture's ring band is kept transparent black,
// so a repaint writes that band alone.
class ShadowBitmap final {
public:
    ShadowBitmap() = default;
    ~ShadowBitmap();
    ShadowBitmap(const ShadowBitmap&) = delete;
    ShadowBitmap& operator=(const ShadowBitmap&) = delete;

    // Makes the top-left width x height of Dc() what PaintShadowPicture
    // draws into a fresh bitmap of that size. False, with nothing painted,
    // when no bitmap that large could be had, or it would be larger than
    // LargestShadowPicture.
    bool Paint(int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi = kDefaultDpi);
    HDC Dc() const { return dc_.get(); }

private:
    // The compact rings last drawn, and the colour, size and DPI they are of.
    struct KeptRings {
        COLORREF color = 0;
        int32_t size = 0;
        uint32_t dpi = 0;
        CompactRings compact;
    };

    bool Reserve(int32_t width, int32_t height);
    const CompactRings* RingsFor(COLORREF color, int32_t size, uint32_t dpi, int32_t width, int32_t height);
    PixelRows Rows() const; // rows from the top of the picture

    MemoryDc dc_;
    GdiBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
    int32_t capacityWidth_ = 0;
    int32_t capacityHeight_ = 0;
    // The last picture: its size and the depth of its band (0 when nothing
    // was painted).
    int32_t paintedWidth_ = 0;
    int32_t paintedHeight_ = 0;
    int32_t paintedDepth_ = 0;
    KeptRings rings_;
};
