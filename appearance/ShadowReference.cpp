#include "appearance/ShadowReference.h"

#include <objidl.h>
#include <gdiplus.h>

#include "appearance/FrameShadow.h"
#include "appearance/ShadowBand.h"
#include "appearance/ShadowLook.h"
#include "appearance/ShadowRings.h"
#include "common/GdiplusOwner.h"
#include "common/Owner.h"

using namespace Gdiplus::DllExports;

namespace {

// The rows of the 32-bit DIB section selected into dc, when there is one of
// exactly width x height whose pixels are all still transparent black.
bool FreshDibRows(HDC dc, int32_t width, int32_t height, PixelRows* rows)
{
    DIBSECTION dib{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectA(bitmap, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits)
        return false;
    if (dib.dsBmih.biBitCount != 32 || dib.dsBmih.biCompression != BI_RGB || dib.dsBm.bmWidth != width ||
        dib.dsBm.bmHeight != height)
        return false;
    GdiFlush();
    auto* bits = static_cast<uint32_t*>(dib.dsBm.bmBits);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        if (bits[i] != 0)
            return false;
    if (dib.dsBmih.biHeight > 0)
        *rows = {bits + static_cast<ptrdiff_t>(height - 1) * width, -static_cast<ptrdiff_t>(width)};
    else
        *rows = {bits, width};
    return true;
}

// The rings of a large shadow come from their compact picture, written out
// by the band writer the kept bitmap uses: the same picture at a fraction of
// the cost of anti-aliasing paths across the whole bitmap. Only into a fresh
// bitmap, which the rings leave clear inside their band.
bool DrawRingsFromCompact(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi)
{
    const SIZE compact = CompactRingsSize(width, height, size, dpi);
    if (compact.cx == width && compact.cy == height)
        return false;
    PixelRows rows{};
    if (!FreshDibRows(dc, width, height, &rows))
        return false;
    CompactRings rings;
    if (!DrawCompactRings(width, height, color, size, dpi, &rings))
        return false;
    WriteRingBand(rings, width, height, rows);
    return true;
}

} // namespace

void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height)
{
    const ShadowLook look = ReadShadowLook(shadow);
    PaintShadowPicture(dc, width, height, look.color, look.size, look.dpi);
}

void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi)
{
    // A missing size property reads as 0; there is no ring to draw then.
    if (size < 1)
        return;
    const bool frame = IsFrameShadow(color, size);
    if (!frame && DrawRingsFromCompact(dc, width, height, color, size, dpi))
        return;

    GdiplusGraphics graphics;
    GdipCreateFromHDC(dc, graphics.put());
    if (!graphics)
        return;
    if (frame)
        DrawFrameShadow(graphics.get(), width, height, size, dpi);
    else
        DrawRings(graphics.get(), width, height, color, size, dpi);
}

void PaintShadowRingsDirectly(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size,
                              uint32_t dpi)
{
    if (size < 1)
        return;
    GdiplusGraphics graphics;
    GdipCreateFromHDC(dc, graphics.put());
    if (!graphics)
        return;
    DrawRings(graphics.get(), width, height, color, size, dpi);
}
