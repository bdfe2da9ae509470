// Loads real fixture DLLs through InMemoryLibrary and calls into them: base,
// relocation, imports, resolver, entry calls, TLS callbacks, faults, module
// handle, forwarders, protections, exports, unloading, and a table of broken
// images that must be refused without leaving memory or libraries behind.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader/InMemoryLibrary.h"
#include "loader/PeImage.h"
#include "loader/RefusalText.h"
#include "tests/loader/HeaderFields.h"
#include "tests/loader/ImageBytes.h"
#include "tests/loader/ProcessCensus.h"
#include "tests/support/TestSupport.h"

using namespace loadertest;

namespace {

// The preferred base of loader_basic.dll. The tests check it against GetHandle when nothing is in
// the way, and OccupiedBase reserves it by default so that the image has to move.
constexpr uint32_t kBasicBase = 0x63500000;
// In the file, the first word at this RVA is an absolute address at the preferred base (the next
// test REQUIREs that its upper half equals kBasicBase). Comparing the mapped word with the file's
// word therefore shows whether relocations were applied.
constexpr uint32_t kBasicDataRva = 0x2000; // the pointer table in basic.c

using BinaryFunction = int (*)(int, int);
using NullaryFunction = int (*)();

// Addresses are held as uint32_t throughout, which fits only a 32-bit process. The fs:0 read below
// also ties these tests to 32-bit x86.
int Call(uint32_t address) { return reinterpret_cast<NullaryFunction>(address)(); }
int Call(uint32_t address, int a, int b) { return reinterpret_cast<BinaryFunction>(address)(a, b); }

// GetProcAddress returns FARPROC. Going through void (*)() converts one function pointer type to
// another. A missing name gives a null pointer, so callers that call the result at once need the
// export to exist.
template <typename F> F Proc(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The entry-call log kept by loader_target.dll, which the system loader loads.
struct EntryLog {
    // The system loader loads the log's DLL when the struct is built, and the destructor frees it.
    // Holding an EntryLog keeps that DLL, and the log it records, alive for the whole test while
    // in-memory images import from it.
    HMODULE target = LoadLibraryA("loader_target.dll");
    ~EntryLog() { FreeLibrary(target); }
    // Clearing before each load keeps calls from earlier tests or cases out of the comparison.
    void Clear() { Proc<void (*)()>(target, "ClearEntryLog")(); }
    // (module, reason) pairs in call order.
    std::vector<std::pair<unsigned, unsigned>> Calls() const
    {
        // Each pair is read through the exported accessors. length() is called again on every
        // pass, so entries logged while the loop runs would also be read.
        auto length = Proc<int (*)()>(target, "EntryLogLength");
        auto module = Proc<unsigned (*)(int)>(target, "EntryLogModule");
        auto reason = Proc<unsigned (*)(int)>(target, "EntryLogReason");
        std::vector<std::pair<unsigned, unsigned>> calls;
        for (int i = 0; i < length(); ++i)
            calls.emplace_back(module(i), reason(i));
        return calls;
    }
};
using Calls = std::vector<std::pair<unsigned, unsigned>>;

// ValidateImage fills layout. REQUIRE ends the test at once if the fixture or edited image is not
// accepted, so callers never work on a half-filled layout.
ImageLayout LayoutOf(const std::vector<uint8_t>& image)
{
    ImageLayout layout;
    REQUIRE(ValidateImage(image.data(), static_cast<uint32_t>(image.size()), layout).check ==
            ImageCheck::Accepted);
    return layout;
}

// A negative result means the RVA maps to no byte of the file, for example bss or a gap. REQUIRE
// turns that into a test failure instead of an out-of-range write.
uint32_t FileOffset(const std::vector<uint8_t>& image, uint32_t rva)
{
    int64_t offset = FileOffsetOfRva(image, rva);
    REQUIRE(offset >= 0);
    return static_cast<uint32_t>(offset);
}

// The result is a file offset, for PutU32. Writing 0 there gives an image with no entry point, and
// writing another RVA redirects the entry call.
uint32_t EntryField(const std::vector<uint8_t>& image)
{
    return OptionalField(image, offsetof(IMAGE_OPTIONAL_HEADER32, AddressOfEntryPoint));
}

// This is the RVA of the first relocation block. Its page RVA is at +0, SizeOfBlock at +4, and its
// 16-bit entries start at +8, which the broken-image cases edit.
uint32_t RelocationRva(const std::vector<uint8_t>& image)
{
    return LayoutOf(image).Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).VirtualAddress;
}

// File offset of import descriptor d's field at fieldOffset.
uint32_t DescriptorField(const std::vector<uint8_t>& image, uint32_t d, size_t fieldOffset)
{
    // Descriptors are 20 bytes each, so descriptor 1's FirstThunk is at directory RVA + 20 + 16.
    // That RVA is then turned into a file offset, which fails the test if it lands outside the
    // file.
    return FileOffset(image, LayoutOf(image).Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress +
                                 sizeof(IMAGE_IMPORT_DESCRIPTOR) * d + static_cast<uint32_t>(fieldOffset));
}

// File offset of the k-th entry of descriptor d's import address table or lookup table.
uint32_t ThunkOffset(const std::vector<uint8_t>& image, uint32_t d, uint32_t k)
{
    // The table's RVA is read from the descriptor in the file itself, so edits to the descriptor
    // made earlier are followed. Thunks are 32-bit: entry k = 2 lies 8 bytes into the table.
    return FileOffset(
        image,
        GetU32(image, DescriptorField(image, d, offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk))) + 4 * k);
}
// Same as ThunkOffset, but through OriginalFirstThunk. The descriptor must have a lookup table,
// since an RVA of 0 would give an offset in the headers or fail.
uint32_t LookupOffset(const std::vector<uint8_t>& image, uint32_t d, uint32_t k)
{
    return FileOffset(
        image,
        GetU32(image, DescriptorField(image, d, offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk))) +
            4 * k);
}

// Only the first occurrence is overwritten, in place. Every caller passes strings of equal length,
// so the terminator and the bytes after it are kept.
void ReplaceText(std::vector<uint8_t>& image, const std::string& from, const std::string& to)
{
    auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
    REQUIRE(at != image.end());
    std::copy(to.begin(), to.end(), at);
}

// Keeps a preferred base taken while it lives, so that an image must move.
struct OccupiedBase {
    // Null when the base was 0 or VirtualAlloc could not reserve the address. Tests that need the
    // move REQUIRE it to be non-null.
    void* block;
    // A base of 0 takes nothing.
    explicit OccupiedBase(uint32_t base = kBasicBase)
        : block(base ? VirtualAlloc(reinterpret_cast<void*>(base), 0x10000, MEM_RESERVE, PAGE_NOACCESS)
                     : nullptr)
    {
    }
    // Only a block that was actually reserved is released, so a base of 0 or a failed reservation
    // frees nothing.
    ~OccupiedBase()
    {
        if (block)
            VirtualFree(block, 0, MEM_RELEASE);
    }
};

// EnumWindows callback. It counts each window and returns FALSE once three are counted, which ends
// the walk early. One window is enough to show that the thread still takes callbacks.
BOOL CALLBACK CountWindows(HWND, LPARAM count) { return ++*reinterpret_cast<int*>(count) < 3; }

// The head of this thread's exception registration chain.
void* ExceptionChain()
{
    // On 32-bit x86, fs:0 holds the head of the thread's SEH registration list. Comparing it
    // before and after a load shows that every frame the loader pushed was unlinked, even when the
    // entry point faulted.
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

} // namespace

