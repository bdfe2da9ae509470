// One image decoded by GDI+ from PNG bytes held in the program.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

#include "common/ByteArray.h"
#include "common/Owner.h"

class GdipImage final {
public:
    GdipImage() = default;
    // Gives up the stream reference only; the bitmap and the memory block
    // stay, since a copy may share them.
    virtual ~GdipImage();
    // A holder sharing this one's memory block and bitmap, with its own
    // reference to the same stream. Caller deletes.
    virtual GdipImage* Copy() const;
    virtual void Release();
    virtual bool LoadFromBytes(const ByteArray& bytes);
    virtual uint32_t Width();
    virtual uint32_t Height();
    virtual void QuerySize(uint32_t* widthOut, uint32_t* heightOut);
    virtual Gdiplus::GpImage* Handle() const;

    GdipImage(const GdipImage&) = delete;
    GdipImage& operator=(const GdipImage&) = delete;

private:
    HGLOBAL memoryBlock = nullptr;
    ComPtr<IStream> stream;
    Gdiplus::GpBitmap* bitmap = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};
