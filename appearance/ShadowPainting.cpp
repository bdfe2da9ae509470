#include "appearance/ShadowPainting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "appearance/GdipImage.h"
#include "appearance/NineSlice.h"
#include "appearance/ShadowImages.h"
#include "common/DebugTrace.h"
#include "common/Dib.h"
#include "common/Dpi.h"
#include "common/Owner.h"
#include "resources/frames/ShadowFrames.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

ShadowLook ReadShadowLook(HWND shadow)
{
    // Any program can set a window's properties: what they say is held to
    // the sizes and scales a shadow can have.
    const auto dpi = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowDpiProperty)));
    const auto size = static_cast<int32_t>(reinterpret_cast<intptr_t>(GetPropA(shadow, kShadowSizeProperty)));
    return {static_cast<COLORREF>(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowColorProperty))),
            std::clamp(size, 0, kMaxShadowSize), dpi > 0 ? ClampDpi(dpi) : kDefaultDpi};
}

SIZE LargestShadowPicture()
{
    const int32_t margins = 2 * ShadowDepth(kMaxShadowSize, kMaxDpi);
    return {GetSystemMetrics(SM_CXVIRTUALSCREEN) + margins, GetSystemMetrics(SM_CYVIRTUALSCREEN) + margins};
}

void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height)
{
    const ShadowLook look = ReadShadowLook(shadow);
    PaintShadowPicture(dc, width, height, look.color, look.size, look.dpi);
}

int32_t ShadowDepth(int32_t size, uint32_t dpi) { return ScaleForDpi(size, dpi); }

int32_t ShadowOpacityStep(int32_t size)
{
    if (size < 1)
        return 0;
    return static_cast<int32_t>((size <= 8 ? 100.0 : 150.0) / size);
}

