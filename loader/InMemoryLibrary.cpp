#include "loader/InMemoryLibrary.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "common/Owner.h"
#include "loader/GuardedCall.h"
#include "loader/PeExports.h"
#include "loader/PeTls.h"

// Everything that Free and GetExport need, taken at load time so that nothing
// the image does to its own headers can keep it from being freed. Copies of an
// object share one, so that a Free through any of them is seen by all. Its
// region and libraries are given back by Release alone, never when it is
// deleted: an image that no object frees stays mapped, and needs them, until
// the process ends.
struct LoadedImage {
    uint32_t references = 1;
    uint32_t base = 0; // 0 once the image is freed
    uint32_t length = 0;
    uint32_t entryRva = 0;
    bool attached = false; // TLS callbacks and entry point were told of the attach
    IMAGE_DATA_DIRECTORY exports = {};
    IMAGE_DATA_DIRECTORY tls = {};
    std::vector<ByteRange> holes;   // pages that cannot be read
    std::vector<HMODULE> libraries; // loaded for imports and forwarders, freed with the image

    ByteView View() const
    {
        return ByteView{reinterpret_cast<const uint8_t*>(base), length, holes.data(), holes.size()};
    }
};

namespace {

uint8_t* AsBytes(uint32_t address) { return reinterpret_cast<uint8_t*>(address); }

void* AllocateImageMemory(uint32_t preferredBase, uint32_t size)
{
    // Writable only until the sections get their own protections.
    void* base =
        VirtualAlloc(reinterpret_cast<void*>(preferredBase), size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!base)
        base = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return base;
}

// The code of an image is called with its base as module handle, inside an
// exception frame; true when it returned (result in *result), false when an
// exception ended it (its code, whatever it is, in *exceptionCode).
bool CallImageCode(uint32_t address, uint32_t base, uint32_t reason, uint32_t* result,
                   uint32_t* exceptionCode)
{
    GuardedOutcome outcome;
    *result = CallStdcallGuarded(reinterpret_cast<const void*>(address), base, reason, 0, &outcome);
    *exceptionCode = outcome.exceptionCode;
    return !outcome.faulted;
}

void CallTlsCallbacks(const LoadedImage& image, uint32_t reason)
{
    if (image.tls.VirtualAddress == 0)
        return;
    ForEachTlsCallback(image.View(), image.base, image.tls, [&](uint32_t callback) {
        uint32_t result, exceptionCode;
        // A fault ends the list, and the load goes on: the system's own loader does the same.
        return CallImageCode(callback, image.base, reason, &result, &exceptionCode);
    });
}

// In the order of the attach, as the system detaches: TLS callbacks, then the entry point.
void Detach(const LoadedImage& image)
{
    CallTlsCallbacks(image, DLL_PROCESS_DETACH);
    uint32_t result, exceptionCode;
    if (image.entryRva != 0)
        CallImageCode(image.base + image.entryRva, image.base, DLL_PROCESS_DETACH, &result, &exceptionCode);
}

// Gives back the region and the libraries, newest first.
void Release(LoadedImage& image)
{
    VirtualFree(AsBytes(image.base), 0, MEM_RELEASE);
    image.base = 0;
    for (auto library = image.libraries.rbegin(); library != image.libraries.rend(); ++library)
        FreeLibrary(*library);
    image.libraries.clear();
}

// An image whose load has not finished: a refusal gives back all it holds.
struct UnfinishedImageDeleter {
    static LoadedImage* Invalid() { return nullptr; }
    static bool IsValid(LoadedImage* image) { return image != nullptr; }
    static void Free(LoadedImage* image)
    {
        Release(*image);
        delete image;
    }
};
using UnfinishedImage = Owner<LoadedImage*, UnfinishedImageDeleter>;

// Notes why a step refused the image; false, for the step to return.
bool Refuse(LoadRefusal& refusal, LoadStep step, uint32_t value = 0)
{
    refusal.step = step;
    refusal.value = value;
    return false;
}

// Whether a load to depth tells the image of the attach: only a DLL's.
bool Attaches(const ImageLayout& layout, LoadDepth depth)
{
    return depth == LoadDepth::Attach && (layout.characteristics & IMAGE_FILE_DLL);
}

// The steps of a load, in their order. Each returns false when it refuses
// the image, having said why in refusal.

// What is checked before anything is reserved: the headers and sections, and
// that an entry point to be called lies inside the image.
bool Check(const ByteArray* data, LoadDepth depth, ImageLayout& layout, LoadRefusal& refusal)
{
    refusal.headers = ValidateImage(data ? data->Bytes() : nullptr, ByteArrayLength(data), layout);
    if (refusal.headers.check != ImageCheck::Accepted)
        return Refuse(refusal, LoadStep::Headers);
    if (Attaches(layout, depth) && layout.entryRva >= layout.imageLength)
        return Refuse(refusal, LoadStep::EntryOutside, layout.entryRva);
    return true;
}

// The region, and what Free and GetExport will need of the headers; empty
// when there is no memory for either.
UnfinishedImage Reserve(const ImageLayout& layout, LoadRefusal& refusal)
{
    VirtualRegion region(AllocateImageMemory(layout.imageBase, layout.imageLength));
    auto* image = region ? new (std::nothrow) LoadedImage : nullptr;
    if (!image) {
        Refuse(refusal, LoadStep::Memory, layout.imageLength);
        return UnfinishedImage();
    }
    image->base = reinterpret_cast<uint32_t>(region.release());
    image->length = layout.imageLength;
    image->entryRva = layout.entryRva;
    image->exports = layout.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    image->tls = layout.Directory(IMAGE_DIRECTORY_ENTRY_TLS);
    return UnfinishedImage(image);
}

// The headers and sections of an accepted image into its region.
void Copy(const LoadedImage& image, const ByteArray& data, const ImageLayout& layout)
{
    CopyImageInto(data.Bytes(), data.count, layout, AsBytes(image.base));
}

// What the copy says of thread-local storage, read before relocation changes
// its addresses: a TLS directory to be called must be there, and the code
// must not read a static TLS index.
bool CheckTls(const LoadedImage& image, const ImageLayout& layout, bool attach, LoadRefusal& refusal)
{
    const ByteView unrelocated = {AsBytes(image.base), layout.imageLength};
    IMAGE_TLS_DIRECTORY32 tlsDirectory;
    if (attach && image.tls.VirtualAddress != 0 && !Read(unrelocated, image.tls.VirtualAddress, tlsDirectory))
        return Refuse(refusal, LoadStep::TlsDirectory, image.tls.VirtualAddress);
    if (ReadsStaticTlsIndex(unrelocated, layout))
        return Refuse(refusal, LoadStep::StaticTls);
    return true;
}

// As the system does, relocations are looked at only when the image moved.
bool Relocate(const LoadedImage& image, const ImageLayout& layout, LoadRefusal& refusal)
{
    const uint32_t delta = image.base - layout.imageBase;
    if (delta == 0)
        return true;
    const IMAGE_DATA_DIRECTORY& relocations = layout.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    // Only a DLL is held to the flag: an executable image is moved with
    // whatever relocations it has, as the system moves it.
    if ((layout.characteristics & IMAGE_FILE_RELOCS_STRIPPED) && (layout.characteristics & IMAGE_FILE_DLL))
        refusal.relocation.fault = RelocationFault::Stripped;
    else if (relocations.Size != 0)
        refusal.relocation =
            ApplyRelocations(AsBytes(image.base), layout.imageLength, layout.HeaderEnd(), relocations, delta);
    if (refusal.relocation.fault != RelocationFault::None)
        return Refuse(refusal, LoadStep::Relocation);
    return true;
}

// Fills the import address table; the libraries it loads stay with the image.
bool Bind(LoadedImage& image, const ImageLayout& layout, ImportResolver resolver, uint32_t resolverContext,
          LoadRefusal& refusal)
{
    const uint32_t importRva = layout.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    if (importRva == 0)
        return true;
    SystemImportSource source(resolver, resolverContext, image.libraries);
    refusal.imports = BindImportTable(AsBytes(image.base), layout.imageLength, importRva, source);
    if (refusal.imports.fault != ImportFault::None)
        return Refuse(refusal, LoadStep::Imports);
    return true;
}

// Gives each page the protection of its sections.
bool Protect(LoadedImage& image, const ImageLayout& layout, LoadRefusal& refusal)
{
    const std::vector<ProtectionRun> plan = PlanProtections(layout);
    for (const ProtectionRun& run : plan) {
        // The region was made read-write: such runs keep it without a call.
        if (run.protect == PAGE_READWRITE)
            continue;
        DWORD previous;
        if (!VirtualProtect(AsBytes(image.base + run.begin), run.end - run.begin, run.protect, &previous))
            return Refuse(refusal, LoadStep::Protection, run.begin);
    }
    image.holes = UnreadableRanges(plan);
    return true;
}

// Tells the TLS callbacks and then the entry point of the attach.
bool Attach(LoadedImage& image, LoadRefusal& refusal)
{
    image.attached = true;
    CallTlsCallbacks(image, DLL_PROCESS_ATTACH);
    uint32_t result = 1, exceptionCode = 0;
    const bool returned = image.entryRva == 0 || CallImageCode(image.base + image.entryRva, image.base,
                                                               DLL_PROCESS_ATTACH, &result, &exceptionCode);
    if (returned && result != 0)
        return true;
    // A failed attach is followed by the detach call, as for the system's own loader.
    Detach(image);
    return returned ? Refuse(refusal, LoadStep::EntryRefused)
                    : Refuse(refusal, LoadStep::EntryFaulted, exceptionCode);
}

// The whole load; the image on success (caller owns it), else null with refusal filled.
LoadedImage* MapImage(const ByteArray* data, ImportResolver resolver, uint32_t resolverContext,
                      LoadDepth depth, LoadRefusal& refusal)
{
    refusal = LoadRefusal();
    ImageLayout layout;
    if (!Check(data, depth, layout, refusal))
        return nullptr;
    const bool attach = Attaches(layout, depth);
    UnfinishedImage image = Reserve(layout, refusal);
    if (!image)
        return nullptr;
    LoadedImage& loading = *image.get();
    Copy(loading, *data, layout);
    const bool loaded =
        CheckTls(loading, layout, attach, refusal) && Relocate(loading, layout, refusal) &&
        (depth == LoadDepth::Map || Bind(loading, layout, resolver, resolverContext, refusal)) &&
        Protect(loading, layout, refusal) && (!attach || Attach(loading, refusal));
    return loaded ? image.release() : nullptr;
}

// Forwarders lead on at most this many times: a longer chain goes round in a circle.
constexpr int kMaxForwarderHops = 32;

// The function a forwarder text of image leads to, through the export tables
// of the libraries that it and the forwarders after it name. A name that
// names the image itself is looked up in the image: the system would load a
// second copy of its file. Each library loaded on the way is added to acquired.
uint32_t FollowForwarder(const LoadedImage& image, const char* text, std::vector<LibraryHandle>& acquired)
{
    std::string next = text;
    for (int hop = 0; hop < kMaxForwarderHops; ++hop) {
        Forwarder forwarder;
        if (!ParseForwarder(next.c_str(), forwarder))
            return 0;
        ByteView view = image.View();
        IMAGE_DATA_DIRECTORY exports = image.exports;
        uint32_t base = image.base;
        std::vector<ByteRange> holes;
        if (!ForwarderNamesLibrary(forwarder.libraryName, ExportedLibraryName(view, exports))) {
            LibraryHandle library = AcquireLibrary(forwarder.libraryName.c_str());
            if (!library)
                return 0;
            const HMODULE module = library.get();
            acquired.push_back(std::move(library));
            if (!ViewLoadedLibrary(module, holes, view, exports))
                return 0;
            base = reinterpret_cast<uint32_t>(module);
        }
        const ExportMatch match = forwarder.functionName.empty()
                                      ? FindExportByOrdinal(view, exports, forwarder.ordinal)
                                      : FindExportByName(view, exports, forwarder.functionName.c_str());
        if (match.rva == 0)
            return 0;
        if (!match.forwarder)
            return base + match.rva;
        next = match.forwarder;
    }
    return 0;
}

// The address a forwarder text names. The libraries it was found through stay
// loaded (once each) until the image is freed; after a miss none does.
uint32_t ResolveForwarder(LoadedImage& image, const char* text)
{
    std::vector<LibraryHandle> acquired;
    const uint32_t address = FollowForwarder(image, text, acquired);
    auto& held = image.libraries;
    for (LibraryHandle& library : acquired) {
        if (address && std::find(held.begin(), held.end(), library.get()) == held.end())
            held.push_back(library.release());
        else
            library.reset();
    }
    return address;
}

// The region at base is still an allocation of its own.
bool RegionAt(uint32_t base)
{
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(AsBytes(base), &info, sizeof info) &&
           reinterpret_cast<uint32_t>(info.AllocationBase) == base && info.State != MEM_FREE;
}

} // namespace

