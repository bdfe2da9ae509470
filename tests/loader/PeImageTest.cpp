// The byte-level PE routines on their own: no memory is mapped and nothing is
// loaded here.
#include <doctest/doctest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader/PeImage.h"
#include "tests/loader/LoaderTestSupport.h"

using namespace loadertest;

namespace {

struct SectionShape {
    uint32_t virtualSize, virtualAddress, rawLength, rawOffset;
};

// A bare image: DOS header with e_lfanew 64, NT headers, the sections' headers,
// then file bytes up to fileLength (raw data filled with the section index + 1).
std::vector<uint8_t> MakeImage(const std::vector<SectionShape>& sections, uint32_t fileLength,
                               uint32_t sizeOfImage = 0x1000, uint32_t alignment = 0x1000)
{
    std::vector<uint8_t> image(fileLength, 0);
    image[0] = 'M';
    image[1] = 'Z';
    PutU32(image, 60, 64);
    PutU32(image, 64, kNtSignature);
    PutU16(image, 64 + kNtSectionCountOffset, static_cast<uint16_t>(sections.size()));
    PutU16(image, 64 + kNtCharacteristicsOffset, kFileExecutableImage | kFileDll);
    PutU32(image, 64 + kNtImageBaseOffset, 0x10000000);
    PutU32(image, 64 + kNtSectionAlignmentOffset, alignment);
    PutU32(image, 64 + kNtSizeOfImageOffset, sizeOfImage);
    for (size_t i = 0; i < sections.size(); ++i) {
        uint32_t h = 64 + kNtHeadersLength + kSectionHeaderLength * static_cast<uint32_t>(i);
        PutU32(image, h + 8, sections[i].virtualSize);
        PutU32(image, h + 12, sections[i].virtualAddress);
        PutU32(image, h + 16, sections[i].rawLength);
        PutU32(image, h + 20, sections[i].rawOffset);
        for (uint32_t k = 0; k < sections[i].rawLength && sections[i].rawOffset + k < fileLength; ++k)
            image[sections[i].rawOffset + k] = static_cast<uint8_t>(i + 1);
    }
    return image;
}

ImageVerdict Validate(const std::vector<uint8_t>& image, ImageLayout& layout)
{
    return ValidateImage(image.data(), static_cast<uint32_t>(image.size()), layout);
}

} // namespace

TEST_CASE("AlignUp rounds up, treats alignment 0 as 1 and never wraps")
{
    struct Case {
        uint64_t value;
        uint32_t alignment;
        uint64_t expected;
    };
    for (const Case& c : {Case{0, 0x1000, 0}, Case{1, 0x1000, 0x1000}, Case{0x1000, 0x1000, 0x1000},
                          Case{5, 0, 5}, Case{7, 3, 9}, Case{0xFFFFFFFF, 0x1000, 0x100000000ull}}) {
        CAPTURE(c.value);
        CHECK(AlignUp(c.value, c.alignment) == c.expected);
    }
}

TEST_CASE("only the canonical decimal form of a 32-bit integer is an ordinal")
{
    struct Case {
        const char* text;
        bool ordinal;
        int32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {"-5", true, -5},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"012", false, 0},
        {"+12", false, 0},
        {" 12", false, 0},
        {"12a", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"-0", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"Add", false, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.text));
        int32_t value = 0;
        CHECK(ParseOrdinalText(c.text, value) == c.ordinal);
        if (c.ordinal)
            CHECK(value == c.value);
    }
    int32_t value;
    CHECK_FALSE(ParseOrdinalText(nullptr, value));
}

