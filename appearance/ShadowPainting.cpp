#include "appearance/ShadowPainting.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <utility>

#include "appearance/FrameShadow.h"
#include "appearance/ShadowRings.h"
#include "common/Dib.h"
#include "common/GdiplusOwner.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

ShadowBitmap::~ShadowBitmap()
{
    if (previous_)
        SelectObject(dc_.get(), previous_);
}

bool ShadowBitmap::Paint(int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi)
{
    if (width <= 0 || height <= 0 || !Reserve(width, height))
        return false;
    GdiFlush();
    // Only the rings take the band-wise way; a frame is drawn over the whole
    // picture, and sizes that draw nothing leave it clear.
    const bool rings = size >= 1 && size <= kMaxShadowSize && !IsFrameShadow(color, size);
    const CompactRings* compact = rings ? RingsFor(color, size, dpi, width, height) : nullptr;
    const bool sameBand =
        compact && paintedWidth_ == width && paintedHeight_ == height && paintedDepth_ == compact->depth;
    if (!sameBand)
        ClearBand(paintedWidth_, paintedHeight_, paintedDepth_, Rows());
    paintedWidth_ = width;
    paintedHeight_ = height;
    paintedDepth_ = 0;
    if (compact) {
        WriteRingBand(*compact, width, height, Rows());
        paintedDepth_ = compact->depth;
    } else if (IsFrameShadow(color, size)) {
        // The frame blends over what is there: the whole picture must be clear.
        paintedDepth_ = std::max(width, height);
        ClearBand(width, height, paintedDepth_, Rows());
        GdiplusGraphics graphics;
        GdipCreateFromHDC(dc_.get(), graphics.put());
        if (graphics) {
            // A frame narrower than its corners spills past the picture,
            // into pixels that must stay clear.
            GdipSetClipRectI(graphics.get(), 0, 0, width, height, CombineModeReplace);
            DrawFrameShadow(graphics.get(), width, height, size, dpi);
            graphics.reset();
        }
        GdiFlush();
    }
    return true;
}

bool ShadowBitmap::Reserve(int32_t width, int32_t height)
{
    if (bits_ && width <= capacityWidth_ && height <= capacityHeight_)
        return true;
    // A larger picture is no shadow's: it is not drawn (a bitmap of such a
    // size can bring the display server, and the program, down).
    const SIZE largest = LargestShadowPicture();
    if (width > largest.cx || height > largest.cy)
        return false;
    // Grown in steps, so that a window dragged larger does not make a new
    // bitmap at every size it passes.
    const auto grown = [](int32_t needed, int32_t had, int32_t most) {
        return std::max(std::min((needed + 63) & ~63, most), had);
    };
    const int32_t newWidth = grown(width, capacityWidth_, largest.cx);
    const int32_t newHeight = grown(height, capacityHeight_, largest.cy);
    if (static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(newHeight) > 0x7FFFFFFF / 4)
        return false;
    if (!dc_) {
        dc_.reset(CreateCompatibleDC(nullptr));
        if (!dc_)
            return false;
    }
    BITMAPINFO info = Dib32Info(newWidth, newHeight);
    void* bits = nullptr;
    GdiBitmap bitmap(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) {
        TraceShadowBitmapNotMade(newWidth, newHeight);
        return false;
    }
    HGDIOBJ old = SelectObject(dc_.get(), bitmap.get());
    if (!old || old == HGDI_ERROR)
        return false;
    if (!previous_)
        previous_ = old;
    bitmap_ = std::move(bitmap); // the bitmap it replaces is no longer selected
    bits_ = static_cast<uint32_t*>(bits);
    capacityWidth_ = newWidth;
    capacityHeight_ = newHeight;
    // A new bitmap is all transparent black.
    paintedWidth_ = 0;
    paintedHeight_ = 0;
    paintedDepth_ = 0;
    return true;
}

const CompactRings* ShadowBitmap::RingsFor(COLORREF color, int32_t size, uint32_t dpi, int32_t width,
                                           int32_t height)
{
    const SIZE compact = CompactRingsSize(width, height, size, dpi);
    if (!rings_.compact.pixels.empty() && rings_.color == color && rings_.size == size && rings_.dpi == dpi &&
        rings_.compact.width == compact.cx && rings_.compact.height == compact.cy)
        return &rings_.compact;

    rings_.compact.pixels.clear();
    if (!DrawCompactRings(width, height, color, size, dpi, &rings_.compact))
        return nullptr;
    rings_.color = color;
    rings_.size = size;
    rings_.dpi = dpi;
    return &rings_.compact;
}

PixelRows ShadowBitmap::Rows() const
{
    // Bottom-up: the picture's top row is the bitmap's last.
    return {bits_ + static_cast<ptrdiff_t>(capacityHeight_ - 1) * capacityWidth_,
            -static_cast<ptrdiff_t>(capacityWidth_)};
}
