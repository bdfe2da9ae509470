/*
 * Finds the libraries that imports name and the addresses of their functions, and reads a library
 * that is already loaded as a bounded byte view. OpenLibrary calls AcquireLibrary, keeps the
 * handle as the current library and hands ownership to the shared libraries vector. Resolve then
 * looks up functions in the library of the last successful OpenLibrary. ViewLoadedLibrary walks
 * the module's memory regions into a ByteView with holes, then checks the DOS and 32-bit NT
 * headers before it reports the export directory.
 */
#include "loader/SystemImports.h"

#include "common/DecimalText.h"

LibraryHandle AcquireLibrary(const char* libraryName)
{
    LibraryHandle library;
    // With flags 0, GetModuleHandleExA adds a reference to a module that is already loaded. Either
    // branch therefore leaves one reference for the handle to own, and LoadLibraryA runs only when
    // the module is not yet in the process.
    if (!GetModuleHandleExA(0, libraryName, library.put()))
        library.reset(LoadLibraryA(libraryName));
    return library;
}

bool ViewLoadedLibrary(HMODULE module, std::vector<ByteRange>& holes, ByteView& view,
                       IMAGE_DATA_DIRECTORY& exports)
{
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    holes.clear();
    uint64_t length = 0;
    MEMORY_BASIC_INFORMATION info;
    // Regions are walked from the base for as long as they belong to the module's own allocation,
    // capped at kMaxImageLength, so the view ends where the image's reservation ends.
    while (length < kMaxImageLength && VirtualQuery(base + length, &info, sizeof info) &&
           info.AllocationBase == module) {
        // end is the offset just past this region: a region at base+0x1000 of 0x3000 bytes gives
        // end 0x4000, which becomes the next query's offset.
        const uint64_t end = static_cast<const uint8_t*>(info.BaseAddress) - base + uint64_t(info.RegionSize);
        // Pages that are reserved only, execute-only, no-access or guarded count as unreadable.
        // Touching a guard page would also change its state.
        const bool readable = info.State == MEM_COMMIT && info.Protect != PAGE_EXECUTE &&
                              !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD));
        if (!readable) {
            // Adjacent unreadable regions merge into one hole: a hole [0x2000,0x3000) followed by
            // an unreadable region ending at 0x5000 becomes [0x2000,0x5000).
            if (!holes.empty() && holes.back().end == length)
                holes.back().end = static_cast<uint32_t>(end);
            else
                holes.push_back({static_cast<uint32_t>(length), static_cast<uint32_t>(end)});
        }
        length = end;
    }
    // The view points into holes' storage, so holes must not change or be freed while the view is
    // used.
    view = ByteView{base, length, holes.data(), holes.size()};
    IMAGE_DOS_HEADER dos;
    DWORD signature;
    IMAGE_OPTIONAL_HEADER32 optional;
    if (!Read(view, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    // e_lfanew is signed; going through uint32_t turns a negative value into a large offset rather
    // than a negative one.
    const uint64_t nt = static_cast<uint32_t>(dos.e_lfanew);
    if (!Read(view, nt, signature) || signature != IMAGE_NT_SIGNATURE ||
        !Read(view, nt + offsetof(IMAGE_NT_HEADERS32, OptionalHeader), optional) ||
        optional.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return false;
    // The export entry is read only when the directory count reaches its index; otherwise the
    // result is an empty directory.
    exports = optional.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXPORT
                  ? optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT]
                  : IMAGE_DATA_DIRECTORY{};
    return true;
}

bool SystemImportSource::OpenLibrary(const char* libraryName)
{
    LibraryHandle library = AcquireLibrary(libraryName);
    if (!library)
        return false;
    library_ = library.get();
    libraries_.push_back(library.release());
    return true;
}

uint32_t SystemImportSource::Resolve(const ImportRequest& request)
{
    uint32_t address = 0;
    // The resolver gets the first say. Both names go to it as 32-bit integers, so this relies on
    // 32-bit pointers.
    if (resolver_) {
        // The resolver sees an ordinal as its decimal text; the text outlives the call.
        const DecimalText ordinal(request.ordinal);
        const char* name = request.functionName ? request.functionName : ordinal.text;
        address = resolver_(reinterpret_cast<uint32_t>(request.libraryName), reinterpret_cast<uint32_t>(name),
                            resolverContext_);
    }
    // A zero from the resolver, or no resolver at all, falls back to GetProcAddress. An ordinal is
    // passed in its MAKEINTRESOURCEA form.
    if (address == 0) {
        LPCSTR name = request.functionName ? request.functionName : MAKEINTRESOURCEA(request.ordinal);
        address = reinterpret_cast<uint32_t>(GetProcAddress(library_, name));
    }
    return address;
}