namespace {

// The shadow is simply not drawn; whoever debugs the program gets a line.
void TraceShadowBitmapNotMade(int32_t width, int32_t height)
{
    const DWORD error = GetLastError();
    TraceLine("shadow bitmap ")
        .Decimal(static_cast<uint32_t>(width))
        .Text(" x ")
        .Decimal(static_cast<uint32_t>(height))
        .Text(" not made, error ")
        .Decimal(error)
        .Write();
}

// Corner radius of every ring at 96 DPI.
constexpr int32_t kRingRadius = 4;

int32_t RingRadius(uint32_t dpi) { return ShadowDepth(kRingRadius, dpi); }

// Rows and columns, counted from each edge, that the rings' corners and the
// host hole's edges can reach (the arcs, plus one pixel of anti-aliasing).
// Everything between them repeats the same column or row.
int32_t RingMargin(int32_t size, uint32_t dpi) { return ShadowDepth(size, dpi) + 2 * RingRadius(dpi) + 2; }

// One ring per pixel of depth; their alphas rise evenly to the innermost
// ring's of the 96-DPI shadow (step x size), so that at 96 DPI ring i has step x i.
void DrawRings(GpGraphics* graphics, int32_t width, int32_t height, COLORREF color, int32_t size,
               uint32_t dpi = kDefaultDpi)
{
    const int32_t step = ShadowOpacityStep(size);
    const int32_t depth = ShadowDepth(size, dpi);
    const int32_t radius = RingRadius(dpi);
    GdiRegion host(CreateRectRgn(depth, depth, width - depth, height - depth));
    GdipSetClipHrgn(graphics, host.get(), CombineModeXor);
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GdipSetCompositingQuality(graphics, CompositingQualityAssumeLinear);
    for (int32_t i = 1; i <= depth; ++i) {
        const auto alpha = static_cast<uint8_t>(static_cast<int64_t>(step) * size * i / depth);
        GpPen* pen = nullptr;
        GdipCreatePen1(ColorRefToArgb(color, alpha), 1.0f, UnitPixel, &pen);
        GpPath* path = MakeRoundRectPath(static_cast<float>(i - 1), static_cast<float>(i - 1),
                                         static_cast<float>(width - 2 * i + 1),
                                         static_cast<float>(height - 2 * i + 1), radius);
        if (pen && path)
            GdipDrawPath(graphics, pen, path);
        if (path)
            GdipDeletePath(path);
        if (pen)
            GdipDeletePen(pen);
    }
    GdipResetClip(graphics);
}

// Where pixel `at` of a line `length` long comes from in the compact line
// `compactLength` long: the first and last `margin` pixels from the same
// place at either end, every pixel between them from the middle one.
int32_t StretchedIndex(int32_t at, int32_t length, int32_t compactLength, int32_t margin)
{
    if (compactLength == length || at < margin)
        return at;
    if (at >= length - margin)
        return at - (length - compactLength);
    return margin;
}

// The rings of a shadow width x height drawn into pixels (rows top-down).
// False, with a line for whoever debugs the program, when no bitmap for them
// could be had.
bool DrawRingsCompact(int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi,
                      std::vector<uint32_t>& pixels)
{
    BITMAPINFO info = Dib32Info(width, -height); // top-down: row y is line y
    void* bits = nullptr;
    MemoryDc dc(CreateCompatibleDC(nullptr));
    GdiBitmap bitmap(dc ? CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr);
    if (!bitmap || !bits) {
        TraceShadowBitmapNotMade(width, height);
        return false;
    }
    {
        SelectedObject selected(dc.get(), bitmap.get());
        GpGraphics* graphics = nullptr;
        GdipCreateFromHDC(dc.get(), &graphics);
        if (!graphics)
            return false;
        DrawRings(graphics, width, height, color, size, dpi);
        GdipDeleteGraphics(graphics);
        GdiFlush();
    }
    const auto* drawn = static_cast<const uint32_t*>(bits);
    pixels.assign(drawn, drawn + static_cast<size_t>(width) * static_cast<size_t>(height));
    return true;
}

// The 32-bit DIB section selected into dc, when there is one of exactly
// width x height whose pixels are all still transparent black.
uint32_t* FreshDibBits(HDC dc, int32_t width, int32_t height, bool* bottomUp)
{
    DIBSECTION dib{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectA(bitmap, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits)
        return nullptr;
    if (dib.dsBmih.biBitCount != 32 || dib.dsBmih.biCompression != BI_RGB || dib.dsBm.bmWidth != width ||
        dib.dsBm.bmHeight != height)
        return nullptr;
    GdiFlush();
    auto* bits = static_cast<uint32_t*>(dib.dsBm.bmBits);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        if (bits[i] != 0)
            return nullptr;
    *bottomUp = dib.dsBmih.biHeight > 0;
    return bits;
}

// The rings of a large shadow are drawn once at the smallest size that still
// holds both corners of each edge, and its middle row and column are then
// repeated out to the full size: GDI+ gives every pixel between the corners of
// an edge the same value, so the picture is the same, at a fraction of the
// cost of anti-aliasing paths across the whole bitmap.
bool DrawRingsStretched(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi)
{
    const int32_t margin = RingMargin(size, dpi);
    const int32_t compactWidth = width < 2 * margin + 1 ? width : 2 * margin + 1;
    const int32_t compactHeight = height < 2 * margin + 1 ? height : 2 * margin + 1;
    if (compactWidth == width && compactHeight == height)
        return false;
    bool bottomUp = true;
    uint32_t* target = FreshDibBits(dc, width, height, &bottomUp);
    if (!target)
        return false;

    std::vector<uint32_t> compact;
    if (!DrawRingsCompact(compactWidth, compactHeight, color, size, dpi, compact))
        return false;

    const uint32_t* source = compact.data();
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sourceRow = StretchedIndex(y, height, compactHeight, margin);
        const uint32_t* from = source + static_cast<size_t>(sourceRow) * compactWidth;
        uint32_t* to = target + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width;
        for (int32_t x = 0; x < width; ++x)
            to[x] = from[StretchedIndex(x, width, compactWidth, margin)];
    }
    return true;
}

} // namespace

void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi)
{
    // A missing size property reads as 0; there is no ring to draw then.
    if (size < 1)
        return;
    const bool frame = IsFrameShadow(color, size);
    if (!frame && DrawRingsStretched(dc, width, height, color, size, dpi))
        return;

    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    if (!graphics)
        return;
    if (frame)
        DrawFrameShadow(graphics, width, height, size, dpi);
    else
        DrawRings(graphics, width, height, color, size, dpi);
    GdipDeleteGraphics(graphics);
}

void PaintShadowRingsDirectly(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size,
                              uint32_t dpi)
{
    if (size < 1)
        return;
    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    if (!graphics)
        return;
    DrawRings(graphics, width, height, color, size, dpi);
    GdipDeleteGraphics(graphics);
}

uint32_t ColorRefToArgb(COLORREF color, uint8_t alpha)
{
    const uint32_t r = GetRValue(color);
    const uint32_t g = GetGValue(color);
    const uint32_t b = GetBValue(color);
    return (static_cast<uint32_t>(alpha) << 24) | (r << 16) | (g << 8) | b;
}

