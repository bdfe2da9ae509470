// The skin reader against the built-in skin and a table of broken ones, and
// the caption geometry: no windows needed.
#include <doctest/doctest.h>

#include <cstring>
#include <vector>

#include "resources/skin/SkinData.h"
#include "velmor/CaptionLayout.h"
#include "velmor/SkinFormat.h"

using namespace velmor;

namespace {

using Bytes = std::vector<uint8_t>;

// Each case works on its own vector copy, so a spoiled case never touches the shared BuiltInSkin.
Bytes BuiltIn() { return Bytes(BuiltInSkin.Bytes(), BuiltInSkin.Bytes() + BuiltInSkin.count); }

// The caller keeps at + 4 within the buffer. memcpy avoids unaligned access and reads in host
// order, which is little-endian on Windows, as b[6] | b[7] << 8 below is.
uint32_t U32(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Offset of a section's data in the built-in skin, found through its table.
size_t SectionOffset(const Bytes& b, const char* tag)
{
    // The section count is the 16-bit little-endian value at bytes 6 and 7. The table starts at
    // byte 16, with 12-byte entries of tag, offset and length.
    uint32_t count = b[6] | b[7] << 8;
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(b.data() + 16 + i * 12, tag, 4) == 0)
            return U32(b, 16 + i * 12 + 4);
    // FAIL ends the test; the return only satisfies the compiler.
    FAIL("no section ", tag);
    return 0;
}

// This returns the entry's own position, so that a case can rewrite its offset at +4 or its length
// at +8.
size_t SectionEntry(const Bytes& b, const char* tag)
{
    uint32_t count = b[6] | b[7] << 8;
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(b.data() + 16 + i * 12, tag, 4) == 0)
            return 16 + i * 12;
    FAIL("no section ", tag);
    return 0;
}

bool Parses(const Bytes& b)
{
    Skin skin;
    // Filling the output with 0x5A makes any write by a refused parse show up in the comparison
    // below, even a write of zero.
    std::memset(&skin, 0x5A, sizeof skin);
    Skin before = skin;
    bool ok = ParseSkin(b.data(), uint32_t(b.size()), &skin);
    if (!ok)
        CHECK_MESSAGE(std::memcmp(&skin, &before, sizeof skin) == 0,
                      "a refused skin must leave the output alone");
    return ok;
}

} // namespace

TEST_CASE("the built-in skin is accepted and carries its designed values")
{
    Bytes b = BuiltIn();
    Skin skin = {};
    REQUIRE(ParseSkin(b.data(), uint32_t(b.size()), &skin));
    CHECK(std::memcmp(b.data(), ".VSK", 4) == 0);
    // A COLORREF keeps red in the low byte, so #35607F reads as 0x7F6035.
    CHECK(skin.colors[ColorCaptionBack] == 0x7F6035u); // #35607F as COLORREF
    CHECK(skin.colors[ColorClientBack] == 0xF7F5F3u);
    CHECK(skin.metrics[MetricGlyphBoxWidth] == 32);
    CHECK(skin.fonts[FontCaption].height == -12);
    CHECK(std::strcmp(skin.fonts[FontCaption].face, "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA") ==
          0); // 微软雅黑 in GBK
}

TEST_CASE("the dark skin is accepted and shares the built-in skin's geometry and type")
{
    Skin light = {}, dark = {};
    REQUIRE(ParseSkin(BuiltInSkin.Bytes(), BuiltInSkin.count, &light));
    REQUIRE(ParseSkin(BuiltInDarkSkin.Bytes(), BuiltInDarkSkin.count, &dark));
    CHECK(dark.colors[ColorCaptionBack] == 0x523A1Fu); // #1F3A52
    CHECK(dark.colors[ColorClientBack] == 0x26221Eu);  // #1E2226
    CHECK(dark.colors[ColorClientText] == 0xEBE7E3u);  // #E3E7EB
    // The hint stays black on the light skin.
    CHECK(light.colors[ColorClientText] == 0u);
    for (uint32_t i = 0; i < SkinMetricCount; ++i)
        CHECK(dark.metrics[i] == light.metrics[i]);
    for (uint32_t i = 0; i < SkinFontCount; ++i) {
        CHECK(dark.fonts[i].height == light.fonts[i].height);
        CHECK(dark.fonts[i].weight == light.fonts[i].weight);
        CHECK(std::strcmp(dark.fonts[i].face, light.fonts[i].face) == 0);
    }
}