TEST_CASE("each header check refuses with the values it compared, in load order")
{
    const uint32_t headers = 64 + kNtHeadersLength + kSectionHeaderLength; // one section
    const std::vector<uint8_t> good = MakeImage({{0x100, 0x1000, 0x200, 0x200}}, 0x400);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
        ImageCheck check;
        uint64_t value;
        uint64_t limit;
    };
    const Case cases[] = {
        {"63 bytes", [](std::vector<uint8_t>& i) { i.resize(63); }, ImageCheck::TooShort, 63, 64},
        {"64 bytes of MZ", [](std::vector<uint8_t>& i) { i.resize(64); }, ImageCheck::NtHeadersOutside,
         64 + 248, 64},
        {"e_magic", [](std::vector<uint8_t>& i) { i[0] = 'Z'; }, ImageCheck::NotMz, 0x5A5A, kDosMagic},
        {"e_lfanew near 4 GiB", [](std::vector<uint8_t>& i) { PutU32(i, 60, 0xFFFFFFFFu); },
         ImageCheck::NtHeadersOutside, 0xFFFFFFFFull + 248, 0x400},
        {"signature", [](std::vector<uint8_t>& i) { i[66] = 1; }, ImageCheck::NotPe, 0x14550, kNtSignature},
        {"not executable",
         [](std::vector<uint8_t>& i) { PutU16(i, 64 + kNtCharacteristicsOffset, kFileDll); },
         ImageCheck::NotExecutableImage, kFileDll, kFileExecutableImage},
        {"65535 sections", [](std::vector<uint8_t>& i) { PutU16(i, 64 + kNtSectionCountOffset, 0xFFFF); },
         ImageCheck::SectionTableOutside, 64 + 248 + 40ull * 0xFFFF, 0x400},
        {"raw data one byte past the end", [](std::vector<uint8_t>& i) { PutU32(i, 64 + 248 + 20, 0x201); },
         ImageCheck::RawDataOutside, 0x401, 0x400},
        {"raw data end beyond 32 bits",
         [](std::vector<uint8_t>& i) { PutU32(i, 64 + 248 + 20, 0xFFFFFFFFu); }, ImageCheck::RawDataOutside,
         0xFFFFFFFFull + 0x200, 0x400},
        {"size 0",
         [](std::vector<uint8_t>& i) {
             PutU32(i, 64 + kNtSizeOfImageOffset, 0);
             PutU16(i, 64 + kNtSectionCountOffset, 0);
         },
         ImageCheck::SizeZero, 0, 0},
        {"SizeOfImage above the cap",
         [](std::vector<uint8_t>& i) { PutU32(i, 64 + kNtSizeOfImageOffset, kMaxImageLength + 1); },
         ImageCheck::TooLarge, kMaxImageLength + 1ull, kMaxImageLength},
        {"virtual size at 4 GiB", [](std::vector<uint8_t>& i) { PutU32(i, 64 + 248 + 8, 0xFFFFFFFFu); },
         ImageCheck::TooLarge, 0x100001000ull, kMaxImageLength},
        {"entry at the image end",
         [](std::vector<uint8_t>& i) { PutU32(i, 64 + kNtEntryPointOffset, 0x2000); },
         ImageCheck::EntryOutside, 0x2000, 0x2000},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto image = good;
        c.edit(image);
        ImageLayout layout;
        ImageVerdict verdict = Validate(image, layout);
        CHECK(verdict.check == c.check);
        CHECK(verdict.value == c.value);
        CHECK(verdict.limit == c.limit);
        CHECK(!DescribeVerdict(verdict).empty());
    }
    ImageLayout layout;
    CHECK(Validate(good, layout).check == ImageCheck::Accepted);
    CHECK(layout.headerLength == headers);
    CHECK(layout.imageLength == 0x2000);
}

TEST_CASE("the bounds checks are exact: a section table ending at the data's end passes")
{
    const uint32_t end = 64 + kNtHeadersLength + kSectionHeaderLength;
    auto image = MakeImage({{0x10, 0x1000, 0, 0}}, end);
    ImageLayout layout;
    CHECK(Validate(image, layout).check == ImageCheck::Accepted);
    image.pop_back();
    CHECK(Validate(image, layout).check == ImageCheck::SectionTableOutside);
}

