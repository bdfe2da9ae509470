// Small GDI helpers shared by the dressed caption bar and buttons.
#pragma once

#include <windows.h>

#include "common/Owner.h"
#include "velmor/CaptionLayout.h"
#include "velmor/SkinFormat.h"

namespace velmor {

void FillBox(HDC dc, const Box& box, COLORREF color);
void FillBox(HDC dc, const RECT& rect, COLORREF color);

// Caller deletes the font; 0 when it cannot be made.
HFONT CreateSkinFont(const SkinFont& font);

// An off-screen bitmap compatible with a target DC, so that a part is drawn
// whole before it reaches the screen.
class BackBuffer final {
public:
    BackBuffer(HDC target, int width, int height);
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    ~BackBuffer();
    HDC get() const { return dc_.get(); }
    explicit operator bool() const { return dc_ && bitmap_; }
    void CopyTo(HDC target, int x, int y) const;

private:
    int width_;
    int height_;
    MemoryDc dc_;
    GdiBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
};

// Heap blocks for per-window state: the library has no C runtime.
void* AllocateZeroed(SIZE_T length);
void Release(void* block);

} // namespace velmor
