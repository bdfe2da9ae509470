/*
 * GDI fill, font and off-screen drawing helpers, and zeroed blocks from the process heap.
 * BackBuffer selects its bitmap into its memory DC on construction and puts the previous object
 * back in its destructor, before its members release the bitmap and the DC.
 */
#include "velmor/Drawing.h"

namespace velmor {

void FillBox(HDC dc, const RECT& rect, COLORREF color)
{
    COLORREF previous = SetBkColor(dc, color);
    // Opaque output of no text fills the rectangle with the background colour without making a
    // brush; the DC's colour is put back afterwards.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
    SetBkColor(dc, previous);
}

void FillBox(HDC dc, const Box& box, COLORREF color)
{
    // An empty box draws nothing.
    if (box.Empty())
        return;
    RECT rect = {box.left, box.top, box.right, box.bottom};
    FillBox(dc, rect, color);
}

HFONT CreateSkinFont(const SkinFont& font)
{
    LOGFONTW logFont = {};
    logFont.lfHeight = font.height;
    logFont.lfWeight = font.weight;
    logFont.lfCharSet = SkinFontCharset;
    logFont.lfQuality = CLEARTYPE_QUALITY;
    // A skin names its faces in GBK, whatever the system's code page; a name
    // that does not fit, or is no GBK, leaves the face to the system.
    if (!MultiByteToWideChar(SkinFaceCodePage, MB_ERR_INVALID_CHARS, font.face, -1, logFont.lfFaceName,
                             LF_FACESIZE))
        logFont.lfFaceName[0] = 0;
    return CreateFontIndirectW(&logFont);
}

BackBuffer::BackBuffer(HDC target, int width, int height)
    : width_(width), height_(height), dc_(CreateCompatibleDC(target)),
      bitmap_(width > 0 && height > 0 ? CreateCompatibleBitmap(target, width, height) : nullptr)
{
    if (dc_ && bitmap_)
        previous_ = SelectObject(dc_.get(), bitmap_.get());
}

BackBuffer::~BackBuffer()
{
    if (previous_)
        SelectObject(dc_.get(), previous_);
}

void BackBuffer::CopyTo(HDC target, int x, int y) const
{
    if (*this)
        BitBlt(target, x, y, width_, height_, dc_.get(), 0, 0, SRCCOPY);
}

// Zero-filled; null when the heap cannot supply the block.
void* AllocateZeroed(SIZE_T length) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length); }

void Release(void* block)
{
    // A null block is accepted and ignored.
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

} // namespace velmor
