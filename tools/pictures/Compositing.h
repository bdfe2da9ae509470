// What a compositing Windows desktop shows of a shadowed, translucent window:
// the desktop, the window's own pixels blended at its opacity, and over them
// the shadow window's premultiplied pixels. Plain pictures, no windows.
#pragma once

#include <cstdint>
#include <vector>

// Pixels in rows from the top; each 0xAARRGGBB (alpha only where it matters).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A COLORREF (0x00BBGGRR) as a picture's pixel (0x00RRGGBB).
uint32_t PixelOf(uint32_t colorRef);

// A premultiplied source over what lies below: below's weight is what the
// source's alpha leaves, per channel, rounded to nearest.
uint32_t BlendPremultiplied(uint32_t source, uint32_t below);
// A window's pixel at opacity (0..255) over what lies below, rounded to nearest.
uint32_t BlendAtOpacity(uint32_t source, uint32_t below, uint8_t opacity);

struct Layers {
    uint32_t desktop; // 0x00RRGGBB everywhere
    Picture window;   // the window's own pixels, as it paints them
    int32_t windowLeft, windowTop;
    uint8_t opacity;
    Picture shadow; // premultiplied; empty for a window without a shadow
    int32_t shadowLeft, shadowTop;
};

// The screen from (left, top), width x height of it, as the layers make it
// up: desktop, then the window, then the shadow above it (the shadow window
// is owned by the window, so the system keeps it above).
Picture Composite(const Layers& layers, int32_t left, int32_t top, int32_t width, int32_t height);

// Each pixel as a factor x factor square.
Picture Enlarged(const Picture& picture, int32_t factor);