TEST_CASE("an image loads at its preferred base and answers by name and by ordinal")
{
    EntryLog log;
    // Clearing first means the comparison below sees only this load's entry calls.
    log.Clear();
    auto image = ReadFixture("loader_basic.dll");
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    // The first Load runs at the preferred base, because no OccupiedBase is held here.
    REQUIRE(library.Load(data.get()));
    const uint32_t base = library.GetHandle();
    CHECK(base == kBasicBase);
    CHECK(library.Refusal().step == LoadStep::None);
    // Exactly one call: reason 1 (DLL_PROCESS_ATTACH), with the image base as the module handle.
    CHECK(log.Calls() == Calls{{base, 1u}});
    // The reported entry point is base + the file's entry RVA, so for this image it is absolute,
    // not an RVA.
    CHECK(library.GetEntryPoint() == base + LayoutOf(image).entryRva);

    CHECK(Call(library.GetExport("Add"), 2, 3) == 5);
    CHECK(Call(library.GetExport("Multiply"), 4, 5) == 20);
    // 148 and 1031 are the fixture's own results. CallImports is 10 + 21 + 1000, with Twice(5) and
    // Triple(7) bound from loader_target.dll; the resolver test below changes the 21 to 700.
    CHECK(Call(library.GetExport("ReadThroughPointers")) == 148);
    CHECK(Call(library.GetExport("CallImports")) == 1031);
    // "1" is read as ordinal 1, the same function as the name Add. Base is 1, as the "0" miss
    // shows.
    CHECK(library.GetExport("1") == library.GetExport("Add"));
    // NumberOfFunctions is 5 (ordinal 6 is the first index past it), so ordinal 5 reaches index 4,
    // the last entry of the address table.
    CHECK(Call(library.GetExport("5")) == 0x5EC2E7);

    struct Miss {
        const char* name;
        const char* why;
    };
    // Each text must give 0. CAPTURE names the rule broken when one does not.
    for (const Miss& miss :
         {Miss{"add", "names are case-sensitive"}, Miss{"Hidden", "exported by ordinal only"},
          Miss{"0", "ordinal below Base"}, Miss{"6", "index equal to NumberOfFunctions"},
          Miss{"01", "not canonical, so searched as a name"}, Miss{"-1", "negative ordinal"},
          Miss{"Nowhere", "no such name"}, Miss{"", "empty name"}}) {
        CAPTURE(std::string(miss.why));
        CHECK(library.GetExport(miss.name) == 0);
    }

    // Free runs the detach with reason 0 and releases the whole region.
    CHECK(library.Free());
    CHECK(log.Calls() == Calls{{base, 1u}, {base, 0u}});
    CHECK(library.GetHandle() == 0);
    CHECK(IsFree(base));
    // After Free, exports and the entry point answer 0 instead of reading freed memory.
    CHECK(library.GetExport("Add") == 0);
    CHECK(library.GetEntryPoint() == 0);
    // A second Free succeeds and calls no entry point again, so the log keeps two calls.
    CHECK(library.Free());
    CHECK(log.Calls().size() == 2);
}

TEST_CASE("an image whose preferred base is taken is relocated; without a relocation directory it is not")
{
    auto image = ReadFixture("loader_basic.dll");
    // Read from the file, before any relocation, so it is the value at the preferred base.
    const uint32_t fileValue = GetU32(image, FileOffset(image, kBasicDataRva)); // &values[0]
    REQUIRE((fileValue & 0xFFFF0000u) == kBasicBase);

    // Both passes keep the preferred base taken. Only the presence of the relocation directory
    // differs.
    for (bool withRelocations : {true, false}) {
        CAPTURE(withRelocations);
        auto edited = image;
        if (!withRelocations) {
            // The third argument selects the directory's Size. A size of 0 means no relocation
            // directory, while the image is not marked as stripped.
            PutU32(edited, DirectoryField(edited, IMAGE_DIRECTORY_ENTRY_BASERELOC, true), 0);
            // Its unrelocated code must not run: no entry call.
            PutU32(edited, EntryField(edited), 0);
        }
        // Reserving kBasicBase for the pass forces the loader to choose another base.
        OccupiedBase occupied;
        REQUIRE(occupied.block);
        auto data = MakeByteArray(edited);
        InMemoryLibrary library;
        REQUIRE(library.Load(data.get()));
        const uint32_t base = library.GetHandle();
        CHECK(base != kBasicBase);
        uint32_t mapped;
        std::memcpy(&mapped, reinterpret_cast<void*>(base + kBasicDataRva), 4);
        if (withRelocations) {
            // The delta is base - kBasicBase. For example, a base of 0x63510000 adds 0x10000 to
            // the stored pointer.
            CHECK(mapped == fileValue + (base - kBasicBase));
            CHECK(Call(library.GetExport("ReadThroughPointers")) == 148);
            CHECK(Call(library.GetExport("CallImports")) == 1031);
        } else {
            // Without a relocation directory the image still loads at the new base, with pointers
            // left at their file values. Contrast the stripped-relocations case, which is refused.
            CHECK(mapped == fileValue);
        }
        CHECK(library.Free());
    }
}

TEST_CASE(
    "a refusing entry point sees attach then detach with its base as module handle, and nothing stays mapped")
{
    EntryLog log;
    log.Clear();
    auto data = MakeByteArray(ReadFixture("loader_refuse.dll"));
    InMemoryLibrary library;
    // The private allocations are snapshotted around the failed load so that any region left
    // behind shows up in NewAllocations.
    auto before = PrivateAllocations();
    CHECK_FALSE(library.Load(data.get()));
    auto after = PrivateAllocations();
    CHECK(library.GetHandle() == 0);
    CHECK(library.Refusal().step == LoadStep::EntryRefused);
    // Returning FALSE from the attach is still followed by the detach call. 0x63600000 is the
    // module handle the fixture's entry point was given, and IsFree checks it afterwards.
    CHECK(log.Calls() == Calls{{0x63600000u, 1u}, {0x63600000u, 0u}});
    CHECK(NewAllocations(before, after).empty());
    CHECK(IsFree(0x63600000));
}

TEST_CASE("a DLL whose entry point is 0 loads without an entry call")
{
    EntryLog log;
    log.Clear();
    auto image = ReadFixture("loader_basic.dll");
    // An entry RVA of 0 means no entry point. The load must skip the call rather than jump to the
    // base.
    PutU32(image, EntryField(image), 0);
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    CHECK(library.GetEntryPoint() == 0);
    CHECK(Call(library.GetExport("Add"), 40, 2) == 42);
    CHECK(library.Free());
    CHECK(log.Calls().empty());
}

TEST_CASE(
    "LoadWithoutEntry maps, relocates and binds, and neither its load nor its Free runs the image's code")
{
    EntryLog log;
    for (const char* fixture : {"loader_basic.dll", "loader_tls.dll"}) {
        CAPTURE(std::string(fixture));
        log.Clear();
        auto data = MakeByteArray(ReadFixture(fixture));
        // The fixture's own preferred base is taken, so relocation also runs in this mode.
        // LayoutOf reads imageBase from the file.
        OccupiedBase occupied(LayoutOf(ReadFixture(fixture)).imageBase);
        InMemoryLibrary library;
        REQUIRE(library.LoadWithoutEntry(data.get()));
        // The entry point is reported even though it was never called.
        CHECK(library.GetEntryPoint() != 0);
        // Only loader_basic.dll exports ReadThroughPointers. Its result shows that relocation and
        // binding were done.
        if (std::string(fixture) == "loader_basic.dll")
            CHECK(Call(library.GetExport("ReadThroughPointers")) == 148);
        CHECK(library.Free());
        // Neither the entry point nor any TLS callback logged a call, for the load or for Free.
        CHECK(log.Calls().empty());
    }
}

