// The skin binding against stand-in libraries mapped into SkinLibrary: what
// it hands over, what it keeps, and what it does when an export is missing.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "appearance/SkinEngine.h"
#include "common/StdcallPointer.h"
#include "loader/InMemoryLibrary.h"
#include "resources/skin/SkinData.h"
#include "tests/velmor/fixtures/RecordingSkin.h"

// The two images the tests map: one whose exports record what they are handed, and one that lacks
// the skin exports, which the no-op tests rely on.
extern const ByteArray& RecordingSkinImage;
extern const ByteArray& NoSkinExportsImage;

namespace {

// Pointers are compared as the 32-bit values that the recorded argument slots hold.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Maps an image into a fresh program-wide library object for one test.
struct MappedLibrary final {
    explicit MappedLibrary(const ByteArray& image)
    {
        // SkinEngine reads the program-wide SkinLibrary at each call, so setting it here is what
        // binds the engine to this test's image.
        SkinLibrary = new InMemoryLibrary;
        // Load may fail. The result is stored rather than checked here, so that each test REQUIREs
        // it in its own body.
        loaded = SkinLibrary->Load(&image);
    }
    ~MappedLibrary()
    {
        // The image is freed before the object is deleted, and the pointer is nulled so that
        // nothing later reaches a dead library. The kept copy is released so that the next test
        // starts with none.
        SkinLibrary->Free();
        delete SkinLibrary;
        SkinLibrary = nullptr;
        SkinEngine::ReleaseKeptSkin();
    }
    Received& Recorded() const
    {
        // The Recorded export takes no arguments and returns the address of the Received record
        // inside the mapped image. The reference is only good while this object keeps the image
        // mapped.
        uint32_t address = SkinLibrary->GetExport("Recorded");
        REQUIRE(address != 0);
        return *reinterpret_cast<Received*>(CallStdcallPointer(reinterpret_cast<const void*>(address)));
    }
    bool loaded = false;
};

} // namespace

TEST_CASE("AttachRes hands the library the caller's own bytes, count, text and integers")
{
    MappedLibrary library(RecordingSkinImage);
    REQUIRE(library.loaded);
    Received& got = library.Recorded();

    // 0x5EED is what the recording export returns, handed straight back by AttachRes.
    CHECK(SkinEngine::AttachRes(&BuiltInSkin, nullptr, 0, 0, 0) == 0x5EEDu);
    CHECK(got.attachCalls == 1);
    // The library gets the caller's own array, not the engine's copy.
    CHECK(got.attachArguments[0] == Address(BuiltInSkin.Bytes()));
    CHECK(got.attachArguments[1] == BuiltInSkin.count);
    CHECK(got.attachArguments[2] == 0u); // no text
    // Slots 3 to 5 take the three integers, zero here; slots 6 to 9 stay zero in both calls.
    for (int i = 3; i < 10; ++i)
        CHECK(got.attachArguments[i] == 0u);

    // A kept copy exists but is never what the library sees.
    const ByteArray* kept = SkinEngine::KeptSkin();
    REQUIRE(kept != nullptr);
    CHECK(kept != &BuiltInSkin);
    REQUIRE(kept->count == BuiltInSkin.count);
    CHECK(std::memcmp(kept->Bytes(), BuiltInSkin.Bytes(), kept->count) == 0);
    CHECK(got.attachArguments[0] != Address(kept->Bytes()));

    const std::string text = "\xC6\xA4\xB7\xF4"; // "皮肤" in GBK
    // 0xFFFFFFFF checks that all 32 bits of an integer pass through unchanged.
    CHECK(SkinEngine::AttachRes(&BuiltInSkin, &text, 7, 0xFFFFFFFFu, 3) == 0x5EEDu);
    // The text goes over as the string's own c_str pointer.
    CHECK(got.attachArguments[2] == Address(text.c_str()));
    CHECK(got.attachArguments[3] == 7u);
    CHECK(got.attachArguments[4] == 0xFFFFFFFFu);
    CHECK(got.attachArguments[5] == 3u);
    for (int i = 6; i < 10; ++i)
        CHECK(got.attachArguments[i] == 0u);
}

