/*
 * Builds a picture of part of the screen from plain pixel buffers. Each output pixel starts as the
 * desktop colour. The window's pixel is then blended over it at the layer opacity, and the
 * shadow's premultiplied pixel is blended over that result. The blend helpers work on each 8-bit
 * channel at shifts 0, 8 and 16 and round divisions by 255 to nearest.
 */
#include "tools/pictures/Compositing.h"

namespace {

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Adding 127 before dividing rounds to nearest, e.g. 25600 gives 100.
uint32_t Divide255(uint32_t value) { return (value + 127) / 255; }

bool Inside(const Picture& picture, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < picture.width && y < picture.height;
}

} // namespace

uint32_t PixelOf(uint32_t colorRef)
{
    // Swaps the low and high bytes so red ends up at bits 16..23.
    return (Channel(colorRef, 0) << 16) | (Channel(colorRef, 8) << 8) | Channel(colorRef, 16);
}

uint32_t BlendPremultiplied(uint32_t source, uint32_t below)
{
    // With alpha 0 the whole of below is kept; with alpha 255 none of it is.
    const uint32_t left = 255 - Channel(source, 24);
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t value = Channel(source, shift) + Divide255(Channel(below, shift) * left);
        // The clamp keeps each channel within its byte when the sum exceeds 255.
        out |= (value > 255 ? 255 : value) << shift;
    }
    return out;
}

uint32_t BlendAtOpacity(uint32_t source, uint32_t below, uint8_t opacity)
{
    uint32_t out = 0;
    // At opacity 255 the source channel comes back exactly: (255s+127)/255 is s.
    for (int shift : {0, 8, 16})
        out |= Divide255(Channel(source, shift) * opacity + Channel(below, shift) * (255u - opacity))
               << shift;
    return out;
}

Picture Composite(const Layers& layers, int32_t left, int32_t top, int32_t width, int32_t height)
{
    Picture picture;
    picture.width = width > 0 ? width : 0;
    picture.height = height > 0 ? height : 0;
    // The desktop's alpha byte is cleared.
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, layers.desktop & 0xFFFFFF);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            uint32_t& pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            // Screen point minus the layer origin; the shadow is blended second so it ends up
            // above the window.
            const int32_t wx = left + x - layers.windowLeft, wy = top + y - layers.windowTop;
            if (Inside(layers.window, wx, wy))
                pixel = BlendAtOpacity(layers.window.At(wx, wy), pixel, layers.opacity);
            const int32_t sx = left + x - layers.shadowLeft, sy = top + y - layers.shadowTop;
            if (Inside(layers.shadow, sx, sy))
                pixel = BlendPremultiplied(layers.shadow.At(sx, sy), pixel);
        }
    }
    return picture;
}

Picture Enlarged(const Picture& picture, int32_t factor)
{
    Picture large;
    // A factor below 1 gives an empty picture.
    if (factor < 1)
        return large;
    large.width = picture.width * factor;
    large.height = picture.height * factor;
    large.pixels.resize(static_cast<size_t>(large.width) * large.height);
    // Integer division maps each large pixel back, e.g. with factor 2, x 0 and 1 both read source
    // x 0.
    for (int32_t y = 0; y < large.height; ++y)
        for (int32_t x = 0; x < large.width; ++x)
            large.pixels[static_cast<size_t>(y) * large.width + x] = picture.At(x / factor, y / factor);
    return large;
}
