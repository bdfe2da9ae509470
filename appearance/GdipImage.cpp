/*
 * Keeps one decoded GDI+ bitmap together with the movable global memory block and the IStream over
 * it that GDI+ decodes from. LoadFromBytes drops any earlier image, copies the bytes into a new
 * block, opens a stream on it and decodes. Release tears down the bitmap, then the stream, then
 * the block. Width and Height ask GDI+ for the size once and cache it.
 */
#include "appearance/GdipImage.h"

#include <cstring>

using namespace Gdiplus::DllExports;

GdipImage::~GdipImage() = default;

GdipImage* GdipImage::Copy() const
{
    auto* copy = new GdipImage;
    // The copy points at the same block and bitmap; only the stream gets an extra reference, taken
    // before reset adopts the pointer.
    copy->memoryBlock = memoryBlock;
    if (stream) {
        stream.get()->AddRef();
        copy->stream.reset(stream.get());
    }
    copy->bitmap = bitmap;
    copy->width = width;
    copy->height = height;
    return copy;
}

void GdipImage::Release()
{
    if (bitmap) {
        GdipDisposeImage(bitmap);
        bitmap = nullptr;
    }
    stream.reset();
    if (memoryBlock) {
        GlobalFree(memoryBlock);
        memoryBlock = nullptr;
    }
    width = 0;
    height = 0;
}

bool GdipImage::LoadFromBytes(const ByteArray& bytes)
{
    Release();
    const uint32_t length = ByteArrayLength(&bytes);
    // Input under five bytes fails without allocating anything.
    if (length < 5)
        return false;
    memoryBlock = GlobalAlloc(GMEM_MOVEABLE, length);
    if (!memoryBlock)
        return false;
    // The block outlives the stream: Release frees it after the stream.
    CreateStreamOnHGlobal(memoryBlock, FALSE, stream.put());
    if (!stream)
        return false;
    void* target = GlobalLock(memoryBlock);
    if (!target)
        return false;
    std::memcpy(target, bytes.Bytes(), length);
    GlobalUnlock(memoryBlock);
    Gdiplus::GpBitmap* decoded = nullptr;
    // On a failed decode, bitmap stays null while the block and stream are kept until the next
    // Release.
    if (GdipCreateBitmapFromStream(stream.get(), &decoded) == Gdiplus::Ok)
        bitmap = decoded;
    return bitmap != nullptr;
}

uint32_t GdipImage::Width()
{
    if (bitmap && width == 0)
        QuerySize(nullptr, nullptr);
    return width;
}

uint32_t GdipImage::Height()
{
    if (bitmap && height == 0)
        QuerySize(nullptr, nullptr);
    return height;
}

void GdipImage::QuerySize(uint32_t* widthOut, uint32_t* heightOut)
{
    // The cache is keyed on width alone, where zero means the size has not been asked for yet.
    if (bitmap && width == 0) {
        UINT w = 0;
        UINT h = 0;
        GdipGetImageWidth(bitmap, &w);
        GdipGetImageHeight(bitmap, &h);
        width = w;
        height = h;
        // A zero size in either direction drops the whole image, so later calls read 0 and Handle
        // returns null.
        if (width == 0 || height == 0)
            Release();
    }
    if (widthOut)
        *widthOut = width;
    if (heightOut)
        *heightOut = height;
}

Gdiplus::GpImage* GdipImage::Handle() const { return bitmap; }
