// Move-only owners for Win32 resources: one template, one deleter per kind.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "common/ByteArray.h"

template <typename T, typename Deleter> class Owner final {
public:
    Owner() = default;
    explicit Owner(T value) : value_(value) {}
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner(Owner&& other) noexcept : value_(other.release()) {}
    Owner& operator=(Owner&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~Owner() { reset(); }

    T get() const { return value_; }
    // Frees what is held and returns the slot for an API that fills it.
    T* put()
    {
        reset();
        return &value_;
    }
    explicit operator bool() const { return Deleter::IsValid(value_); }

    // Gives up ownership; the caller frees the result.
    T release() { return std::exchange(value_, Deleter::Invalid()); }

    void reset(T value = Deleter::Invalid())
    {
        T old = std::exchange(value_, value);
        if (Deleter::IsValid(old))
            Deleter::Free(old);
    }

private:
    T value_ = Deleter::Invalid();
};

struct KernelHandleDeleter {
    static HANDLE Invalid() { return nullptr; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Free(HANDLE h) { CloseHandle(h); }
};
using KernelHandle = Owner<HANDLE, KernelHandleDeleter>;

template <typename T> struct GdiObjectDeleter {
    static T Invalid() { return nullptr; }
    static bool IsValid(T h) { return h != nullptr; }
    static void Free(T h) { DeleteObject(h); }
};
using GdiBitmap = Owner<HBITMAP, GdiObjectDeleter<HBITMAP>>;
using GdiFont = Owner<HFONT, GdiObjectDeleter<HFONT>>;
using GdiBrush = Owner<HBRUSH, GdiObjectDeleter<HBRUSH>>;
using GdiPen = Owner<HPEN, GdiObjectDeleter<HPEN>>;
using GdiRegion = Owner<HRGN, GdiObjectDeleter<HRGN>>;

struct IconDeleter {
    static HICON Invalid() { return nullptr; }
    static bool IsValid(HICON h) { return h != nullptr; }
    static void Free(HICON h) { DestroyIcon(h); }
};
using IconHandle = Owner<HICON, IconDeleter>;

// An open registry key.
struct RegistryKeyDeleter {
    static HKEY Invalid() { return nullptr; }
    static bool IsValid(HKEY h) { return h != nullptr; }
    static void Free(HKEY h) { RegCloseKey(h); }
};
using RegistryKey = Owner<HKEY, RegistryKeyDeleter>;

// A directory search begun with FindFirstFile.
struct FindHandleDeleter {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
    static void Free(HANDLE h) { FindClose(h); }
};
using FindHandle = Owner<HANDLE, FindHandleDeleter>;

// A view of a file mapping made with MapViewOfFile.
struct MappedViewDeleter {
    static void* Invalid() { return nullptr; }
    static bool IsValid(void* view) { return view != nullptr; }
    static void Free(void* view) { UnmapViewOfFile(view); }
};
using MappedView = Owner<void*, MappedViewDeleter>;

// A reference to a library, from LoadLibrary or GetModuleHandleEx.
struct LibraryDeleter {
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static void Free(HMODULE h) { FreeLibrary(h); }
};
using LibraryHandle = Owner<HMODULE, LibraryDeleter>;

// A byte block made by CreateByteArray or CopyByteArray.
struct ByteArrayDeleter {
    static ByteArray* Invalid() { return nullptr; }
    static bool IsValid(ByteArray* array) { return array != nullptr; }
    static void Free(ByteArray* array) { FreeByteArray(array); }
};
using ByteArrayOwner = Owner<ByteArray*, ByteArrayDeleter>;

// Memory reserved with VirtualAlloc, released whole.
struct VirtualRegionDeleter {
    static void* Invalid() { return nullptr; }
    static bool IsValid(void* region) { return region != nullptr; }
    static void Free(void* region) { VirtualFree(region, 0, MEM_RELEASE); }
};
using VirtualRegion = Owner<void*, VirtualRegionDeleter>;

// A memory DC made with CreateCompatibleDC.
struct MemoryDcDeleter {
    static HDC Invalid() { return nullptr; }
    static bool IsValid(HDC h) { return h != nullptr; }
    static void Free(HDC h) { DeleteDC(h); }
};
using MemoryDc = Owner<HDC, MemoryDcDeleter>;

// A window's DC, given back with ReleaseDC: of its client area (GetDC) or,
// for painting the frame and caption, of the whole window (GetWindowDC).
enum class DcArea { Client, WholeWindow };
class WindowDc final {
public:
    explicit WindowDc(HWND window, DcArea area = DcArea::Client)
        : window_(window), dc_(area == DcArea::Client ? GetDC(window) : GetWindowDC(window))
    {
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC and puts the previous one back when it ends.
class SelectedObject final {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr)
    {
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject()
    {
        if (previous_ && previous_ != HGDI_ERROR)
            SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer; Release when it ends.
template <typename I> struct ComDeleter {
    static I* Invalid() { return nullptr; }
    static bool IsValid(I* p) { return p != nullptr; }
    static void Free(I* p) { p->Release(); }
};
template <typename I> using ComPtr = Owner<I*, ComDeleter<I>>;