InMemoryLibrary::InMemoryLibrary(const InMemoryLibrary& other)
    : handle(other.handle), image(other.image), refusal(other.refusal)
{
    if (image)
        ++image->references;
}

InMemoryLibrary& InMemoryLibrary::operator=(const InMemoryLibrary& other)
{
    if (this != &other) {
        if (other.image)
            ++other.image->references;
        Drop();
        handle = other.handle;
        image = other.image;
        refusal = other.refusal;
    }
    return *this;
}

InMemoryLibrary::~InMemoryLibrary() { Drop(); }

void InMemoryLibrary::Drop()
{
    if (image && --image->references == 0)
        delete image;
    image = nullptr;
}

InMemoryLibrary* InMemoryLibrary::Copy() const { return new InMemoryLibrary(*this); }

bool InMemoryLibrary::LoadToDepth(const ByteArray* data, ImportResolver resolver, uint32_t resolverContext,
                                  LoadDepth depth)
{
    if (handle != 0)
        Free();
    // A Free that failed abandons the old image.
    Drop();
    handle = 0;
    image = MapImage(data, resolver, resolverContext, depth, refusal);
    if (image)
        handle = image->base;
    return handle != 0;
}

bool InMemoryLibrary::Load(const ByteArray* data, ImportResolver resolver, uint32_t resolverContext)
{
    return LoadToDepth(data, resolver, resolverContext, LoadDepth::Attach);
}