GpPath* MakeRoundRectPath(float x, float y, float width, float height, int32_t radius)
{
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    if (!path)
        return nullptr;
    if (radius <= 0) {
        GdipAddPathRectangle(path, x, y, width, height);
        return path;
    }
    if (radius > 100)
        radius = 100;
    const auto d = static_cast<float>(2 * radius);
    GdipAddPathArc(path, x, y, d, d, 180, 90);
    GdipAddPathArc(path, x + width - d, y, d, d, 270, 90);
    GdipAddPathArc(path, x + width - d, y + height - d, d, d, 0, 90);
    GdipAddPathArc(path, x, y + height - d, d, d, 90, 90);
    GdipClosePathFigure(path);
    return path;
}

namespace {

// The image's cell at source resized to destination, resampled by itself:
// its edge pixels then blend only with pixels of the cell, not with its
// neighbours in the image (the frame's transparent inside among them) nor
// with the transparency GDI+ takes for what lies beyond an image, and GDI+
// only copies it, so the cells meet without a seam. Null when it cannot be
// made; the bitmap reads *pixels, which must outlive it. Caller disposes.
GpBitmap* ResizedCell(GpImage* image, const SliceRect& source, const SliceRect& destination,
                      std::vector<uint32_t>* pixels)
{
    const auto width = static_cast<INT>(source.width), height = static_cast<INT>(source.height);
    const auto toWidth = static_cast<INT>(destination.width), toHeight = static_cast<INT>(destination.height);
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0)
        return nullptr;
    GpRect area{static_cast<INT>(source.x), static_cast<INT>(source.y), width, height};
    BitmapData data{};
    auto* bitmap = static_cast<GpBitmap*>(image);
    if (GdipBitmapLockBits(bitmap, &area, ImageLockModeRead, PixelFormat32bppPARGB, &data) != Ok)
        return nullptr;
    std::vector<uint32_t> cell(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (INT row = 0; row < height; ++row)
        std::memcpy(cell.data() + static_cast<size_t>(row) * width,
                    static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    GdipBitmapUnlockBits(bitmap, &data);
    *pixels = ResampleBilinear(cell, width, height, toWidth, toHeight);
    if (pixels->empty())
        return nullptr;
    GpBitmap* resized = nullptr;
    GdipCreateBitmapFromScan0(toWidth, toHeight, toWidth * 4, PixelFormat32bppPARGB,
                              reinterpret_cast<BYTE*>(pixels->data()), &resized);
    return resized;
}

} // namespace

void DrawShadowFrame(GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width,
                     int32_t height, int32_t frameDepth, int32_t depth)
{
    if (!holder)
        return;
    if (!holder->Handle())
        holder->LoadFromBytes(frame);
    DrawNineSlice(graphics, holder->Handle(), static_cast<float>(width), static_cast<float>(height),
                  frameDepth, depth);
}

bool IsFrameShadow(COLORREF color, int32_t size) { return (size == 5 || size == 10) && color == 0; }

void DrawFrameShadow(GpGraphics* graphics, int32_t width, int32_t height, int32_t size, uint32_t dpi)
{
    if (size == 5)
        DrawShadowFrame(graphics, ShadowImage5, ShadowFrame5Png, width, height, size, ShadowDepth(size, dpi));
    else
        DrawShadowFrame(graphics, ShadowImage10, ShadowFrame10Png, width, height, size,
                        ShadowDepth(size, dpi));
}

void DrawNineSlice(GpGraphics* graphics, GpImage* image, float width, float height, int32_t frameDepth,
                   int32_t depth)
{
    REAL imageWidth = 0;
    REAL imageHeight = 0;
    if (!image || GdipGetImageDimension(image, &imageWidth, &imageHeight) != Ok) {
        imageWidth = 0;
        imageHeight = 0;
    }
    if (frameDepth > 0 && depth > 0 && frameDepth != depth) {
        for (const SlicePiece& piece :
             ScaledFrameBand(imageWidth, imageHeight, width, height, frameDepth, depth)) {
            const SliceRect& d = piece.destination;
            std::vector<uint32_t> pixels;
            GpBitmap* cell = ResizedCell(image, piece.source, d, &pixels);
            if (!cell)
                continue;
            const auto x = static_cast<INT>(d.x), y = static_cast<INT>(d.y);
            const auto w = static_cast<INT>(d.width), h = static_cast<INT>(d.height);
            GdipDrawImageRectRectI(graphics, cell, x, y, w, h, 0, 0, w, h, UnitPixel, nullptr, nullptr,
                                   nullptr);
            GdipDisposeImage(cell);
        }
        return;
    }
    for (const SlicePiece& piece : NineSlicePieces(imageWidth, imageHeight, width, height)) {
        const SliceRect& d = piece.destination;
        const SliceRect& s = piece.source;
        GdipDrawImageRectRect(graphics, image, d.x, d.y, d.width, d.height, s.x, s.y, s.width, s.height,
                              UnitPixel, nullptr, nullptr, nullptr);
    }
}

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
    const Corner* corner = rings ? CornerFor(color, size, dpi, width, height) : nullptr;
    const bool sameBand =
        corner && paintedWidth_ == width && paintedHeight_ == height && paintedDepth_ == corner->depth;
    if (!sameBand)
        ClearBand(paintedWidth_, paintedHeight_, paintedDepth_);
    paintedWidth_ = width;
    paintedHeight_ = height;
    paintedDepth_ = 0;
    if (corner) {
        WriteBand(*corner, width, height);
        paintedDepth_ = corner->depth;
    } else if (IsFrameShadow(color, size)) {
        // The frame blends over what is there: the whole picture must be clear.
        paintedDepth_ = std::max(width, height);
        ClearBand(width, height, paintedDepth_);
        GpGraphics* graphics = nullptr;
        GdipCreateFromHDC(dc_.get(), &graphics);
        if (graphics) {
            // A frame narrower than its corners spills past the picture,
            // into pixels that must stay clear.
            GdipSetClipRectI(graphics, 0, 0, width, height, CombineModeReplace);
            DrawFrameShadow(graphics, width, height, size, dpi);
            GdipDeleteGraphics(graphics);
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

const ShadowBitmap::Corner* ShadowBitmap::CornerFor(COLORREF color, int32_t size, uint32_t dpi, int32_t width,
                                                    int32_t height)
{
    const int32_t margin = RingMargin(size, dpi);
    const int32_t cornerWidth = std::min(width, 2 * margin + 1);
    const int32_t cornerHeight = std::min(height, 2 * margin + 1);
    if (!corner_.pixels.empty() && corner_.color == color && corner_.size == size && corner_.dpi == dpi &&
        corner_.width == cornerWidth && corner_.height == cornerHeight)
        return &corner_;

    corner_.pixels.clear();
    if (!DrawRingsCompact(cornerWidth, cornerHeight, color, size, dpi, corner_.pixels)) {
        corner_.pixels.clear();
        return nullptr;
    }
    corner_.color = color;
    corner_.size = size;
    corner_.dpi = dpi;
    corner_.depth = ShadowDepth(size, dpi);
    corner_.margin = margin;
    corner_.width = cornerWidth;
    corner_.height = cornerHeight;
    return &corner_;
}

uint32_t* ShadowBitmap::Row(int32_t y) const
{
    return bits_ + static_cast<size_t>(capacityHeight_ - 1 - y) * static_cast<size_t>(capacityWidth_);
}

void ShadowBitmap::ClearBand(int32_t width, int32_t height, int32_t depth)
{
    if (depth <= 0)
        return;
    const int32_t edge = std::min(depth, width);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = Row(y);
        if (y < depth || y >= height - depth || 2 * edge >= width) {
            std::memset(row, 0, static_cast<size_t>(width) * sizeof(uint32_t));
        } else {
            std::memset(row, 0, static_cast<size_t>(edge) * sizeof(uint32_t));
            std::memset(row + width - edge, 0, static_cast<size_t>(edge) * sizeof(uint32_t));
        }
    }
}

void ShadowBitmap::WriteBand(const Corner& corner, int32_t width, int32_t height)
{
    const int32_t depth = corner.depth;
    const int32_t margin = corner.margin;
    const int32_t edge = std::min(depth, width);
    // Columns [0, head) and [width - tail, width) come from the corner as
    // they are; every column between them repeats the corner's middle one.
    const int32_t head = std::min(margin, corner.width);
    const int32_t tail = corner.width == width ? 0 : std::min(margin, corner.width - head);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* from =
            corner.pixels.data() +
            static_cast<size_t>(StretchedIndex(y, height, corner.height, margin)) * corner.width;
        uint32_t* to = Row(y);
        if (corner.width == width) {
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
            std::fill(to + head, to + width - tail, from[margin]);
            std::memcpy(to + width - tail, from + corner.width - tail,
                        static_cast<size_t>(tail) * sizeof(uint32_t));
        } else {
            // Between the bands only the depth columns at either side; the
            // corner has margin > depth columns at each end.
            std::memcpy(to, from, static_cast<size_t>(edge) * sizeof(uint32_t));
            std::memcpy(to + width - edge, from + corner.width - edge,
                        static_cast<size_t>(edge) * sizeof(uint32_t));
        }
    }
}