TEST_CASE(
    "a DLL's entry point gets its image base as module handle and can read its own resources through it")
{
    auto data = MakeByteArray(ReadFixture("loader_resource.dll"));
    InMemoryLibrary library;
    // The entry point refuses the attach when LoadStringA finds nothing through its handle.
    REQUIRE(library.Load(data.get()));
    const std::string expected = "a string from the library's own resources";
    using AttachText = const char* (*)();
    // AttachText returns what the entry point read at attach through the handle it was given.
    CHECK(std::string(reinterpret_cast<AttachText>(library.GetExport("AttachText"))()) == expected);
    char buffer[64] = {};
    using ReadText = int (*)(char*, int);
    // ReadResourceText returns the copied length, compared with the expected string's length, and
    // fills the buffer.
    CHECK(reinterpret_cast<ReadText>(library.GetExport("ReadResourceText"))(buffer, sizeof buffer) ==
          static_cast<int>(expected.size()));
    CHECK(std::string(buffer) == expected);
    CHECK(library.Free());
}

TEST_CASE("forwarded exports resolve through the library they name, which stays loaded until Free")
{
    // msimg32.dll must not already be in the process, so its later presence shows that the
    // forwarder loaded it.
    REQUIRE_FALSE(IsLoaded("msimg32.dll"));
    EntryLog log; // keeps loader_target.dll loaded for the comparison
    auto data = MakeByteArray(ReadFixture("loader_forward.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    // The addresses come from the system's copy of loader_target.dll, held by the log. A forwarder
    // must resolve to that same copy.
    const uint32_t triple = reinterpret_cast<uint32_t>(GetProcAddress(log.target, "Triple"));
    // Ordinal 7 of loader_target.dll is the function ForwardedByOrdinal must reach.
    const uint32_t twice = reinterpret_cast<uint32_t>(GetProcAddress(log.target, MAKEINTRESOURCEA(7)));
    REQUIRE(triple != 0);
    CHECK(library.GetExport("Forwarded") == triple);
    // Ordinal 2 of this image is itself a forwarder, so the ordinal path also follows forwarding.
    CHECK(library.GetExport("2") == triple);
    CHECK(library.GetExport("ForwardedByOrdinal") == twice);
    CHECK(library.GetExport("ForwardedWithExtension") == triple);
    // A forwarder to a missing library or function gives 0; the lookup does not fail the loaded
    // image.
    CHECK(library.GetExport("ForwardedToMissingLibrary") == 0);
    CHECK(library.GetExport("ForwardedToMissingFunction") == 0);
    CHECK(Call(library.GetExport("Local")) == 42);

    // The first forwarder into msimg32.dll makes the library load it.
    const uint32_t fillFunction = library.GetExport("ForwardedToSystem");
    CHECK(fillFunction != 0);
    REQUIRE(IsLoaded("msimg32.dll"));
    CHECK(fillFunction ==
          reinterpret_cast<uint32_t>(GetProcAddress(GetModuleHandleA("msimg32.dll"), "GradientFill")));
    // Asked again, the library is not loaded a second time.
    CHECK(library.GetExport("4") == fillFunction);
    CHECK(library.Free());
    // After Free, msimg32.dll is gone from the process, so the library released what forwarding
    // had loaded.
    CHECK_FALSE(IsLoaded("msimg32.dll"));
}

TEST_CASE("a forwarder that names the image itself resolves inside it, as the system resolves it in its copy")
{
    EntryLog log;
    log.Clear();
    // The full path is used so that the system loader takes this exact file later in the test.
    const std::string path = test::BinDir() + "\\loader_self.dll";
    struct Name {
        const char* text; // for GetExport
        WORD ordinal;     // for the system's GetProcAddress; 0: by text
    };
    // Each is Func: directly, through a forwarder naming this library with
    // and without its extension, by ordinal, and through two forwarders.
    const Name names[] = {
        {"SelfAlias", 0}, {"SelfWithExtension", 0}, {"SelfByOrdinal", 0}, {"SelfChain", 0}, {"2", 2},
        {"5", 5}};
    auto data = MakeByteArray(ReadFileBytes(path));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    const uint32_t base = library.GetHandle();
    const uint32_t func = library.GetExport("Func");
    REQUIRE(func != 0);
    // Each alias must reach the same address as Func inside this in-memory copy.
    for (const Name& name : names) {
        CAPTURE(std::string(name.text));
        CHECK(library.GetExport(name.text) == func);
    }
    // A forwarder to a name the image lacks gives 0 and does not load the image from disk.
    CHECK(library.GetExport("SelfMissing") == 0);
    // No second copy of the file: the system has not loaded it, and no other entry point ran.
    CHECK_FALSE(IsLoaded("loader_self.dll"));
    // Only the in-memory copy's attach was logged. No second copy ran an entry point.
    CHECK(log.Calls() == Calls{{base, 1u}});
    CHECK(library.Free());

    // The system's own copy gives its own Func for each, at the same RVA.
    HMODULE system = LoadLibraryA(path.c_str());
    REQUIRE(system != nullptr);
    const auto systemFunc = reinterpret_cast<uint32_t>(GetProcAddress(system, "Func"));
    // The RVAs match: Func sits at the same offset in both copies, so each copy resolves inside
    // itself.
    CHECK(systemFunc - reinterpret_cast<uint32_t>(system) == func - base);
    for (const Name& name : names) {
        CAPTURE(std::string(name.text));
        // Entries with an ordinal are asked by ordinal, the rest by text.
        const char* asked = name.ordinal ? MAKEINTRESOURCEA(name.ordinal) : name.text;
        CHECK(reinterpret_cast<uint32_t>(GetProcAddress(system, asked)) == systemFunc);
    }
    CHECK(reinterpret_cast<void*>(GetProcAddress(system, "SelfMissing")) == nullptr);
    FreeLibrary(system);
}

TEST_CASE("forwarders that lead round in a circle give 0 and load no copy of the image from disk")
{
    EntryLog log; // keeps loader_target.dll loaded
    auto data = MakeByteArray(ReadFixture("loader_cycle_a.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    // Around is loader_cycle_b.Back, which is loader_cycle_a.Around again; Loop names itself.
    CHECK(library.GetExport("Around") == 0);
    CHECK(library.GetExport("Loop") == 0);
    // Neither image of the cycle was loaded from disk while it was followed.
    CHECK_FALSE(IsLoaded("loader_cycle_a.dll"));
    CHECK_FALSE(IsLoaded("loader_cycle_b.dll")); // not kept for a forwarder that led nowhere
    // Func is not a forwarder and is unaffected by the cycle.
    CHECK(Call(library.GetExport("Func")) == 0x5E1F);
    CHECK(library.Free());
}

TEST_CASE("TLS callbacks are told of the attach and of the detach before the entry point, as by the system")
{
    EntryLog log;
    const std::string path = test::BinDir() + "\\loader_tls.dll";
    // At attach, the two callbacks' entries come before the entry point's reason-1 entry. At
    // detach, they come before its reason-0 entry. The same list is expected from the system
    // loader.
    auto expected = [](unsigned base) {
        return Calls{{base, 0x101u}, {base, 0x201u}, {base, 1u}, {base, 0x100u}, {base, 0x200u}, {base, 0u}};
    };

    log.Clear();
    auto data = MakeByteArray(ReadFileBytes(path));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    const unsigned base = library.GetHandle();
    // The export reports that TLS was set up for the image.
    CHECK(Call(library.GetExport("TlsPresent")) == 1);
    CHECK(library.Free());
    CHECK(log.Calls() == expected(base));

    log.Clear();
    // The same file under the system loader must log the same sequence, with its own module
    // handle.
    HMODULE system = LoadLibraryA(path.c_str());
    REQUIRE(system != nullptr);
    FreeLibrary(system);
    CHECK(log.Calls() == expected(reinterpret_cast<unsigned>(system)));
}

TEST_CASE(
    "an image whose code reads a static TLS index is refused with that reason; the system loader runs it")
{
    const std::string path = test::BinDir() + "\\loader_static_tls.dll";
    auto data = MakeByteArray(ReadFileBytes(path));
    InMemoryLibrary library;
    auto before = PrivateAllocations();
    CHECK_FALSE(library.Load(data.get()));
    // The refusal names the StaticTls step, and DescribeRefusal's text mentions the index.
    CHECK(library.Refusal().step == LoadStep::StaticTls);
    CHECK(DescribeRefusal(library.Refusal()).find("static TLS index") != std::string::npos);
    // Nothing is left allocated, so the refusal comes before mapping or is undone.
    CHECK(NewAllocations(before, PrivateAllocations()).empty());

    // The system loader runs the same file, which shows that the fixture itself is sound.
    HMODULE system = LoadLibraryA(path.c_str());
    REQUIRE(system);
    CHECK(Proc<int (*)()>(system, "ReadThreadValue")() == 7);
    FreeLibrary(system);
}

TEST_CASE("an entry point that faults or raises fails the load; the host goes on and nothing stays")
{
    // msimg32.dll must start unloaded, so check 527 can see that it was released after each failed
    // load.
    REQUIRE_FALSE(IsLoaded("msimg32.dll"));
    EntryLog log;
    const auto fixture = ReadFixture("loader_fault.dll");
    // The other entry functions' RVAs, from the image's own export table.
    InMemoryLibrary probe;
    {
        auto data = MakeByteArray(fixture);
        REQUIRE(probe.LoadWithoutEntry(data.get()));
    }
    // Export address minus base gives the RVA to write into AddressOfEntryPoint.
    const uint32_t raiseRva = probe.GetExport("RaiseEntry") - probe.GetHandle();
    const uint32_t raiseZeroRva = probe.GetExport("RaiseZeroEntry") - probe.GetHandle();
    const uint32_t overflowRva = probe.GetExport("OverflowEntry") - probe.GetHandle();
    const uint32_t callbackRva = probe.GetExport("CallbackFaultEntry") - probe.GetHandle();
    REQUIRE(probe.Free());

    struct Case {
        const char* what;
        uint32_t entryRva; // 0: the image's own
        uint32_t exceptionCode;
    };
    const Case cases[] = {
        {"an access violation in the entry point", 0, EXCEPTION_ACCESS_VIOLATION},
        {"RaiseException in the entry point", raiseRva, 0xE0427A11},
        // An exception is one whatever its code: not a refusal.
        {"RaiseException of code 0 in the entry point", raiseZeroRva, 0},
        {"an access violation in a callback called by a system function", callbackRva,
         EXCEPTION_ACCESS_VIOLATION},
        {"a stack overflow in the entry point", overflowRva, EXCEPTION_STACK_OVERFLOW},
        // The stack's guard must be there again for the second.
        {"a second stack overflow in the same thread", overflowRva, EXCEPTION_STACK_OVERFLOW},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto image = fixture;
        // An entryRva of 0 keeps the image's own faulting entry point.
        if (c.entryRva)
            PutU32(image, EntryField(image), c.entryRva);
        auto data = MakeByteArray(image);
        log.Clear();
        // The chain head and the allocations are recorded before each load so that both can be
        // compared after the fault.
        void* chain = ExceptionChain();
        auto before = PrivateAllocations();
        InMemoryLibrary library;
        CHECK_FALSE(library.Load(data.get()));
        // The load's exception frame was removed, even though the entry point faulted.
        CHECK(ExceptionChain() == chain);
        CHECK(library.GetHandle() == 0);
        CHECK(library.Refusal().step == LoadStep::EntryFaulted);
        // value carries the exception code, including 0, which still counts as a fault.
        CHECK(library.Refusal().value == c.exceptionCode);
        // Attach, then the detach call that follows a failed attach.
        CHECK(log.Calls() == Calls{{0x63B00000u, 1u}, {0x63B00000u, 0u}});
        // No image region is left behind by the failed load.
        CHECK(NewImageRegions(before, PrivateAllocations()).empty());
        CHECK(IsFree(0x63B00000));
        // The fixture imports msimg32.dll, so a failed load must release it again.
        CHECK_FALSE(IsLoaded("msimg32.dll"));
    }
    // The thread still calls back as before.
    int windows = 0;
    // EnumWindows calls back into this thread. That works only if the faults left its stack and
    // handler chain usable.
    EnumWindows(CountWindows, reinterpret_cast<LPARAM>(&windows));
    CHECK(windows > 0);
}

TEST_CASE(
    "a TLS callback that raises, whatever the code, ends the callbacks after it, not the load, as in the "
    "system")
{
    EntryLog log;
    // The edited fixture is written here for the system loader. The REQUIRE stops the test if no
    // folder could be made.
    const test::ScratchFolder scratch("tlsfault");
    REQUIRE(!scratch.Path().empty());
    const std::string path = scratch.Path() + "\\loader_tls_fault.dll";
    const std::vector<uint8_t> fixture = ReadFixture("loader_tls_fault.dll");
    // The bytes are stored little-endian, so they form the code named beside them. Its position is
    // where each pass writes its own code.
    const uint8_t marker[] = {0xDE, 0xC0, 0xDE, 0xC0}; // the raised code in the file, 0xC0DEC0DE
    const auto at = std::search(fixture.begin(), fixture.end(), std::begin(marker), std::end(marker));
    REQUIRE(at != fixture.end());
    // The first callback's attach, then the entry point's; at detach all three.
    auto expected = [](unsigned base) {
        return Calls{{base, 0x101u}, {base, 1u}, {base, 0x100u}, {base, 0x200u}, {base, 0u}};
    };
    // Codes 0, a user code and an access violation must all behave the same way.
    for (uint32_t code : {0u, 0xE0427A11u, 0xC0000005u}) {
        CAPTURE(code);
        auto image = fixture;
        // The raised code is replaced in place, keeping the file's layout.
        PutU32(image, static_cast<uint32_t>(at - fixture.begin()), code);

        log.Clear();
        auto data = MakeByteArray(image);
        InMemoryLibrary library;
        // The load succeeds even though a callback raised.
        REQUIRE(library.Load(data.get()));
        const unsigned base = library.GetHandle();
        CHECK(library.Free());
        CHECK(log.Calls() == expected(base));

        // The same bytes are written to disk so that the system loader can be compared on them.
        // The file is deleted at the end of each pass.
        WriteFileBytes(path, image);
        log.Clear();
        HMODULE system = LoadLibraryA(path.c_str());
        REQUIRE(system != nullptr);
        FreeLibrary(system);
        CHECK(log.Calls() == expected(reinterpret_cast<unsigned>(system)));
        DeleteFileA(path.c_str());
    }
}

TEST_CASE("the libraries bound for a load are released when it is refused and when the image is freed")
{
    REQUIRE_FALSE(IsLoaded("msimg32.dll"));
    auto image = ReadFixture("loader_fault.dll");
    // With the entry point cleared, the fixture's faulting entry does not run in this test.
    PutU32(image, EntryField(image), 0);
    {
        // loader_target.dll's descriptor comes after msimg32.dll's.
        auto broken = image;
        // Renaming the import makes binding fail at loader_target.dll, after msimg32.dll was
        // already bound.
        ReplaceText(broken, "RecordEntry", "RecordEntrx");
        auto data = MakeByteArray(broken);
        InMemoryLibrary library;
        CHECK_FALSE(library.Load(data.get()));
        CHECK(library.Refusal().step == LoadStep::Imports);
        CHECK(library.Refusal().imports.libraryName == "loader_target.dll");
        // The library bound earlier in the refused load was released.
        CHECK_FALSE(IsLoaded("msimg32.dll"));
    }
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    // A successful load keeps the bound library in the process until Free.
    CHECK(IsLoaded("msimg32.dll"));
    CHECK(library.Free());
    CHECK_FALSE(IsLoaded("msimg32.dll"));
}

TEST_CASE("Free needs nothing from the mapped headers: an image that overwrote them is still freed")
{
    EntryLog log;
    log.Clear();
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    const uint32_t base = library.GetHandle();
    DWORD previous;
    // The header page is made writable so that the test can overwrite it.
    REQUIRE(VirtualProtect(reinterpret_cast<void*>(base), 0x1000, PAGE_READWRITE, &previous));
    // The first 0x400 bytes of the mapped headers are filled with 0xCC. Free must still find the
    // region and call the detach.
    std::memset(reinterpret_cast<void*>(base), 0xCC, 0x400);
    CHECK(library.Free());
    CHECK(IsFree(base));
    CHECK(log.Calls() == Calls{{base, 1u}, {base, 0u}});
}

TEST_CASE("each part of the image gets the protection its section asks for")
{
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    const uint32_t base = library.GetHandle();
    // Each probed address is one page of the fixture's layout, named beside it.
    CHECK(ProtectionAt(base) == PAGE_READONLY);                  // headers
    CHECK(ProtectionAt(base + 0x1000) == PAGE_EXECUTE_READ);     // .text
    CHECK(ProtectionAt(base + kBasicDataRva) == PAGE_READWRITE); // .data
    CHECK(ProtectionAt(base + 0x3000) == PAGE_READONLY);         // .rdata
    // The import address tables lie in .idata, which stays read-write because it is written while
    // binding.
    CHECK(ProtectionAt(base + 0x6000) == PAGE_READWRITE);        // .idata, written when binding
    CHECK(ProtectionAt(base + 0x7000) == PAGE_READONLY);         // .reloc, discardable: kept
    CHECK(library.GetExport("Add") != 0);
    CHECK(library.Free());
}

TEST_CASE("discardable sections stay mapped and written, as the system loader keeps them")
{
    constexpr uint32_t kDiscardBase = 0x63C00000;
    constexpr int kTableValue = 0x7AB1E; // table[0] in discard.c
    struct Case {
        const char* fixture;
        const char* what;
    };
    const Case cases[] = {
        {"loader_discard_table.dll", "the entry point reads a discardable section"},
        {"loader_discard_edata.dll", "the export directory lies in a discardable section"},
    };
    for (const Case& c : cases) {
        for (bool moved : {false, true}) {
            CAPTURE(std::string(c.what));
            CAPTURE(moved);
            // When not moved, the base is 0, so nothing is reserved and the image takes its
            // preferred base.
            OccupiedBase occupied(moved ? kDiscardBase : 0);
            auto data = MakeByteArray(ReadFixture(c.fixture));
            InMemoryLibrary library;
            // On failure, the message shows why the image was refused.
            REQUIRE_MESSAGE(library.Load(data.get()), DescribeRefusal(library.Refusal()));
            // The image sits at kBasicDiscard's base exactly when it was not moved.
            CHECK((library.GetHandle() == kDiscardBase) == !moved);
            const uint32_t readTable = library.GetExport("ReadTable");
            const uint32_t readAtAttach = library.GetExport("ReadAtAttach");
            REQUIRE(readTable != 0);
            REQUIRE(readAtAttach != 0);
            CHECK(Call(readAtAttach) == kTableValue);
            // ReadTable(0) reads table[0] after the load, so the discardable section is still
            // mapped and holds its data.
            CHECK(reinterpret_cast<int (*)(int)>(readTable)(0) == kTableValue);
            CHECK(library.Free());
        }
        // The system loader runs the same library the same way.
        HMODULE system = LoadLibraryA((test::BinDir() + "\\" + c.fixture).c_str());
        REQUIRE(system != nullptr);
        CHECK(Proc<int (*)()>(system, "ReadAtAttach")() == kTableValue);
        FreeLibrary(system);
    }
}

namespace {

struct ResolverLog {
    uint32_t context = 0;
    std::vector<std::string> asked; // "library!name"
};

int RedirectedTriple(int x) { return 100 * x; }

// The context is the address of the ResolverLog passed to Load. Every request is logged as
// "library!name". Only Triple is redirected; a 0 result leaves the import to be resolved from the
// library.
uint32_t __stdcall RecordingResolver(uint32_t libraryName, uint32_t functionName, uint32_t context)
{
    auto* log = reinterpret_cast<ResolverLog*>(context);
    std::string library = reinterpret_cast<const char*>(libraryName);
    std::string function = reinterpret_cast<const char*>(functionName);
    log->asked.push_back(library + "!" + function);
    return function == "Triple" ? reinterpret_cast<uint32_t>(&RedirectedTriple) : 0;
}

} // namespace

TEST_CASE("the resolver is asked first, sees ordinals as decimal text, and can redirect an import")
{
    ResolverLog resolverLog;
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    // The log's address travels through the uint32_t context argument.
    REQUIRE(library.Load(data.get(), RecordingResolver, reinterpret_cast<uint32_t>(&resolverLog)));
    // Requests come in descriptor order, then table order. The ordinal import arrives as the
    // decimal text "7".
    std::vector<std::string> expected = {"KERNEL32.dll!GetCurrentProcessId", "loader_target.dll!RecordEntry",
                                         "loader_target.dll!Triple", "loader_target.dll!7"};
    CHECK(resolverLog.asked == expected);
    // Twice(5) from the library by ordinal, Triple(7) redirected to 100 * 7.
    CHECK(Call(library.GetExport("CallImports")) == 10 + 700 + 1000);
    CHECK(library.Free());
}

TEST_CASE("an import table in a discardable section is bound, and its pages stay as its section asks")
{
    // The whole import table (descriptors, names, address tables) lies in .idata,
    // section 5. Loaded without the entry call: the entry point calls an import.
    auto image = ReadFixture("loader_basic.dll");
    // SectionField gives the file offset of section 5's Characteristics.
    const uint32_t flags = SectionField(image, 5, offsetof(IMAGE_SECTION_HEADER, Characteristics));
    // Only the discardable bit is added. The other protection bits stay, which is why the pages
    // stay read-write below.
    PutU32(image, flags, GetU32(image, flags) | IMAGE_SCN_MEM_DISCARDABLE);
    struct Case {
        const char* what;
        bool moved;
        bool resolver;
        const char* missing; // an import renamed to a name the library lacks
    };
    const Case cases[] = {
        {"at its preferred base", false, false, nullptr},
        {"moved", true, false, nullptr},
        {"with a resolver, asked once for each import", false, true, nullptr},
        {"an import missing: refused with the import named", false, false, "Triple"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        // Renaming Triple to a name loader_target.dll does not export makes binding fail on that
        // import.
        if (c.missing)
            ReplaceText(edited, c.missing, "Tripla");
        // The moved case reserves the preferred base. The others pass 0 and reserve nothing.
        OccupiedBase occupied(c.moved ? kBasicBase : 0);
        auto data = MakeByteArray(edited);
        ResolverLog resolverLog;
        InMemoryLibrary library;
        const bool loaded = c.resolver ? library.LoadWithoutEntry(data.get(), RecordingResolver,
                                                                  reinterpret_cast<uint32_t>(&resolverLog))
                                       : library.LoadWithoutEntry(data.get());
        if (c.missing) {
            CHECK_FALSE(loaded);
            CHECK(library.Refusal().step == LoadStep::Imports);
            CHECK(library.Refusal().imports.fault == ImportFault::FunctionMissing);
            CHECK(library.Refusal().imports.functionName == "Tripla");
            continue;
        }
        REQUIRE(loaded);
        CHECK((library.GetHandle() == kBasicBase) == !c.moved);
        // RVA 0x6000 is .idata, still read-write even though it is now marked discardable.
        CHECK(ProtectionAt(library.GetHandle() + 0x6000) == PAGE_READWRITE);
        CHECK(Call(library.GetExport("Add"), 20, 22) == 42);
        // With the resolver, Triple(7) becomes 700, so 1031 becomes 10 + 700 + 1000 = 1710.
        CHECK(Call(library.GetExport("CallImports")) == (c.resolver ? 1710 : 1031));
        if (c.resolver)
            CHECK(resolverLog.asked.size() == 4);
        CHECK(library.Free());
    }
}

TEST_CASE("Load on a loaded object frees the first image before it maps the second")
{
    EntryLog log;
    log.Clear();
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    // The second Load on the same object succeeds at the same base.
    REQUIRE(library.Load(data.get()));
    // Same preferred base again: the first region was gone before the second was made.
    CHECK(library.GetHandle() == kBasicBase);
    // Attach, the first image's detach, then the second attach, in that order.
    CHECK(log.Calls() == Calls{{kBasicBase, 1u}, {kBasicBase, 0u}, {kBasicBase, 1u}});

    // 63 zero bytes are shorter than a DOS header.
    auto broken = MakeByteArray(std::vector<uint8_t>(63, 0));
    CHECK_FALSE(library.Load(broken.get()));
    // After a failed Load the object is empty, and the first image is gone from memory.
    CHECK(library.GetHandle() == 0);
    CHECK(IsFree(kBasicBase));
}

TEST_CASE(
    "copies share one mapping; a Free through one is seen by the other; destroying leaves the image mapped")
{
    EntryLog log;
    log.Clear();
    auto data = MakeByteArray(ReadFixture("loader_basic.dll"));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    {
        // Copy returns a new heap object that shares the mapping, so the test deletes it.
        InMemoryLibrary* copy = library.Copy();
        CHECK(copy->GetHandle() == library.GetHandle());
        CHECK(copy->GetExport("Add") == library.GetExport("Add"));
        // Deleting a copy leaves the image mapped, as the call below shows.
        delete copy;
    }
    CHECK(Call(library.GetExport("Add"), 1, 1) == 2);

    InMemoryLibrary* copy = library.Copy();
    // Freeing through the copy releases the shared image and runs the only detach.
    CHECK(copy->Free());
    CHECK(log.Calls() == Calls{{kBasicBase, 1u}, {kBasicBase, 0u}});
    CHECK(IsFree(kBasicBase));
    // The original still holds the base, but the image is gone: no second detach, no export.
    CHECK(library.GetHandle() == kBasicBase);
    CHECK(library.GetExport("Add") == 0);
    CHECK(library.Free());
    CHECK(library.GetHandle() == 0);
    CHECK(log.Calls().size() == 2);
    delete copy;

    uint32_t base = 0;
    {
        // Destroying the object does not free the image, so the region must still be there
        // afterwards.
        InMemoryLibrary scoped;
        REQUIRE(scoped.Load(data.get()));
        base = scoped.GetHandle();
    }
    CHECK_FALSE(IsFree(base));
    // The test releases the region itself, so later tests find kBasicBase free.
    VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
}

TEST_CASE("an empty object answers 0 and frees trivially")
{
    InMemoryLibrary library;
    CHECK(library.GetHandle() == 0);
    CHECK(library.GetExport("Add") == 0);
    CHECK(library.GetEntryPoint() == 0);
    CHECK(library.Free());
    // A null image is refused at the Headers step.
    CHECK_FALSE(library.Load(nullptr));
    CHECK(library.Refusal().step == LoadStep::Headers);
}

TEST_CASE("odd but sound images load, and are relocated as the system relocates them")
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        bool moved; // the preferred base is taken
    };
    const Case cases[] = {
        {"SectionAlignment 0",
         [](std::vector<uint8_t>& i) {
             // An image with a SectionAlignment of 0 still loads and works.
             PutU32(i, OptionalField(i, offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment)), 0);
         },
         false},
        {"no DLL bit: no entry call either",
         [](std::vector<uint8_t>& i) {
             // With the DLL bit cleared, the image still loads and is relocated, but its entry
             // point is not called.
             const uint32_t at = FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, Characteristics));
             PutU16(i, at, GetU16(i, at) & ~IMAGE_FILE_DLL);
         },
         true},
        {"a relocation block running past the directory's end is applied whole",
         [](std::vector<uint8_t>& i) {
             // The first block is 0x1C bytes long. A size of 0x1C + 10 ends inside the second
             // block's entries, yet that block is applied in full.
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_BASERELOC, true), 0x1C + 10);
         },
         true},
        {"a relocation directory longer than its blocks ends at the zeros after them",
         [](std::vector<uint8_t>& i) {
             // 0x180 reaches past the blocks. The walk stops at the zero block header after them.
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_BASERELOC, true), 0x180);
         },
         true},
        {"an address table cleared to zeros, the names in the lookup table",
         [](std::vector<uint8_t>& i) {
             // Descriptor 1's three address-table entries are zeroed. Binding takes the names from
             // the lookup table.
             for (uint32_t k = 0; k < 3; ++k)
                 PutU32(i, ThunkOffset(i, 1, k), 0);
         },
         false},
        {"an address table pre-bound to other addresses",
         [](std::vector<uint8_t>& i) {
             // Values already in the address table are overwritten when the imports are bound.
             for (uint32_t k = 0; k < 3; ++k)
                 PutU32(i, ThunkOffset(i, 1, k), 0x7BAD0000 + k);
         },
         false},
        {"a descriptor with Name 0 after the real ones ends the walk",
         [](std::vector<uint8_t>& i) {
             // Descriptor 2 follows the two real ones. Giving it a FirstThunk but leaving Name 0
             // must still end the walk.
             PutU32(i, DescriptorField(i, 2, offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk)),
                    GetU32(i, DescriptorField(i, 1, offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk))));
         },
         false},
    };
    auto image = ReadFixture("loader_basic.dll");
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        c.edit(edited);
        OccupiedBase occupied(c.moved ? kBasicBase : 0);
        auto data = MakeByteArray(edited);
        InMemoryLibrary library;
        REQUIRE(library.Load(data.get()));
        CHECK((library.GetHandle() == kBasicBase) == !c.moved);
        CHECK(Call(library.GetExport("Add"), 20, 22) == 42);
        CHECK(Call(library.GetExport("ReadThroughPointers")) == 148);
        CHECK(Call(library.GetExport("CallImports")) == 1031);
        CHECK(library.Free());
    }
}