bool InMemoryLibrary::LoadWithoutEntry(const ByteArray* data, ImportResolver resolver,
                                       uint32_t resolverContext)
{
    return LoadToDepth(data, resolver, resolverContext, LoadDepth::Bind);
}

bool InMemoryLibrary::LoadUnresolved(const ByteArray* data)
{
    return LoadToDepth(data, nullptr, 0, LoadDepth::Map);
}

bool InMemoryLibrary::Free()
{
    if (handle == 0)
        return true;
    if (image && image->base == handle) {
        if (!RegionAt(handle))
            return false;
        if (image->attached)
            Detach(*image);
        Release(*image);
    }
    Drop();
    handle = 0;
    return true;
}

uint32_t InMemoryLibrary::GetExport(const char* name) const
{
    if (!handle || !image || image->base != handle)
        return 0;
    ExportMatch match = FindExport(image->View(), image->exports, name);
    if (match.rva == 0)
        return 0;
    return match.forwarder ? ResolveForwarder(*image, match.forwarder) : handle + match.rva;
}

ExportList InMemoryLibrary::Exports() const
{
    if (!handle || !image || image->base != handle)
        return ExportList();
    return ListExports(image->View(), image->exports);
}

uint32_t InMemoryLibrary::GetEntryPoint() const
{
    if (!handle || !image || image->base != handle)
        return 0;
    return image->entryRva != 0 && image->entryRva < image->length ? handle + image->entryRva : 0;
}

uint32_t InMemoryLibrary::GetHandle() const { return handle; }