TEST_CASE("malformed skins are refused")
{
    struct Case {
        const char* name;
        void (*spoil)(Bytes&);
    };
    // Each case spoils one field of a fresh built-in copy. Parses then checks both the refusal and
    // that the output is left untouched.
    static const Case cases[] = {
        {"bad magic", [](Bytes& b) { b[1] = 'X'; }},
        {"bad version", [](Bytes& b) { b[4] = 2; }},
        {"version zero", [](Bytes& b) { b[4] = 0; }},
        {"no sections", [](Bytes& b) { b[6] = 0; }},
        {"absurd section count",
         [](Bytes& b) {
             // A count of 65535 entries puts the table far past the end of the data.
             b[6] = 0xFF;
             b[7] = 0xFF;
         }},
        {"truncated by one byte", [](Bytes& b) { b.pop_back(); }},
        {"truncated inside the table", [](Bytes& b) { b.resize(20); }},
        {"truncated inside the header", [](Bytes& b) { b.resize(15); }},
        {"empty", [](Bytes& b) { b.clear(); }},
        {"trailing bytes", [](Bytes& b) { b.push_back(0); }},
        {"declared length past the end", [](Bytes& b) { PutU32(b, 8, U32(b, 8) + 100); }},
        {"reserved field set", [](Bytes& b) { b[12] = 1; }},
        {"section offset past the end", [](Bytes& b) { PutU32(b, SectionEntry(b, "COLR") + 4, 0x10000); }},
        {"section offset inside the table", [](Bytes& b) { PutU32(b, SectionEntry(b, "METR") + 4, 4); }},
        {"section length past the end", [](Bytes& b) { PutU32(b, SectionEntry(b, "FONT") + 8, 0x7FFFFFFF); }},
        {"offset plus length wraps around",
         [](Bytes& b) {
             // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would pass an end check that only
             // adds and compares.
             PutU32(b, SectionEntry(b, "COLR") + 4, 0xFFFFFFF0u);
             PutU32(b, SectionEntry(b, "COLR") + 8, 0x20);
         }},
        {"absurd colour count", [](Bytes& b) { PutU32(b, SectionOffset(b, "COLR"), 0x40000000u); }},
        {"colour count one short",
         [](Bytes& b) { PutU32(b, SectionOffset(b, "COLR"), U32(b, SectionOffset(b, "COLR")) - 1); }},
        {"absurd metric count", [](Bytes& b) { PutU32(b, SectionOffset(b, "METR"), 0xFFFFFFFFu); }},
        {"absurd font count", [](Bytes& b) { PutU32(b, SectionOffset(b, "FONT"), 1000); }},
        {"unknown colour id", [](Bytes& b) { PutU32(b, SectionOffset(b, "COLR") + 4, 999); }},
        {"colour id zero", [](Bytes& b) { PutU32(b, SectionOffset(b, "COLR") + 4, 0); }},
        {"duplicate colour id", [](Bytes& b) { PutU32(b, SectionOffset(b, "COLR") + 12, 1); }},
        {"colour with an alpha byte", [](Bytes& b) { PutU32(b, SectionOffset(b, "COLR") + 8, 0xFF000000u); }},
        {"metric out of range", [](Bytes& b) { PutU32(b, SectionOffset(b, "METR") + 8, 100000); }},
        {"negative metric", [](Bytes& b) { PutU32(b, SectionOffset(b, "METR") + 8, 0xFFFFFFFFu); }},
        {"face length past the section", [](Bytes& b) { PutU32(b, SectionOffset(b, "FONT") + 4 + 12, 30); }},
        {"absurd face length", [](Bytes& b) { PutU32(b, SectionOffset(b, "FONT") + 4 + 12, 0xFFFFFFF0u); }},
        {"font height zero", [](Bytes& b) { PutU32(b, SectionOffset(b, "FONT") + 4 + 4, 0); }},
        {"NUL inside a face name", [](Bytes& b) { b[SectionOffset(b, "FONT") + 4 + 16] = 0; }},
        {"a section given twice",
         [](Bytes& b) { std::memcpy(b.data() + SectionEntry(b, "FONT"), "METR", 4); }},
        {"a section missing", [](Bytes& b) { std::memcpy(b.data() + SectionEntry(b, "FONT"), "XTRA", 4); }},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Bytes b = BuiltIn();
        c.spoil(b);
        CHECK_FALSE(Parses(b));
    }
    Skin skin;
    // Null data with a nonzero size is refused.
    CHECK_FALSE(ParseSkin(nullptr, 100, &skin));
}

TEST_CASE("every cut of the built-in skin is refused without reading past it")
{
    Bytes whole = BuiltIn();
    // Each length from 0 up to one byte short of the whole skin is tried.
    for (size_t length = 0; length < whole.size(); ++length) {
        // An exact-size heap block, so that a read past the end is a real fault.
        Bytes cut(whole.begin(), whole.begin() + length);
        cut.shrink_to_fit();
        CAPTURE(length);
        CHECK_FALSE(Parses(cut));
    }
}