TEST_CASE(
    "a relocation directory that ends before a block's header leaves that block out, as the system does")
{
    auto image = ReadFixture("loader_basic.dll");
    // Ends exactly after the second block's header: its entries (the .data pointers) are not applied.
    PutU32(image, DirectoryField(image, IMAGE_DIRECTORY_ENTRY_BASERELOC, true), 0x1C + 8);
    const uint32_t fileValue = GetU32(image, FileOffset(image, kBasicDataRva));
    OccupiedBase occupied;
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.LoadWithoutEntry(data.get()));
    uint32_t mapped;
    std::memcpy(&mapped, reinterpret_cast<void*>(library.GetHandle() + kBasicDataRva), 4);
    // The .data pointer keeps its file value, since its block was left out.
    CHECK(mapped == fileValue);
    CHECK(library.Free());
}

TEST_CASE("broken images are refused with the step that refused them, their entry is never called, and "
          "nothing stays")
{
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
        LoadStep step;
        bool moved; // the preferred base is taken: relocations count
    };
    // This RVA lies far beyond the fixture's 0x8000-byte image.
    const uint32_t outside = 0x7FFFFF00;
    auto section = [](const std::vector<uint8_t>& i, uint32_t s, size_t field) {
        return SectionField(i, s, field);
    };
    const Case cases[] = {
        {"63 bytes", [](std::vector<uint8_t>& i) { i.resize(63); }, LoadStep::Headers, false},
        {"64 bytes starting with MZ", [](std::vector<uint8_t>& i) { i.resize(64); }, LoadStep::Headers,
         false},
        {"e_magic", [](std::vector<uint8_t>& i) { i[1] = 'Y'; }, LoadStep::Headers, false},
        {"e_lfanew huge", [](std::vector<uint8_t>& i) { PutU32(i, 60, 0xFFFFFFF0u); }, LoadStep::Headers,
         false},
        {"NT headers one byte short",
         [](std::vector<uint8_t>& i) { PutU32(i, 60, static_cast<uint32_t>(i.size()) - 247); },
         LoadStep::Headers, false},
        {"NT signature", [](std::vector<uint8_t>& i) { i[NtOffset(i) + 2] = 1; }, LoadStep::Headers, false},
        {"a 64-bit machine",
         [](std::vector<uint8_t>& i) {
             // 0x8664 is the AMD64 machine type.
             PutU16(i, FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, Machine)), 0x8664);
         },
         LoadStep::Headers, false},
        {"PE32+ magic",
         [](std::vector<uint8_t>& i) {
             // 0x20B is the PE32+ optional header magic.
             PutU16(i, OptionalField(i, offsetof(IMAGE_OPTIONAL_HEADER32, Magic)), 0x20B);
         },
         LoadStep::Headers, false},
        {"SizeOfOptionalHeader moves the section table off the real one",
         [](std::vector<uint8_t>& i) {
             // 0xE0 is the 224-byte PE32 optional header. 0xD0 puts the section table 16 bytes
             // before the real one.
             PutU16(i, FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)), 0xE0 - 0x10);
         },
         LoadStep::Headers, false},
        {"not an executable image",
         [](std::vector<uint8_t>& i) {
             const uint32_t at = FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, Characteristics));
             PutU16(i, at, GetU16(i, at) & ~IMAGE_FILE_EXECUTABLE_IMAGE);
         },
         LoadStep::Headers, false},
        {"NumberOfSections huge",
         [](std::vector<uint8_t>& i) {
             PutU16(i, FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, NumberOfSections)), 0xFFFF);
         },
         LoadStep::Headers, false},
        {"raw data past the end",
         [&](std::vector<uint8_t>& i) {
             // The raw data starts 4 bytes before the file's end, so its size runs past the end.
             PutU32(i, section(i, 1, offsetof(IMAGE_SECTION_HEADER, PointerToRawData)),
                    static_cast<uint32_t>(i.size()) - 4);
         },
         LoadStep::Headers, false},
        {"raw data end overflows 32 bits",
         [&](std::vector<uint8_t>& i) {
             // PointerToRawData + SizeOfRawData wraps past 32 bits.
             PutU32(i, section(i, 1, offsetof(IMAGE_SECTION_HEADER, PointerToRawData)), 0xFFFFFF00u);
         },
         LoadStep::Headers, false},
        {"SizeOfImage 0 and no sections",
         [](std::vector<uint8_t>& i) {
             PutU32(i, OptionalField(i, offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)), 0);
             PutU16(i, FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, NumberOfSections)), 0);
         },
         LoadStep::Headers, false},
        {"SizeOfImage too small for the sections",
         [](std::vector<uint8_t>& i) {
             // 0x1000 covers only the headers, not the sections after them.
             PutU32(i, OptionalField(i, offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)), 0x1000);
         },
         LoadStep::Headers, false},
        {"SizeOfImage absurd",
         [](std::vector<uint8_t>& i) {
             PutU32(i, OptionalField(i, offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)), 0x7FFFFFFF);
         },
         LoadStep::Headers, false},
        {"VirtualSize absurd",
         [&](std::vector<uint8_t>& i) {
             PutU32(i, section(i, 0, offsetof(IMAGE_SECTION_HEADER, Misc.VirtualSize)), 0xFFFFF000u);
         },
         LoadStep::Headers, false},
        {"VirtualAddress + size overflows 32 bits",
         [&](std::vector<uint8_t>& i) {
             // 0xFFFFF000 plus the section's size wraps past 32 bits.
             PutU32(i, section(i, 0, offsetof(IMAGE_SECTION_HEADER, VirtualAddress)), 0xFFFFF000u);
         },
         LoadStep::Headers, false},
        {"a section off a page boundary",
         [&](std::vector<uint8_t>& i) {
             // 0x2010 is not a multiple of the page size.
             PutU32(i, section(i, 1, offsetof(IMAGE_SECTION_HEADER, VirtualAddress)), 0x2010);
         },
         LoadStep::Headers, false},
        {"a section over the headers",
         [&](std::vector<uint8_t>& i) {
             // A VirtualAddress of 0 puts the section over the headers.
             PutU32(i, section(i, 2, offsetof(IMAGE_SECTION_HEADER, VirtualAddress)), 0);
         },
         LoadStep::Headers, false},
        {"entry point outside the image",
         [](std::vector<uint8_t>& i) { PutU32(i, EntryField(i), 0x00FFFFFF); }, LoadStep::EntryOutside,
         false},
        {"relocations stripped",
         [](std::vector<uint8_t>& i) {
             // Stripped relocations count only because the base is taken, which is why this case
             // is marked moved.
             const uint32_t at = FileHeaderField(i, offsetof(IMAGE_FILE_HEADER, Characteristics));
             PutU16(i, at, GetU16(i, at) | IMAGE_FILE_RELOCS_STRIPPED);
         },
         LoadStep::Relocation, true},
        {"relocation directory outside the image",
         [](std::vector<uint8_t>& i) {
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_BASERELOC), outside);
         },
         LoadStep::Relocation, true},
        {"relocation page outside the image",
         [](std::vector<uint8_t>& i) { PutU32(i, FileOffset(i, RelocationRva(i)), 0x7FFFF000); },
         LoadStep::Relocation, true},
        {"relocation target in the headers",
         [](std::vector<uint8_t>& i) { PutU32(i, FileOffset(i, RelocationRva(i)), 0); }, LoadStep::Relocation,
         true},
        {"relocation of type DIR64",
         [](std::vector<uint8_t>& i) {
             // The first entry sits 8 bytes into the block. Its top four bits are the type, and
             // 0xA is DIR64, which a 32-bit image cannot apply.
             const uint32_t entry = FileOffset(i, RelocationRva(i)) + 8;
             PutU16(i, entry, static_cast<uint16_t>((GetU16(i, entry) & 0x0FFF) | 0xA000));
         },
         LoadStep::Relocation, true},
        {"relocation block of SizeOfBlock 7",
         [](std::vector<uint8_t>& i) { PutU32(i, FileOffset(i, RelocationRva(i)) + 4, 7); },
         LoadStep::Relocation, true},
        {"relocation block runs past the image",
         [](std::vector<uint8_t>& i) {
             // Both the block and the directory claim nearly 2 GB, so the block must be refused
             // instead of walked.
             PutU32(i, FileOffset(i, RelocationRva(i)) + 4, 0x7FFFFFF0);
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_BASERELOC, true), 0x7FFFFFFF);
         },
         LoadStep::Relocation, true},
        {"import descriptor outside the image",
         [](std::vector<uint8_t>& i) { PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_IMPORT), outside); },
         LoadStep::Imports, false},
        {"library name outside the image",
         [](std::vector<uint8_t>& i) {
             PutU32(i, DescriptorField(i, 1, offsetof(IMAGE_IMPORT_DESCRIPTOR, Name)), outside);
         },
         LoadStep::Imports, false},
        {"import address table outside the image",
         [](std::vector<uint8_t>& i) {
             PutU32(i, DescriptorField(i, 1, offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk)), outside);
         },
         LoadStep::Imports, false},
        {"import lookup table outside the image",
         [](std::vector<uint8_t>& i) {
             PutU32(i, DescriptorField(i, 1, offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk)), outside);
         },
         LoadStep::Imports, false},
        {"imported name outside the image",
         [](std::vector<uint8_t>& i) { PutU32(i, LookupOffset(i, 1, 1), outside); }, LoadStep::Imports,
         false},
        {"imported name outside the image, no lookup table",
         [](std::vector<uint8_t>& i) {
             // With no lookup table, names are read from the address table, so the bad RVA goes
             // there.
             PutU32(i, DescriptorField(i, 1, offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk)), 0);
             PutU32(i, ThunkOffset(i, 1, 1), outside);
         },
         LoadStep::Imports, false},
        {"imported library missing",
         [](std::vector<uint8_t>& i) { ReplaceText(i, "loader_target", "loader_targex"); }, LoadStep::Imports,
         false},
        {"imported name missing", [](std::vector<uint8_t>& i) { ReplaceText(i, "Triple", "Tripla"); },
         LoadStep::Imports, false},
        {"imported ordinal missing",
         [](std::vector<uint8_t>& i) { PutU32(i, LookupOffset(i, 1, 2), 0x80000063u); }, LoadStep::Imports,
         false},
    };

    EntryLog log;
    auto image = ReadFixture("loader_basic.dll");
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        c.edit(edited);
        auto data = MakeByteArray(edited);
        log.Clear();
        // A fresh reservation is made for each case. Moved cases must still be refused with the
        // base held.
        OccupiedBase occupied(c.moved ? kBasicBase : 0);
        InMemoryLibrary library;
        auto before = PrivateAllocations();
        bool loaded = library.Load(data.get());
        auto after = PrivateAllocations();
        CHECK_FALSE(loaded);
        CHECK(library.GetHandle() == 0);
        CHECK(library.Refusal().step == c.step);
        CAPTURE(DescribeRefusal(library.Refusal()));
        CHECK(NewAllocations(before, after).empty());
        // Not moved: the failed load left kBasicBase free. Moved: it is still held by the
        // OccupiedBase.
        CHECK(IsFree(kBasicBase) == !c.moved);
        // No refused image had its entry point or TLS callbacks called.
        CHECK(log.Calls().empty());
    }
}