TEST_CASE("only the last skin is kept, and an absent skin keeps none")
{
    MappedLibrary library(RecordingSkinImage);
    REQUIRE(library.loaded);
    Received& got = library.Recorded();

    // Only the given number of bytes is copied, so neither array holds a terminating NUL.
    ByteArray* first = CreateByteArray("first", 5);
    ByteArray* second = CreateByteArray("second!", 7);
    SkinEngine::AttachRes(first, nullptr, 0, 0, 0);
    SkinEngine::AttachRes(second, nullptr, 0, 0, 0);
    const ByteArray* kept = SkinEngine::KeptSkin();
    REQUIRE(kept != nullptr);
    // The kept copy is a new array even after a second call, not the caller's.
    CHECK(kept != second);
    REQUIRE(kept->count == 7u);
    CHECK(std::memcmp(kept->Bytes(), "second!", 7) == 0);
    CHECK(got.attachArguments[0] == Address(second->Bytes()));
    // The caller may free its array at once: the kept copy is independent.
    FreeByteArray(first);
    FreeByteArray(second);
    CHECK(std::memcmp(SkinEngine::KeptSkin()->Bytes(), "second!", 7) == 0);

    // A null skin goes over as a zero address and a zero count, and it drops the kept copy.
    SkinEngine::AttachRes(nullptr, nullptr, 0, 0, 0);
    CHECK(SkinEngine::KeptSkin() == nullptr);
    CHECK(got.attachArguments[0] == 0u);
    CHECK(got.attachArguments[1] == 0u);

    // ReleaseKeptSkin clears the copy by itself, without a further AttachRes.
    SkinEngine::AttachRes(&BuiltInSkin, nullptr, 0, 0, 0);
    SkinEngine::ReleaseKeptSkin();
    CHECK(SkinEngine::KeptSkin() == nullptr);
}

TEST_CASE("SetWindowAlpha hands over window and opacity; the stack stays balanced")
{
    MappedLibrary library(RecordingSkinImage);
    REQUIRE(library.loaded);
    Received& got = library.Recorded();

    HWND window = GetDesktopWindow();
    // The recording exports store the stack pointer they see on entry. Equal values across calls
    // show the caller's stack ends each call where it began.
    uintptr_t alphaStacks[3] = {}, attachStacks[3] = {};
    for (int i = 0; i < 3; ++i) {
        // 0xA1FA is the recording SetWindowAlpha export's result. The desktop window serves only
        // as a valid handle.
        CHECK(SkinEngine::SetWindowAlpha(window, 240) == 0xA1FAu);
        alphaStacks[i] = got.alphaStack;
        SkinEngine::AttachRes(&BuiltInSkin, nullptr, 0, 0, 0);
        attachStacks[i] = got.attachStack;
    }
    CHECK(got.alphaCalls == 3u);
    CHECK(got.alphaArguments[0] == Address(window));
    CHECK(got.alphaArguments[1] == 240u);
    // A callee that pops fewer arguments than were pushed must not shift the
    // caller's stack from one call to the next.
    CHECK(alphaStacks[0] == alphaStacks[1]);
    CHECK(alphaStacks[1] == alphaStacks[2]);
    CHECK(attachStacks[0] == attachStacks[2]);
}

TEST_CASE("a library without the exports turns both calls into no-ops")
{
    MappedLibrary library(NoSkinExportsImage);
    REQUIRE(library.loaded);
    // Whatever the arguments, a missing export gives 0.
    CHECK(SkinEngine::AttachRes(&BuiltInSkin, nullptr, 1, 2, 3) == 0u);
    CHECK(SkinEngine::KeptSkin() != nullptr); // the copy is kept all the same
    CHECK(SkinEngine::SetWindowAlpha(GetDesktopWindow(), 240) == 0u);
}

TEST_CASE("exports are looked up at every call, also after the image changed")
{
    MappedLibrary library(RecordingSkinImage);
    REQUIRE(library.loaded);
    CHECK(SkinEngine::SetWindowAlpha(GetDesktopWindow(), 1) == 0xA1FAu);
    // Loading into the same object swaps the image under the engine. The results below change only
    // because no export address is cached between calls.
    REQUIRE(SkinLibrary->Load(&NoSkinExportsImage));
    CHECK(SkinEngine::SetWindowAlpha(GetDesktopWindow(), 1) == 0u);
    CHECK(SkinEngine::AttachRes(&BuiltInSkin, nullptr, 0, 0, 0) == 0u);

    // An object holding no image at all.
    SkinLibrary->Free();
    // With no image at all, both calls still return 0 rather than failing.
    CHECK(SkinEngine::AttachRes(&BuiltInSkin, nullptr, 0, 0, 0) == 0u);
    CHECK(SkinEngine::SetWindowAlpha(GetDesktopWindow(), 1) == 0u);
}
