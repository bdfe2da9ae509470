// UTF-16 text as the program keeps it, and its own texts on their way to the
// system's "W" calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

// The allocator of WideString: std::allocator's, under a type of its own.
template <typename T> struct WideTextAllocator {
    using value_type = T;
    WideTextAllocator() = default;
    template <typename U> WideTextAllocator(const WideTextAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, std::size_t count) { std::allocator<T>().deallocate(block, count); }
    template <typename U> bool operator==(const WideTextAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const WideTextAllocator<U>&) const noexcept { return false; }
};

// A std::wstring would link the runtime library's whole instantiation of it
// (some 35 KB with its unwind tables, for a program held to 300 KB); a
// string of its own allocator type is compiled here, with only the members
// the program uses.
using WideString = std::basic_string<wchar_t, std::char_traits<wchar_t>, WideTextAllocator<wchar_t>>;

// The program's texts are kept as GBK bytes and read as code page 936 by
// name: the system's ANSI code page may be any other. Empty for a null or
// empty text, or one that is not GBK.
WideString WideFromGbk(const char* text);

// A window's text; empty when it has none or is gone.
WideString WindowTextOf(HWND window);