TEST_CASE("broken export tables give 0 and are never read out of bounds")
{
    using Edit = std::function<void(std::vector<uint8_t>&, uint32_t directory)>;
    struct Case {
        const char* what;
        Edit edit;
        bool nameFound;    // "Add"
        bool ordinalFound; // "1"
    };
    const uint32_t outside = 0x7FFFFF00;
    // These are byte offsets of fields within IMAGE_EXPORT_DIRECTORY, added to the directory's
    // file offset by each edit.
    const uint32_t functions = offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfFunctions);
    const uint32_t names = offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNames);
    const uint32_t ordinals = offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNameOrdinals);
    const uint32_t functionCount = offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions);
    const uint32_t nameCount = offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames);
    const Case cases[] = {
        {"export directory outside the image",
         [](std::vector<uint8_t>& i, uint32_t) {
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_EXPORT), outside);
         },
         false, false},
        {"export directory straddles the image end",
         [](std::vector<uint8_t>& i, uint32_t) {
             // The directory is 40 bytes, so at 0x7FF0 it ends at 0x8018, past the 0x8000 image
             // end.
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_EXPORT), 0x7FF0);
         },
         false, false},
        {"export directory in pages that cannot be read",
         [](std::vector<uint8_t>& i, uint32_t) {
             // The directory is moved into .reloc, whose characteristics are cleared below.
             PutU32(i, DirectoryField(i, IMAGE_DIRECTORY_ENTRY_EXPORT), 0x7000);
             // .reloc, section 6, at RVA 0x7000: no access.
             PutU32(i, SectionField(i, 6, offsetof(IMAGE_SECTION_HEADER, Characteristics)), 0);
         },
         false, false},
        {"address table outside",
         [&](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + functions, outside); }, false, false},
        {"name table outside", [&](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + names, outside); },
         false, true},
        {"name-ordinal table outside",
         [&](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + ordinals, outside); }, false, true},
        {"NumberOfNames huge",
         [&](std::vector<uint8_t>& i, uint32_t d) { PutU32(i, d + nameCount, 0xFFFFFFFFu); }, true, true},
        {"NumberOfFunctions huge and the address table at the image end",
         [&](std::vector<uint8_t>& i, uint32_t d) {
             // At 0x7FFC the address table has room for only one entry before the image end.
             PutU32(i, d + functionCount, 0xFFFFFFFFu);
             PutU32(i, d + functions, 0x7FFC);
         },
         false, false},
        {"first name pointer outside",
         [&](std::vector<uint8_t>& i, uint32_t d) {
             // Only the first name pointer is moved out of the image, so the lookup for Add fails.
             PutU32(i, FileOffset(i, GetU32(i, d + names)), outside);
         },
         false, true},
        {"function RVA outside the image",
         [&](std::vector<uint8_t>& i, uint32_t d) {
             // The first function is ordinal 1, Add, so both lookups fail.
             PutU32(i, FileOffset(i, GetU32(i, d + functions)), outside);
         },
         false, false},
        {"name-ordinal index equal to NumberOfFunctions",
         [&](std::vector<uint8_t>& i, uint32_t d) { PutU16(i, FileOffset(i, GetU32(i, d + ordinals)), 5); },
         false, true},
    };
    auto image = ReadFixture("loader_basic.dll");
    // The cases' constants assume this 0x8000-byte image length.
    REQUIRE(LayoutOf(image).imageLength == 0x8000);
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto edited = image;
        // Each edit gets the export directory's file offset from the unedited layout.
        c.edit(edited,
               FileOffset(edited, LayoutOf(edited).Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress));
        auto data = MakeByteArray(edited);
        InMemoryLibrary library;
        REQUIRE(library.Load(data.get()));
        CHECK((library.GetExport("Add") != 0) == c.nameFound);
        CHECK((library.GetExport("1") != 0) == c.ordinalFound);
        CHECK(library.GetExport("Nowhere") == 0);
        CHECK(library.Free());
    }
}