TEST_CASE("the mapped layout: raw data copied whole, the region grows for it, and the rest is zero")
{
    // Section 0: raw data longer than its virtual size and than SizeOfImage allows.
    // Section 1: no raw data. The file has junk between the section table and the first raw data.
    auto image = MakeImage({{0x10, 0x1000, 0x1800, 0x400}, {0x100, 0x3000, 0, 0}}, 0x1C00, 0x1000);
    for (uint32_t k = 64 + kNtHeadersLength + 2 * kSectionHeaderLength; k < 0x400; ++k)
        image[k] = 0xEE;
    ImageLayout layout;
    REQUIRE(Validate(image, layout).check == ImageCheck::Accepted);
    CHECK(layout.imageLength == 0x4000); // section 1 ends at 0x3100, aligned 0x4000

    std::vector<uint8_t> mapped(layout.imageLength, 0);
    CopyImageInto(image.data(), layout, mapped.data());
    CHECK(std::memcmp(mapped.data(), image.data(), layout.headerLength) == 0);
    CHECK(mapped[layout.headerLength] == 0); // junk after the table is not copied
    CHECK(mapped[0x1000] == 1);
    CHECK(mapped[0x1000 + 0x17FF] == 1); // past the virtual size, still copied
    CHECK(mapped[0x1000 + 0x1800] == 0);
    CHECK(mapped[0x3000] == 0);
}

TEST_CASE("relocation adds the delta to HIGHLOW targets only, inside the directory, and refuses wild targets")
{
    std::vector<uint8_t> image(0x400, 0);
    // Block 1 at 0x100: page 0x200, HIGHLOW 0x10, ABSOLUTE 0x20, type 10 at 0x30.
    PutU32(image, 0x100, 0x200);
    PutU32(image, 0x104, 14);
    PutU16(image, 0x108, 0x3010);
    PutU16(image, 0x10A, 0x0020);
    PutU16(image, 0x10C, 0xA030);
    PutU32(image, 0x210, 0x11111111);
    PutU32(image, 0x220, 0x22222222);
    PutU32(image, 0x230, 0x33333333);
    // Block 2 at 0x10E: page 0x200, HIGHLOW 0x220.
    PutU32(image, 0x10E, 0x200);
    PutU32(image, 0x112, 10);
    PutU16(image, 0x116, 0x3020);

    auto relocated = image;
    auto outcome = ApplyRelocations(relocated.data(), 0x400, {0x100, 14 + 10}, 0x1000);
    CHECK(outcome.fault == RelocationFault::None);
    CHECK(GetU32(relocated, 0x210) == 0x11112111);
    CHECK(GetU32(relocated, 0x220) == 0x22223222);
    CHECK(GetU32(relocated, 0x230) == 0x33333333);

    SUBCASE("the directory's end stops the walk before block 2")
    {
        auto copy = image;
        CHECK(ApplyRelocations(copy.data(), 0x400, {0x100, 14}, 0x1000).fault == RelocationFault::None);
        CHECK(GetU32(copy, 0x220) == 0x22222222);
    }
    SUBCASE("a SizeOfBlock below 8 ends the walk")
    {
        auto copy = image;
        PutU32(copy, 0x104, 0);
        CHECK(ApplyRelocations(copy.data(), 0x400, {0x100, 0x7FFFFFFF}, 0x1000).fault ==
              RelocationFault::None);
        CHECK(GetU32(copy, 0x210) == 0x11111111);
    }
    SUBCASE("a target whose 4 bytes pass the end is refused")
    {
        auto copy = image;
        PutU32(copy, 0x10E, 0x3F0);
        PutU16(copy, 0x116, 0x300D); // 0x3FD..0x400
        auto bad = ApplyRelocations(copy.data(), 0x400, {0x100, 24}, 1);
        CHECK(bad.fault == RelocationFault::TargetOutside);
        CHECK(bad.blockRva == 0x10E);
        CHECK(bad.targetRva == 0x3FD);
    }
    SUBCASE("a block longer than the directory is refused")
    {
        auto copy = image;
        CHECK(ApplyRelocations(copy.data(), 0x400, {0x100, 10}, 1).fault ==
              RelocationFault::BlockPastDirectory);
    }
    SUBCASE("a directory past the image is refused")
    {
        auto copy = image;
        CHECK(ApplyRelocations(copy.data(), 0x400, {0x3FC, 8}, 1).fault == RelocationFault::BlockOutside);
    }
}

