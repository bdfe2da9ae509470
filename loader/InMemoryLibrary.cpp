#include "loader/InMemoryLibrary.h"

#include <windows.h>

#include "common/StdcallPointer.h"
#include "loader/PeImage.h"
#include "loader/SystemImports.h"

namespace {

constexpr uint32_t kProcessAttach = 1;
constexpr uint32_t kProcessDetach = 0;

uint8_t* AsBytes(uint32_t address) { return reinterpret_cast<uint8_t*>(address); }

uint32_t AllocateImageMemory(uint32_t preferredBase, uint32_t size)
{
    void* base = VirtualAlloc(reinterpret_cast<void*>(preferredBase), size, MEM_COMMIT | MEM_RESERVE,
                              PAGE_EXECUTE_READWRITE);
    if (!base)
        base = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    return reinterpret_cast<uint32_t>(base);
}

void ReleaseImageMemory(uint32_t base) { VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE); }

// Readable bytes of the region that VirtualAlloc gave base. The object keeps
// only the base, so later reads of the image are bounded by what the system
// says is there rather than by headers the image itself could have changed.
uint32_t MappedLength(uint32_t base)
{
    uint32_t length = 0;
    for (;;) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(AsBytes(base + length), &info, sizeof info))
            break;
        if (reinterpret_cast<uint32_t>(info.AllocationBase) != base || info.State != MEM_COMMIT ||
            (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) || info.Protect == 0)
            break;
        length += static_cast<uint32_t>(info.RegionSize);
    }
    return length;
}

uint32_t CallEntryPoint(uint32_t base, uint32_t entryRva, uint32_t reason)
{
    return CallStdcallPointer(AsBytes(base + entryRva), 0, reason, 0);
}

bool BindImports(uint32_t base, const ImageLayout& layout, ImportResolver resolver, uint32_t resolverContext)
{
    SystemImportSource source(resolver, resolverContext);
    return BindImportTable(AsBytes(base), layout.imageLength, layout.imports.rva, source).fault ==
           ImportFault::None;
}

uint32_t MapImage(const ByteArray* data, ImportResolver resolver, uint32_t resolverContext)
{
    const uint8_t* bytes = data ? data->Bytes() : nullptr;
    ImageLayout layout;
    if (ValidateImage(bytes, ByteArrayLength(data), layout).check != ImageCheck::Accepted)
        return 0;
    uint32_t base = AllocateImageMemory(layout.imageBase, layout.imageLength);
    if (!base)
        return 0;
    CopyImageInto(bytes, layout, AsBytes(base));

    // Decisions below use the validated file headers, not the mapped copy
    // that relocation may just have rewritten.
    if (layout.relocations.length > 0 &&
        ApplyRelocations(AsBytes(base), layout.imageLength, layout.relocations, base - layout.imageBase)
                .fault != RelocationFault::None) {
        ReleaseImageMemory(base);
        return 0;
    }
    if (layout.imports.rva > 0 && !BindImports(base, layout, resolver, resolverContext)) {
        ReleaseImageMemory(base);
        return 0;
    }
    // An entry RVA of 0 would be the headers: such a DLL simply has no entry point.
    if ((layout.characteristics & kFileDll) && layout.entryRva != 0 &&
        CallEntryPoint(base, layout.entryRva, kProcessAttach) == 0) {
        CallEntryPoint(base, layout.entryRva, kProcessDetach);
        ReleaseImageMemory(base);
        return 0;
    }
    return base;
}

uint32_t LookupExport(uint32_t base, const char* name)
{
    uint32_t length = MappedLength(base);
    uint32_t rva = FindExportRva(AsBytes(base), length, name);
    return rva ? base + rva : 0;
}

bool UnloadImage(uint32_t base)
{
    uint32_t length = MappedLength(base);
    uint16_t characteristics;
    uint32_t entryRva;
    if (!ReadMappedHeaders(AsBytes(base), length, characteristics, entryRva))
        return false;
    if ((characteristics & kFileDll) && entryRva != 0 && entryRva < length)
        CallEntryPoint(base, entryRva, kProcessDetach);
    return VirtualFree(AsBytes(base), 0, MEM_RELEASE) != 0;
}

} // namespace

InMemoryLibrary* InMemoryLibrary::Copy() const { return new InMemoryLibrary(*this); }

bool InMemoryLibrary::Load(const ByteArray* data, ImportResolver resolver, uint32_t resolverContext)
{
    if (handle != 0)
        Free();
    handle = MapImage(data, resolver, resolverContext);
    return handle != 0;
}

bool InMemoryLibrary::Free()
{
    if (handle != 0 && UnloadImage(handle))
        handle = 0;
    return handle == 0;
}

uint32_t InMemoryLibrary::GetExport(const char* name) const
{
    return handle ? LookupExport(handle, name) : 0;
}

uint32_t InMemoryLibrary::GetEntryPoint() const
{
    if (!handle)
        return 0;
    uint32_t length = MappedLength(handle);
    uint32_t nt, entryRva;
    if (!ReadU32(AsBytes(handle), length, 60, nt) ||
        !ReadU32(AsBytes(handle), length, uint64_t(nt) + kNtEntryPointOffset, entryRva))
        return 0;
    return entryRva != 0 && entryRva < length ? handle + entryRva : 0;
}

uint32_t InMemoryLibrary::GetHandle() const { return handle; }