TEST_CASE("a system DLL from the prefix's system32 loads in memory and its exports work")
{
    // SystemPath locates the system32 directory that holds the system's own copy of the DLL.
    auto image = ReadFileBytes(SystemPath("shlwapi.dll"));
    REQUIRE(image.size() > 4096);
    auto data = MakeByteArray(image);
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    using StrToIntFunction = int(WINAPI*)(const char*);
    using PathFindFileNameFunction = char*(WINAPI*)(const char*);
    const uint32_t strToIntAddress = library.GetExport("StrToIntA");
    const uint32_t findFileNameAddress = library.GetExport("PathFindFileNameA");
    REQUIRE(strToIntAddress != 0);
    REQUIRE(findFileNameAddress != 0);
    auto strToInt = reinterpret_cast<StrToIntFunction>(strToIntAddress);
    auto findFileName = reinterpret_cast<PathFindFileNameFunction>(findFileNameAddress);
    CHECK(strToInt("12345") == 12345);
    const char path[] = "C:\\folder\\file.txt";
    // "C:\folder\" is 10 characters, so the file name starts at path + 10.
    CHECK(findFileName(path) == path + 10);
    // Not the system's copy: the in-memory one is a region of its own.
    CHECK(reinterpret_cast<HMODULE>(library.GetHandle()) != GetModuleHandleA("shlwapi.dll"));
    CHECK(library.Free());
}

TEST_CASE("a system DLL with forwarded exports: each resolves to what the system's GetProcAddress gives")
{
    auto data = MakeByteArray(ReadFileBytes(SystemPath("version.dll")));
    InMemoryLibrary library;
    REQUIRE(library.Load(data.get()));
    const uint32_t address = library.GetExport("VerLanguageNameA");
    // version.dll forwards this export. It must resolve to kernel32.dll's function, the one the
    // system's GetProcAddress returns.
    CHECK(address ==
          reinterpret_cast<uint32_t>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "VerLanguageNameA")));
    using VerLanguageName = DWORD(WINAPI*)(DWORD, char*, DWORD);
    char name[64] = {};
    // A positive result is the length written, which shows that the forwarded function actually
    // runs.
    CHECK(reinterpret_cast<VerLanguageName>(address)(0x0409, name, sizeof name) > 0);
    CHECK(library.Free());
}