namespace {

// Records what the import walk asks for and answers from a table.
class TableSource : public ImportSource {
public:
    std::vector<std::string> asked;
    std::string refuseLibrary;
    std::string missingFunction;

    bool OpenLibrary(const char* libraryName) override
    {
        asked.push_back(std::string("open ") + libraryName);
        return refuseLibrary != libraryName;
    }
    uint32_t Resolve(const ImportRequest& r) override
    {
        std::string name = r.functionName ? r.functionName : "#" + std::to_string(r.ordinal);
        asked.push_back(name);
        return name == missingFunction ? 0 : 0xA0000000u + static_cast<uint32_t>(asked.size());
    }
};

} // namespace

TEST_CASE("the import walk reads names and ordinals from the import address table and fills it")
{
    auto file = ReadFixture("loader_basic.dll");
    ImageLayout layout;
    REQUIRE(Validate(file, layout).check == ImageCheck::Accepted);
    std::vector<uint8_t> mapped(layout.imageLength, 0);
    CopyImageInto(file.data(), layout, mapped.data());
    const uint32_t targetSlots = GetU32(mapped, layout.imports.rva + kImportDescriptorLength + 16);

    auto image = mapped;
    TableSource source;
    ImportOutcome outcome = BindImportTable(image.data(), layout.imageLength, layout.imports.rva, source);
    CHECK(outcome.fault == ImportFault::None);
    std::vector<std::string> expected = {
        "open KERNEL32.dll", "GetCurrentProcessId", "open loader_target.dll", "RecordEntry", "Triple", "#7"};
    CHECK(source.asked == expected);
    CHECK(GetU32(image, targetSlots) == 0xA0000004u);
    CHECK(GetU32(image, targetSlots + 8) == 0xA0000006u);
    CHECK(GetU32(image, targetSlots + 12) == 0);

    SUBCASE("a missing function stops the walk and is named")
    {
        auto copy = mapped;
        TableSource missing;
        missing.missingFunction = "#7";
        ImportOutcome o = BindImportTable(copy.data(), layout.imageLength, layout.imports.rva, missing);
        CHECK(o.fault == ImportFault::FunctionMissing);
        CHECK(o.libraryName == "loader_target.dll");
        CHECK(o.ordinal == 7);
        CHECK(DescribeImportOutcome(o) == "the imported ordinal loader_target.dll!#7 was not found");
    }
    SUBCASE("a library that cannot be opened stops the walk before its functions")
    {
        auto copy = mapped;
        TableSource refusing;
        refusing.refuseLibrary = "KERNEL32.dll";
        ImportOutcome o = BindImportTable(copy.data(), layout.imageLength, layout.imports.rva, refusing);
        CHECK(o.fault == ImportFault::LibraryMissing);
        CHECK(refusing.asked == std::vector<std::string>{"open KERNEL32.dll"});
    }
    SUBCASE("a library name running to the image end without a NUL is refused")
    {
        auto copy = mapped;
        std::memset(copy.data() + copy.size() - 8, 'x', 8);
        PutU32(copy, layout.imports.rva + 12, static_cast<uint32_t>(copy.size()) - 8);
        TableSource any;
        CHECK(BindImportTable(copy.data(), layout.imageLength, layout.imports.rva, any).fault ==
              ImportFault::LibraryNameOutside);
        CHECK(any.asked.empty());
    }
}
