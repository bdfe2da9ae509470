// Owners for GDI+ objects of the flat API; the rest of the owners are in
// common/Owner.h, which needs no GDI+ headers.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "common/Owner.h"

// GDI+ objects of the flat API, each deleted by its own call (a bitmap as
// any image).
template <typename T> struct GdiplusDeleter {
    static T* Invalid() { return nullptr; }
    static bool IsValid(T* p) { return p != nullptr; }
    static void Free(T* p) { Delete(p); }

private:
    static void Delete(Gdiplus::GpGraphics* p) { Gdiplus::DllExports::GdipDeleteGraphics(p); }
    static void Delete(Gdiplus::GpPen* p) { Gdiplus::DllExports::GdipDeletePen(p); }
    static void Delete(Gdiplus::GpPath* p) { Gdiplus::DllExports::GdipDeletePath(p); }
    static void Delete(Gdiplus::GpImage* p) { Gdiplus::DllExports::GdipDisposeImage(p); }
};
using GdiplusGraphics = Owner<Gdiplus::GpGraphics*, GdiplusDeleter<Gdiplus::GpGraphics>>;
using GdiplusPen = Owner<Gdiplus::GpPen*, GdiplusDeleter<Gdiplus::GpPen>>;
using GdiplusPath = Owner<Gdiplus::GpPath*, GdiplusDeleter<Gdiplus::GpPath>>;
using GdiplusBitmap = Owner<Gdiplus::GpBitmap*, GdiplusDeleter<Gdiplus::GpBitmap>>;