TEST_CASE("an unknown section is skipped when its bounds are sound")
{
    Bytes b = BuiltIn();
    // Rename the font section and append a fresh copy of it under a new entry.
    size_t entry = SectionEntry(b, "FONT");
    // The section's bounds are read before the rename, so that its bytes can be copied out.
    uint32_t offset = U32(b, entry + 4), length = U32(b, entry + 8);
    Bytes font(b.begin() + offset, b.begin() + offset + length);
    std::memcpy(b.data() + entry, "NOTE", 4);
    uint16_t count = uint16_t(b[6] | b[7] << 8);
    // Insert a table entry: shift every section offset by 12.
    for (uint32_t i = 0; i < count; ++i)
        PutU32(b, 16 + i * 12 + 4, U32(b, 16 + i * 12 + 4) + 12);
    Bytes added(12);
    std::memcpy(added.data(), "FONT", 4);
    b.insert(b.begin() + 16 + count * 12, added.begin(), added.end());
    // The new section's offset is taken after the table insert, at the current end of the data.
    uint32_t fontAt = uint32_t(b.size());
    b.insert(b.end(), font.begin(), font.end());
    PutU32(b, 16 + count * 12 + 4, fontAt);
    PutU32(b, 16 + count * 12 + 8, length);
    // Only byte 6 is written, which relies on the count staying below 256.
    b[6] = uint8_t(count + 1);
    // The declared length must equal the new size, or the skin is refused as trailing or
    // truncated.
    PutU32(b, 8, uint32_t(b.size()));
    // The renamed NOTE section passes its bounds checks and is skipped. The appended FONT copy
    // supplies the fonts.
    CHECK(Parses(b));
}

TEST_CASE("caption geometry: parts from the right, hit-testing by part")
{
    Skin skin = {};
    REQUIRE(ParseSkin(BuiltInSkin.Bytes(), BuiltInSkin.count, &skin));
    const int box = skin.metrics[MetricGlyphBoxWidth];
    const int frame = skin.metrics[MetricFrameWidth];

    // The main window: 300 wide, client area starting 23 pixels down, no maximise box.
    CaptionLayout layout = LayOutCaption({300, 23, true, true, false, true}, skin);
    // With the built-in frame 1 and box 32, close spans x 267 to 298, since its right edge 299 is
    // exclusive. Minimize spans 235 to 266.
    CHECK(layout.close.right == 300 - frame);
    CHECK(layout.close.left == 300 - frame - box);
    CHECK(layout.maximize.Empty());
    CHECK(layout.minimize.right == layout.close.left);
    CHECK(layout.band.bottom == 23);
    CHECK(layout.icon.right <= layout.text.left);
    CHECK(layout.text.right <= layout.minimize.left);

    struct Hit {
        int x, y;
        CaptionPart part;
    };
    // The hits check the box edges: 298 and 267 fall in close, 266 and 235 in minimize, and 234 in
    // the plain caption. A left edge belongs to its part, a right edge does not.
    const Hit hits[] = {
        {299 - frame, 10, PartClose},
        {300 - frame - box, 10, PartClose},
        {299 - frame - box, 10, PartMinimize},
        {300 - frame - 2 * box, 10, PartMinimize},
        {299 - frame - 2 * box, 10, PartCaption},
        {layout.icon.left + 1, layout.icon.top + 1, PartIcon},
        {100, 10, PartCaption},
        {100, 23, PartNone}, // client area
        {100, 0, PartNone},  // outer frame line
        {-1, 10, PartNone},
        {300, 10, PartNone},
    };
    for (const Hit& h : hits) {
        CAPTURE(h.x);
        CAPTURE(h.y);
        CHECK(HitCaption(layout, h.x, h.y) == h.part);
    }

    // No system menu: no icon, no boxes; the text takes the band.
    CaptionLayout bare = LayOutCaption({300, 23, false, false, false, false}, skin);
    CHECK(bare.close.Empty());
    CHECK(bare.icon.Empty());
    // Without boxes, the band's right end hit-tests as plain caption.
    CHECK(HitCaption(bare, 299 - frame, 10) == PartCaption);

    // A window too narrow for its boxes never yields boxes outside the band.
    CaptionLayout narrow = LayOutCaption({40, 23, true, true, true, true}, skin);
    for (const Box* b : {&narrow.close, &narrow.maximize, &narrow.minimize})
        CHECK((b->Empty() || (b->left >= narrow.band.left && b->right <= narrow.band.right)));
    // No caption band at all.
    CHECK(LayOutCaption({300, 0, true, true, true, true}, skin).band.Empty());
}
