/*
 * Calls two exports of the skin library, each looked up by name and called as stdcall with ten
 * 32-bit arguments, the unused ones zero. AttachRes also keeps its own copy of the skin bytes and
 * the three integers; KeptSkin shows that copy and ReleaseKeptSkin frees it.
 */
#include "appearance/SkinEngine.h"

#include "common/StdcallPointer.h"
#include "loader/InMemoryLibrary.h"

InMemoryLibrary* SkinLibrary = nullptr;

namespace SkinEngine {

namespace {

// Owned here; null until the first AttachRes and after ReleaseKeptSkin.
ByteArray* keptSkin = nullptr;
uint32_t keptIntegers[3] = {};

// Looked up anew at each call: the library may have been reloaded meanwhile.
uint32_t ExportAddress(const char* name) { return SkinLibrary ? SkinLibrary->GetExport(name) : 0; }

uint32_t ToArgument(const void* pointer)
{
    // Arguments travel as 32-bit values, so pointers are narrowed to that width.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace

uint32_t AttachRes(const ByteArray* skin, const std::string* text, uint32_t first, uint32_t second,
                   uint32_t third)
{
    // The new copy is made before the old one is freed, so passing KeptSkin() itself as skin still
    // copies live bytes.
    ByteArray* copy = CopyByteArray(skin);
    FreeByteArray(keptSkin);
    keptSkin = copy;
    keptIntegers[0] = first;
    keptIntegers[1] = second;
    keptIntegers[2] = third;

    // Looked up after the copy is kept, so the copy is replaced even when the export is missing.
    const uint32_t address = ExportAddress("Velmor_AttachRes");
    if (!address)
        return 0;
    // The library gets the caller's bytes, never the kept copy.
    return CallStdcallPointer(reinterpret_cast<const void*>(address),
                              ToArgument(skin ? skin->Bytes() : nullptr), ByteArrayLength(skin),
                              ToArgument(text ? text->c_str() : nullptr), first, second, third, 0, 0, 0, 0);
}

uint32_t SetWindowAlpha(HWND window, uint32_t opacity)
{
    const uint32_t address = ExportAddress("Velmor_SetWindowAlpha");
    if (!address)
        return 0;
    return CallStdcallPointer(reinterpret_cast<const void*>(address), ToArgument(window), opacity, 0, 0, 0, 0,
                              0, 0, 0, 0);
}

const ByteArray* KeptSkin() { return keptSkin; }

void ReleaseKeptSkin()
{
    FreeByteArray(keptSkin);
    // Null after freeing, so KeptSkin and a later AttachRes see no stale copy.
    keptSkin = nullptr;
}

} // namespace SkinEngine
