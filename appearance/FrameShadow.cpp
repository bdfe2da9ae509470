/*
 * Paints the built-in shadow frames through GDI+. DrawFrameShadow picks the 5 or the 10 frame
 * holder and passes it to DrawShadowFrame, together with the shadow's size and its DPI-scaled
 * depth. DrawShadowFrame decodes the PNG on first use and then calls DrawNineSlice. When the depth
 * differs from the depth the frame was made for, DrawNineSlice cuts only the frame's edge band
 * into cells, resamples each cell on its own through ResizedCell and copies it unscaled; otherwise
 * GDI+ stretches the nine pieces itself.
 */
#include "appearance/FrameShadow.h"

#include <cstring>
#include <vector>

#include "appearance/GdipImage.h"
#include "appearance/NineSlice.h"
#include "appearance/ShadowImages.h"
#include "appearance/ShadowLook.h"
#include "common/GdiplusOwner.h"
#include "common/Owner.h"
#include "resources/frames/ShadowFrames.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The image's cell at source resized to destination, resampled by itself:
// its edge pixels then blend only with pixels of the cell, not with its
// neighbours in the image (the frame's transparent inside among them) nor
// with the transparency GDI+ takes for what lies beyond an image, and GDI+
// only copies it, so the cells meet without a seam. Empty when it cannot be
// made; the bitmap reads *pixels, which must outlive it.
GdiplusBitmap ResizedCell(GpImage* image, const SliceRect& source, const SliceRect& destination,
                          std::vector<uint32_t>* pixels)
{
    const auto width = static_cast<INT>(source.width), height = static_cast<INT>(source.height);
    const auto toWidth = static_cast<INT>(destination.width), toHeight = static_cast<INT>(destination.height);
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0)
        return GdiplusBitmap();
    GpRect area{static_cast<INT>(source.x), static_cast<INT>(source.y), width, height};
    BitmapData data{};
    auto* bitmap = static_cast<GpBitmap*>(image);
    // Locked as pre-multiplied 32-bit, the layout that ResampleBilinear and the bitmap made below
    // both expect.
    if (GdipBitmapLockBits(bitmap, &area, ImageLockModeRead, PixelFormat32bppPARGB, &data) != Ok)
        return GdiplusBitmap();
    std::vector<uint32_t> cell(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Rows are copied one at a time because Stride can differ from width * 4 or be negative, while
    // cell is packed with no gaps.
    for (INT row = 0; row < height; ++row)
        std::memcpy(cell.data() + static_cast<size_t>(row) * width,
                    static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    // Unlocked before resampling, since cell is a separate copy of the pixels.
    GdipBitmapUnlockBits(bitmap, &data);
    *pixels = ResampleBilinear(cell, width, height, toWidth, toHeight);
    if (pixels->empty())
        return GdiplusBitmap();
    GdiplusBitmap resized;
    // If creation fails, resized stays empty and the caller skips the cell.
    GdipCreateBitmapFromScan0(toWidth, toHeight, toWidth * 4, PixelFormat32bppPARGB,
                              reinterpret_cast<BYTE*>(pixels->data()), resized.put());
    return resized;
}

} // namespace

void DrawFrameShadow(GpGraphics* graphics, int32_t width, int32_t height, int32_t size, uint32_t dpi)
{
    // Any size other than 5 uses the 10 frame.
    if (size == 5)
        DrawShadowFrame(graphics, ShadowImage5, ShadowFrame5Png, width, height, size, ShadowDepth(size, dpi));
    else
        DrawShadowFrame(graphics, ShadowImage10, ShadowFrame10Png, width, height, size,
                        ShadowDepth(size, dpi));
}

void DrawShadowFrame(GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width,
                     int32_t height, int32_t frameDepth, int32_t depth)
{
    if (!holder)
        return;
    // A failed load leaves Handle null, and DrawNineSlice then works with zero image dimensions.
    if (!holder->Handle())
        holder->LoadFromBytes(frame);
    DrawNineSlice(graphics, holder->Handle(), static_cast<float>(width), static_cast<float>(height),
                  frameDepth, depth);
}

void DrawNineSlice(GpGraphics* graphics, GpImage* image, float width, float height, int32_t frameDepth,
                   int32_t depth)
{
    REAL imageWidth = 0;
    REAL imageHeight = 0;
    // Without an image or its size, both dimensions are 0, so the geometry below still runs on
    // defined values.
    if (!image || GdipGetImageDimension(image, &imageWidth, &imageHeight) != Ok) {
        imageWidth = 0;
        imageHeight = 0;
    }
    // Equal depths, or a depth of 0, take the plain nine-slice path further down.
    if (frameDepth > 0 && depth > 0 && frameDepth != depth) {
        for (const SlicePiece& piece :
             ScaledFrameBand(imageWidth, imageHeight, width, height, frameDepth, depth)) {
            const SliceRect& d = piece.destination;
            std::vector<uint32_t> pixels;
            const GdiplusBitmap cell = ResizedCell(image, piece.source, d, &pixels);
            if (!cell)
                continue;
            const auto x = static_cast<INT>(d.x), y = static_cast<INT>(d.y);
            const auto w = static_cast<INT>(d.width), h = static_cast<INT>(d.height);
            // Source and destination are the same size, so GDI+ copies the resampled cell pixel
            // for pixel and does no scaling of its own.
            GdipDrawImageRectRectI(graphics, cell.get(), x, y, w, h, 0, 0, w, h, UnitPixel, nullptr, nullptr,
                                   nullptr);
        }
        return;
    }
    for (const SlicePiece& piece : NineSlicePieces(imageWidth, imageHeight, width, height)) {
        const SliceRect& d = piece.destination;
        const SliceRect& s = piece.source;
        // Here GDI+ scales each source piece to its destination itself.
        GdipDrawImageRectRect(graphics, image, d.x, d.y, d.width, d.height, s.x, s.y, s.width, s.height,
                              UnitPixel, nullptr, nullptr, nullptr);
    }
}
