// The byte-level PE routines on their own: no memory is mapped and nothing is
// loaded here.
#include <doctest/doctest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader/PeExports.h"
#include "loader/PeImage.h"
#include "loader/PeImports.h"
#include "loader/PeTls.h"
#include "loader/RefusalText.h"
#include "tests/loader/HeaderFields.h"
#include "tests/loader/ImageBytes.h"

using namespace loadertest;

namespace {

// Describes one section header for MakeImage, with fields in the order they are written;
// characteristics defaults to readable so that most cases get a plain read-only section.
struct SectionShape {
    uint32_t virtualSize, virtualAddress, rawLength, rawOffset;
    uint32_t characteristics = IMAGE_SCN_MEM_READ;
};

// The e_lfanew value: the NT headers start right after the 64-byte DOS header.
constexpr uint32_t kNt = 64;
// The section table follows the NT headers at 64 + 248 = 312 (0x138), so an image with one 40-byte
// section header has headers ending at 0x160.
constexpr uint32_t kTable = kNt + sizeof(IMAGE_NT_HEADERS32);

// File position of a file-header field: the NT headers' start plus the 4-byte signature that
// precedes the file header.
uint32_t FileField(size_t offset)
{
    return kNt + offsetof(IMAGE_NT_HEADERS32, FileHeader) + uint32_t(offset);
}
// File position of an optional-header field: 64 + 4 + 20 = 88 plus the field's offset.
uint32_t OptionalAt(size_t offset)
{
    return kNt + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + uint32_t(offset);
}
// File position of a field of the i-th section header, e.g. SectionAt(1, 0) = 0x138 + 40 = 0x160.
uint32_t SectionAt(uint32_t i, size_t offset)
{
    return kTable + sizeof(IMAGE_SECTION_HEADER) * i + uint32_t(offset);
}

// A bare image: DOS header with e_lfanew 64, NT headers, the sections' headers,
// then file bytes up to fileLength (raw data filled with the section index + 1).
std::vector<uint8_t> MakeImage(const std::vector<SectionShape>& sections, uint32_t fileLength,
                               uint32_t sizeOfImage = 0x2000, uint32_t alignment = 0x1000)
{
    // Starts from zeros, so every field not written below is 0, including all data directories.
    std::vector<uint8_t> image(fileLength, 0);
    PutU16(image, offsetof(IMAGE_DOS_HEADER, e_magic), IMAGE_DOS_SIGNATURE);
    PutU32(image, offsetof(IMAGE_DOS_HEADER, e_lfanew), kNt);
    PutU32(image, kNt, IMAGE_NT_SIGNATURE);
    PutU16(image, FileField(offsetof(IMAGE_FILE_HEADER, Machine)), IMAGE_FILE_MACHINE_I386);
    PutU16(image, FileField(offsetof(IMAGE_FILE_HEADER, NumberOfSections)),
           static_cast<uint16_t>(sections.size()));
    PutU16(image, FileField(offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)),
           sizeof(IMAGE_OPTIONAL_HEADER32));
    PutU16(image, FileField(offsetof(IMAGE_FILE_HEADER, Characteristics)),
           IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL);
    PutU16(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, Magic)), IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase)), 0x10000000);
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment)), alignment);
    // Sub-page section alignments get an equal FileAlignment, which the validator requires of
    // them; page alignment keeps a 0x200 file alignment.
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, FileAlignment)),
           alignment < 0x1000 ? alignment : 0x200);
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)), sizeOfImage);
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes)),
           IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
    // Writes each section's header and then fills its raw data in the file.
    for (size_t i = 0; i < sections.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i);
        PutU32(image, SectionAt(n, offsetof(IMAGE_SECTION_HEADER, Misc.VirtualSize)),
               sections[i].virtualSize);
        PutU32(image, SectionAt(n, offsetof(IMAGE_SECTION_HEADER, VirtualAddress)),
               sections[i].virtualAddress);
        PutU32(image, SectionAt(n, offsetof(IMAGE_SECTION_HEADER, SizeOfRawData)), sections[i].rawLength);
        PutU32(image, SectionAt(n, offsetof(IMAGE_SECTION_HEADER, PointerToRawData)), sections[i].rawOffset);
        PutU32(image, SectionAt(n, offsetof(IMAGE_SECTION_HEADER, Characteristics)),
               sections[i].characteristics);
        // Stops at fileLength, so a header may describe raw data past the file's end without the
        // fill writing out of bounds; the byte i + 1 tells sections apart from each other and from
        // zero padding.
        for (uint32_t k = 0; k < sections[i].rawLength && sections[i].rawOffset + k < fileLength; ++k)
            image[sections[i].rawOffset + k] = static_cast<uint8_t>(i + 1);
    }
    return image;
}

// Runs ValidateImage over the whole vector, with its length narrowed to 32 bits.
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
    // The last case checks that 0xFFFFFFFF rounds to 0x100000000 in 64 bits instead of wrapping to
    // 0, and 7 with alignment 3 gives 9, so the alignment need not be a power of two.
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
    // Leading zeros, a plus sign, blanks, trailing letters, a bare or lone minus and "-0" are
    // refused, as is anything outside INT32_MIN..INT32_MAX.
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
        // The parsed value is compared only for accepted texts.
        if (c.ordinal)
            CHECK(value == c.value);
    }
    int32_t value;
    CHECK_FALSE(ParseOrdinalText(nullptr, value));
}

TEST_CASE("a forwarder names a library before its last dot, then a name or #ordinal")
{
    struct Case {
        const char* text;
        bool valid;
        const char* library;
        const char* function;
        uint16_t ordinal;
    };
    // The split is at the last dot, so "loader_target.dll.Triple" keeps ".dll" in the library; an
    // ordinal after '#' must be 1..65535 in plain digits, and both the library and the part after
    // the dot must be non-empty.
    const Case cases[] = {
        {"kernel32.VerLanguageNameA", true, "kernel32", "VerLanguageNameA", 0},
        {"loader_target.dll.Triple", true, "loader_target.dll", "Triple", 0},
        {"loader_target.#7", true, "loader_target", "", 7},
        {"x.#65535", true, "x", "", 65535},
        {"x.#65536", false, "", "", 0},
        {"x.#0", false, "", "", 0},
        {"x.#", false, "", "", 0},
        {"x.#7a", false, "", "", 0},
        {"NoDot", false, "", "", 0},
        {".Name", false, "", "", 0},
        {"library.", false, "", "", 0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.text));
        Forwarder forwarder;
        // REQUIRE ends the test at a wrong verdict, before the fields of a forwarder that was
        // never filled are compared.
        REQUIRE(ParseForwarder(c.text, forwarder) == c.valid);
        if (c.valid) {
            CHECK(forwarder.libraryName == c.library);
            CHECK(forwarder.functionName == c.function);
            CHECK(forwarder.ordinal == c.ordinal);
        }
    }
}

TEST_CASE("a forwarder's library names a library by its file name, case aside, .dll when it has no extension")
{
    struct Case {
        const char* forwarderLibrary;
        const char* libraryName;
        bool names;
    };
    // Only the file name after a '\' or '/' is compared, ignoring case; "probe" becomes
    // "probe.dll", which is why it matches neither "probe.exe" nor a bare "probe". A null library
    // name never matches.
    const Case cases[] = {
        {"probe", "probe.dll", true},      {"PROBE", "Probe.DLL", true},
        {"probe.dll", "probe.dll", true},  {"probe", "C:\\windows\\probe.dll", true},
        {"probe", "/lib/probe.dll", true}, {"probe.exe", "probe.exe", true},
        {"probe", "probe.exe", false},     {"prob", "probe.dll", false},
        {"probe.dl", "probe.dll", false},  {"probe", "probe", false},
        {"probe", nullptr, false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.forwarderLibrary));
        CAPTURE(std::string(c.libraryName ? c.libraryName : "(none)"));
        CHECK(ForwarderNamesLibrary(c.forwarderLibrary, c.libraryName) == c.names);
    }
}

TEST_CASE("each header check refuses with the values it compared, in load order")
{
    // One section of 0x100 bytes at RVA 0x1000, with 0x200 raw bytes at file offset 0x200 in a
    // 0x400-byte file; each case edits a copy of it.
    const std::vector<uint8_t> good = MakeImage({{0x100, 0x1000, 0x200, 0x200}}, 0x400);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
        ImageCheck check;
        uint64_t value;
        uint64_t limit;
    };
    // Positions of the header fields that several cases edit, captured by the lambdas below.
    const uint32_t optionalSize = FileField(offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader));
    const uint32_t sizeOfImage = OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage));
    const uint32_t virtualAddress = SectionAt(0, offsetof(IMAGE_SECTION_HEADER, VirtualAddress));
    const uint32_t virtualSize = SectionAt(0, offsetof(IMAGE_SECTION_HEADER, Misc.VirtualSize));
    const uint32_t rawOffset = SectionAt(0, offsetof(IMAGE_SECTION_HEADER, PointerToRawData));
    // Each edit breaks one check while all earlier ones still pass, so the verdict names that
    // check: e.g. 64 bytes hold the DOS header but not the 24 bytes of signature and file header
    // at 64, and 'ZZ' reads as e_magic 0x5A5A. Sums such as 0xFFFFFFFF + 24 are reported in 64
    // bits, without wrapping.
    const Case cases[] = {
        {"63 bytes", [](std::vector<uint8_t>& i) { i.resize(63); }, ImageCheck::TooShort, 63, 64},
        {"64 bytes of MZ", [](std::vector<uint8_t>& i) { i.resize(64); }, ImageCheck::NtHeadersOutside,
         64 + 24, 64},
        {"e_magic", [](std::vector<uint8_t>& i) { i[0] = 'Z'; }, ImageCheck::NotMz, 0x5A5A,
         IMAGE_DOS_SIGNATURE},
        {"e_lfanew near 4 GiB", [](std::vector<uint8_t>& i) { PutU32(i, 60, 0xFFFFFFFFu); },
         ImageCheck::NtHeadersOutside, 0xFFFFFFFFull + 24, 0x400},
        {"signature", [](std::vector<uint8_t>& i) { i[kNt + 2] = 1; }, ImageCheck::NotPe, 0x14550,
         IMAGE_NT_SIGNATURE},
        {"a 64-bit machine",
         [](std::vector<uint8_t>& i) { PutU16(i, FileField(offsetof(IMAGE_FILE_HEADER, Machine)), 0x8664); },
         ImageCheck::WrongMachine, 0x8664, IMAGE_FILE_MACHINE_I386},
        {"optional header below its fixed fields",
         [&](std::vector<uint8_t>& i) { PutU16(i, optionalSize, 0x5F); }, ImageCheck::OptionalHeaderShort,
         0x5F, 0x60},
        {"optional header past the data", [&](std::vector<uint8_t>& i) { PutU16(i, optionalSize, 0xFFFF); },
         ImageCheck::OptionalHeaderOutside, kNt + 24 + 0xFFFFull, 0x400},
        {"PE32+ magic",
         [](std::vector<uint8_t>& i) {
             // 0x20B is the PE32+ optional-header magic, refused by this 32-bit validator.
             PutU16(i, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, Magic)), 0x20B);
         },
         ImageCheck::WrongMagic, 0x20B, IMAGE_NT_OPTIONAL_HDR32_MAGIC},
        {"not executable",
         [](std::vector<uint8_t>& i) {
             // Keeps IMAGE_FILE_DLL but clears IMAGE_FILE_EXECUTABLE_IMAGE.
             PutU16(i, FileField(offsetof(IMAGE_FILE_HEADER, Characteristics)), IMAGE_FILE_DLL);
         },
         ImageCheck::NotExecutableImage, IMAGE_FILE_DLL, IMAGE_FILE_EXECUTABLE_IMAGE},
        {"65535 sections",
         [](std::vector<uint8_t>& i) {
             // 65535 headers would reach 0x138 + 40 * 0xFFFF, far beyond the 0x400-byte file.
             PutU16(i, FileField(offsetof(IMAGE_FILE_HEADER, NumberOfSections)), 0xFFFF);
         },
         ImageCheck::SectionTableOutside, kTable + 40ull * 0xFFFF, 0x400},
        {"sub-page sections with another file alignment",
         [](std::vector<uint8_t>& i) {
             // SectionAlignment 0x100 is below a page while FileAlignment stays 0x200 from
             // MakeImage, so the two differ.
             PutU32(i, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment)), 0x100);
         },
         ImageCheck::FileAlignmentMismatch, 0x200, 0x100},
        {"SizeOfImage above the cap",
         [&](std::vector<uint8_t>& i) { PutU32(i, sizeOfImage, kMaxImageLength + 1); }, ImageCheck::TooLarge,
         kMaxImageLength + 0x1000ull, kMaxImageLength},
        {"SizeOfImage 0", [&](std::vector<uint8_t>& i) { PutU32(i, sizeOfImage, 0); },
         ImageCheck::ImageBelowHeaders, 0, kTable + 40},
        {"section off a page",
         [&](std::vector<uint8_t>& i) {
             // 0x1010 is not a multiple of kPageLength, the limit the verdict reports.
             PutU32(i, virtualAddress, 0x1010);
             PutU32(i, sizeOfImage, 0x4000); // room for the pages it reaches into
         },
         ImageCheck::SectionMisaligned, 0x1010, kPageLength},
        {"section in the headers", [&](std::vector<uint8_t>& i) { PutU32(i, virtualAddress, 0); },
         ImageCheck::SectionInHeaders, 0, 0x1000},
        {"section one byte past SizeOfImage's last page",
         [&](std::vector<uint8_t>& i) { PutU32(i, virtualSize, 0x1001); }, ImageCheck::SectionPastImage,
         0x3000, 0x2000},
        {"pages up to 4 GiB", [&](std::vector<uint8_t>& i) { PutU32(i, virtualSize, 0xFFFFF000u); },
         ImageCheck::SectionPastImage, 0x100000000ull, 0x2000},
        {"raw data a sector past the end",
         [&](std::vector<uint8_t>& i) {
             // 0x201 raw bytes from 0x200 round up to two sectors, ending at 0x600, past the
             // 0x400-byte file.
             PutU32(i, SectionAt(0, offsetof(IMAGE_SECTION_HEADER, SizeOfRawData)), 0x201);
         },
         ImageCheck::RawDataOutside, 0x600, 0x400},
        {"raw data starting at the data's end", [&](std::vector<uint8_t>& i) { PutU32(i, rawOffset, 0x400); },
         ImageCheck::RawDataOutside, 0x400, 0x400},
        {"raw data beyond 4 GiB", [&](std::vector<uint8_t>& i) { PutU32(i, rawOffset, 0xFFFFFFFFu); },
         ImageCheck::RawDataOutside, 0xFFFFFFFFu, 0x400},
    };
    // Each case edits a fresh copy of the good image and must produce exactly the expected check,
    // value and limit.
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto image = good;
        c.edit(image);
        ImageLayout layout;
        ImageVerdict verdict = Validate(image, layout);
        CHECK(verdict.check == c.check);
        CHECK(verdict.value == c.value);
        CHECK(verdict.limit == c.limit);
        // Every refusal must also produce a non-empty description.
        CHECK(!DescribeVerdict(verdict).empty());
    }
    ImageLayout layout;
    // The unedited image passes, and its headers end right after the single section header, at
    // 0x160.
    CHECK(Validate(good, layout).check == ImageCheck::Accepted);
    CHECK(layout.headerLength == kTable + 40);
    CHECK(layout.imageLength == 0x2000);
    CHECK(layout.sectionTableOffset == kTable);
}

TEST_CASE("the section table follows the optional header as SizeOfOptionalHeader says, and directories past "
          "it are absent")
{
    // An optional header cut after six data directories, the section table right behind it.
    const uint32_t shortOptional = 0x60 + 6 * 8;
    // Keeps the section header so that it can be moved up behind the shortened optional header.
    auto image = MakeImage({{0x100, 0x1000, 0x200, 0x200}}, 0x400);
    std::vector<uint8_t> section(image.begin() + kTable, image.begin() + kTable + 40);
    // Zeros everything from the new table position to the old table's end, so that no stale copy
    // of the header remains.
    std::fill(image.begin() + OptionalAt(shortOptional), image.begin() + kTable + 40, 0);
    std::copy(section.begin(), section.end(), image.begin() + OptionalAt(shortOptional));
    // The optional header is now 0x60 + 48 = 0x90 bytes, and the section table starts at 88 + 0x90
    // = 232.
    PutU16(image, FileField(offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)), shortOptional);
    ImageLayout layout;
    REQUIRE(Validate(image, layout).check == ImageCheck::Accepted);
    CHECK(layout.sectionTableOffset == OptionalAt(shortOptional));
    // Only six directories fit in 0x90 bytes, though NumberOfRvaAndSizes says sixteen.
    CHECK(layout.directoryCount == 6);
    CHECK(layout.sections.size() == 1);
    CHECK(layout.sections[0].VirtualAddress == 0x1000);

    // NumberOfRvaAndSizes limits the directories as well.
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes)), 2);
    // DataDirectory + 40 is slot 5, the base-relocation directory, which still lies inside the
    // 0x90 bytes; with NumberOfRvaAndSizes at 2 it must still read as absent.
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) + 8 * 5), 0x1000);
    PutU32(image, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) + 8 * 5 + 4), 0x10);
    REQUIRE(Validate(image, layout).check == ImageCheck::Accepted);
    CHECK(layout.directoryCount == 2);
    CHECK(layout.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size == 0);
}

TEST_CASE(
    "sub-page sections lie where they lie in the file; a mismatch or a short SizeOfImage is judged by that")
{
    // FileAlignment = SectionAlignment = 0x200, each section at its file offset.
    auto image = MakeImage({{0x100, 0x200, 0x200, 0x200}, {0x180, 0x400, 0x200, 0x400}}, 0x600, 0x200, 0x200);
    // Both sections lie at RVAs equal to their file offsets, 0x200 and 0x400, with SizeOfImage
    // only 0x200.
    ImageLayout layout;
    REQUIRE(Validate(image, layout).check == ImageCheck::Accepted);
    CHECK(layout.lowAlignment);
    // Section 1 ends at 0x580, which rounded up to a page gives 0x1000.
    CHECK(layout.imageLength == 0x1000); // the sections' end, not the short SizeOfImage
    // With sub-page alignment the header end is the header length itself, not rounded up to a
    // page.
    CHECK(layout.HeaderEnd() == layout.headerLength);

    auto moved = image;
    // RVA 0x600 no longer equals section 1's file offset 0x400, so section 1 is reported as
    // misaligned.
    PutU32(moved, SectionAt(1, offsetof(IMAGE_SECTION_HEADER, VirtualAddress)), 0x600);
    ImageVerdict verdict = Validate(moved, layout);
    CHECK(verdict.check == ImageCheck::SectionMisaligned);
    CHECK(verdict.section == 1);

    auto otherFileAlignment = image;
    // FileAlignment 0x1000 against SectionAlignment 0x200: the verdict reports both.
    PutU32(otherFileAlignment, OptionalAt(offsetof(IMAGE_OPTIONAL_HEADER32, FileAlignment)), 0x1000);
    verdict = Validate(otherFileAlignment, layout);
    CHECK(verdict.check == ImageCheck::FileAlignmentMismatch);
    CHECK(verdict.value == 0x1000);
    CHECK(verdict.limit == 0x200);
}

TEST_CASE("sections are reckoned as the system's loader reckons them")
{
    struct Case {
        const char* what;
        SectionShape shape;
        uint32_t fileLength;
        bool accepted;
        uint32_t copyLength; // bytes of the section's data copied, before the file's end cuts them
    };
    // Raw data counts from its offset rounded down to a 0x200 sector, up to its length rounded up
    // to a sector, but no further than the virtual size's pages; a size whose rounding overflows
    // counts as zero. E.g. 0x1F0 bytes at 0x200 count as 0x200, ending at 0x400 inside the
    // 0x380-byte file's last sector; 0x210 bytes count as 0x400 and end at 0x600.
    const Case cases[] = {
        {"as linked", {0x100, 0x1000, 0x200, 0x200}, 0x400, true, 0x100},
        {"a virtual size whose pages overflow maps nothing",
         {0xFFFFFFFF, 0x1000, 0x200, 0x200},
         0x400,
         true,
         0},
        {"a raw size whose sectors overflow has no data", {0, 0x1000, 0xFFFFFFFF, 0x200}, 0x400, true, 0},
        {"raw data beyond the file counts as far as the pages it maps",
         {0x100, 0x1000, 0x7FFFFFFF, 0x200},
         0x1200,
         true,
         0x100},
        {"... and is refused when those pages pass the file",
         {0x100, 0x1000, 0x7FFFFFFF, 0x200},
         0x1000,
         false,
         0},
        {"no raw data: any address inside the image", {0x100, 0x1234, 0, 0}, 0x400, true, 0},
        {"no raw data: even in the headers", {0x100, 0x0100, 0, 0}, 0x400, true, 0},
        {"no raw data, a file offset far away", {0x100, 0x1000, 0, 0x7FFF0000}, 0x400, true, 0},
        {"no raw data but a file offset off a sector: a sector of data",
         {0x100, 0x1000, 0, 0x7FFF0001},
         0x400,
         false,
         0},
        {"raw data off a sector begins at the sector", {0x100, 0x1000, 0x100, 0x201}, 0x400, true, 0x100},
        {"raw data past the file's end inside its last sector",
         {0x300, 0x1000, 0x1F0, 0x200},
         0x380,
         true,
         0x200},
        {"raw data a sector past the file's end", {0x300, 0x1000, 0x210, 0x200}, 0x380, false, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        // SizeOfImage 0x4000 leaves room for every section here, so only the raw-data rules
        // decide.
        auto image = MakeImage({c.shape}, c.fileLength, 0x4000);
        // The accepted cases with raw data start their data in the sector at 0x200, so their copy
        // begins with 0xAB; the 0x201 case shows the copy starting at the sector, not at the
        // offset.
        image[0x200] = 0xAB; // the first byte of the data's sector
        ImageLayout layout;
        const ImageVerdict verdict = Validate(image, layout);
        CHECK((verdict.check == ImageCheck::Accepted) == c.accepted);
        if (verdict.check != ImageCheck::Accepted)
            continue;
        // The extent the validator accepted must copy exactly the expected number of bytes.
        const SectionExtent extent = ExtentOf(layout.sections[0], false);
        CHECK(extent.copyLength == c.copyLength);
        std::vector<uint8_t> mapped(layout.imageLength, 0);
        CopyImageInto(image.data(), static_cast<uint32_t>(image.size()), layout, mapped.data());
        // A section with any data maps the marker at its first byte; one without data leaves the
        // page zero.
        CHECK(mapped[c.shape.virtualAddress] == (c.copyLength ? 0xAB : 0));
        // Bytes actually copied are also cut by the file's end: in the 0x380-byte case copyLength
        // 0x200 becomes 0x380 - 0x200 = 0x180.
        const uint32_t copied =
            std::min<uint32_t>(c.copyLength, c.fileLength - std::min<uint32_t>(c.fileLength, 0x200));
        if (copied > 0)
            CHECK(mapped[c.shape.virtualAddress + copied - 1] != 0);
        // The byte right after the copied ones must stay zero, so no more than the expected length
        // was copied.
        CHECK(mapped[c.shape.virtualAddress + copied] == 0);
    }
}

TEST_CASE("the bounds checks are exact: a section table ending at the data's end passes")
{
    // A file ending exactly at the section table's end: 0x138 + 40 = 0x160 bytes; the section has
    // no raw data, so nothing else must fit.
    const uint32_t end = kTable + sizeof(IMAGE_SECTION_HEADER);
    auto image = MakeImage({{0x10, 0x1000, 0, 0}}, end);
    ImageLayout layout;
    CHECK(Validate(image, layout).check == ImageCheck::Accepted);
    // One byte fewer puts the table's last byte outside the file.
    image.pop_back();
    CHECK(Validate(image, layout).check == ImageCheck::SectionTableOutside);
}

TEST_CASE("the mapped layout: raw data copied up to the virtual size, and the rest is zero")
{
    // Section 0: raw data longer than its virtual size, reaching into section 1's page.
    // Section 1: no raw data. Section 2: virtual size 0, so its raw size counts.
    // The file has junk between the section table and the first raw data.
    auto image = MakeImage({{0x10, 0x1000, 0x1800, 0x400}, {0x100, 0x2000, 0, 0}, {0, 0x3000, 0x200, 0x1C00}},
                           0x1E00, 0x4000);
    // Fills the gap from the end of the three section headers up to the first raw data at 0x400
    // with 0xEE.
    for (uint32_t k = kTable + 3 * sizeof(IMAGE_SECTION_HEADER); k < 0x400; ++k)
        image[k] = 0xEE;
    ImageLayout layout;
    REQUIRE(Validate(image, layout).check == ImageCheck::Accepted);
    CHECK(layout.imageLength == 0x4000);

    std::vector<uint8_t> mapped(layout.imageLength, 0);
    CopyImageInto(image.data(), static_cast<uint32_t>(image.size()), layout, mapped.data());
    // The headers, up to headerLength (0x138 + 120 = 0x1B0), are copied as they are in the file.
    CHECK(std::memcmp(mapped.data(), image.data(), layout.headerLength) == 0);
    CHECK(mapped[layout.headerLength] == 0); // junk after the table is not copied
    CHECK(mapped[0x1000] == 1);
    CHECK(mapped[0x100F] == 1);
    CHECK(mapped[0x1010] == 0); // past the virtual size: not copied
    // Section 0 has 0x1800 raw bytes, but only its 0x10 virtual bytes are copied, so the surplus
    // never reaches 0x2000.
    CHECK(mapped[0x2000] == 0); // section 1 is not overwritten by section 0's surplus
    // Section 2 has virtual size 0, so its 0x200 raw bytes of 3 fill 0x3000..0x31FF.
    CHECK(mapped[0x3000] == 3);
    CHECK(mapped[0x31FF] == 3);
}

TEST_CASE(
    "relocation adds the delta to HIGHLOW, HIGH and LOW targets, block by block, as the system walks them")
{
    std::vector<uint8_t> image(0x400, 0);
    // Block 1 at 0x100: page 0x200, HIGHLOW 0x10, ABSOLUTE 0x20, HIGH 0x30, LOW 0x34.
    PutU32(image, 0x100, 0x200);
    PutU32(image, 0x104, 16);
    PutU16(image, 0x108, 0x3010);
    PutU16(image, 0x10A, 0x0020);
    PutU16(image, 0x10C, 0x1030);
    PutU16(image, 0x10E, 0x2034);
    PutU32(image, 0x210, 0x11111111);
    PutU32(image, 0x220, 0x22222222);
    PutU16(image, 0x230, 0x3333);
    PutU16(image, 0x234, 0x4444);
    // Block 2 at 0x110: page 0x200, HIGHLOW 0x240.
    PutU32(image, 0x110, 0x200);
    // Block 2 is 8 header bytes plus one entry: 10 bytes.
    PutU32(image, 0x114, 10);
    PutU16(image, 0x118, 0x3040);
    PutU32(image, 0x240, 0x55555555);
    // The blocks start at 0x100, so the relocation data itself lies past the header end.
    const uint32_t headerEnd = 0x100;

    auto relocated = image;
    // Delta 0x21000: HIGHLOW 0x11111111 + 0x21000 = 0x11132111; HIGH adds the delta's upper half
    // 0x0002 to 0x3333, giving 0x3335; LOW adds its lower half 0x1000 to 0x4444, giving 0x5444;
    // ABSOLUTE leaves 0x22222222 alone.
    auto outcome = ApplyRelocations(relocated.data(), 0x400, headerEnd, {0x100, 16 + 10}, 0x00021000);
    CHECK(outcome.fault == RelocationFault::None);
    CHECK(GetU32(relocated, 0x210) == 0x11132111);
    CHECK(GetU32(relocated, 0x220) == 0x22222222);
    CHECK(GetU16(relocated, 0x230) == 0x3335);
    CHECK(GetU16(relocated, 0x234) == 0x5444);
    CHECK(GetU32(relocated, 0x240) == 0x55576555);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        IMAGE_DATA_DIRECTORY directory;
        RelocationFault fault;
        bool block2Applied;
    };
    // The walk reads a block only while more than its 8-byte header remains in the directory, and
    // then applies the block whole, whatever its SizeOfBlock says about the directory's end.
    const Case cases[] = {
        {"a directory ending 8 bytes into block 2 stops before it",
         [](std::vector<uint8_t>&) {},
         {0x100, 16 + 8},
         RelocationFault::None,
         false},
        {"a directory ending 9 bytes into block 2 applies it whole",
         [](std::vector<uint8_t>&) {},
         {0x100, 16 + 9},
         RelocationFault::None,
         true},
        {"a block longer than the directory is applied whole",
         [](std::vector<uint8_t>&) {},
         {0x110, 9},
         RelocationFault::None,
         true},
        {"SizeOfBlock 0 ends the walk",
         [](std::vector<uint8_t>& i) { PutU32(i, 0x114, 0); },
         {0x100, 0x7FFFFFFF},
         RelocationFault::None,
         false},
        {"a page RVA of 0 does not end the walk",
         [](std::vector<uint8_t>& i) {
             // Block 2 becomes page 0 with one ABSOLUTE entry, which writes nothing, so no header
             // fault arises; block 3 at 0x11A relocates 0x240 in its place.
             PutU32(i, 0x110, 0);
             PutU16(i, 0x118, 0x0000);
             PutU32(i, 0x11A, 0x200);
             PutU32(i, 0x11E, 10);
             PutU16(i, 0x122, 0x3040);
         },
         {0x100, 16 + 10 + 10},
         RelocationFault::None,
         true},
        {"SizeOfBlock below 8",
         [](std::vector<uint8_t>& i) { PutU32(i, 0x114, 7); },
         {0x100, 32},
         RelocationFault::BlockTooShort,
         false},
        {"a page past the image",
         [](std::vector<uint8_t>& i) { PutU32(i, 0x110, 0x400); },
         {0x100, 26},
         RelocationFault::PageOutside,
         false},
        {"a target whose 4 bytes pass the end",
         [](std::vector<uint8_t>& i) {
             // Offset 0x00D on page 0x3F0 targets 0x3FD, whose 4 bytes reach 0x401 in a 0x400-byte
             // image.
             PutU32(i, 0x110, 0x3F0);
             PutU16(i, 0x118, 0x300D);
         },
         {0x100, 26},
         RelocationFault::TargetOutside,
         false},
        {"a target in the headers",
         [](std::vector<uint8_t>& i) { PutU32(i, 0x110, 0); },
         {0x100, 26},
         RelocationFault::TargetInHeaders,
         false},
        {"type 10 (DIR64) in a 32-bit image",
         [](std::vector<uint8_t>& i) { PutU16(i, 0x118, 0xA040); },
         {0x100, 26},
         RelocationFault::UnknownType,
         false},
        {"type 4 (HIGHADJ)",
         [](std::vector<uint8_t>& i) { PutU16(i, 0x118, 0x4040); },
         {0x100, 26},
         RelocationFault::UnknownType,
         false},
        {"a block running past the image",
         [](std::vector<uint8_t>& i) { PutU32(i, 0x114, 0x400); },
         {0x100, 0x7FFFFFFF},
         RelocationFault::BlockOutside,
         false},
        {"a directory past the image",
         [](std::vector<uint8_t>&) {},
         {0x3FC, 12},
         RelocationFault::BlockOutside,
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto copy = image;
        c.edit(copy);
        // Delta 0x1000 takes 0x55555555 to 0x55556555 exactly when block 2 was applied.
        RelocationOutcome result = ApplyRelocations(copy.data(), 0x400, headerEnd, c.directory, 0x1000);
        CHECK(result.fault == c.fault);
        CHECK(!DescribeRelocationOutcome(result).empty());
        if (c.fault == RelocationFault::None)
            CHECK((GetU32(copy, 0x240) == 0x55556555) == c.block2Applied);
    }
}

TEST_CASE("the protection plan: headers read-only, each section as its flags say, discardable ones too")
{
    // Section 0's 0x1800 bytes span the pages 0x1000..0x3000; the pages 0x7000..0x8000 have no
    // section.
    auto image = MakeImage(
        {
            {0x1800, 0x1000, 0x200, 0x200, IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ | IMAGE_SCN_CNT_CODE},
            {0x100, 0x3000, 0, 0, IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE},
            {0x100, 0x4000, 0, 0, IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_DISCARDABLE},
            {0x100, 0x5000, 0, 0, 0},
            {0x100, 0x6000, 0, 0, IMAGE_SCN_MEM_EXECUTE},
        },
        0x400, 0x8000);
    ImageLayout layout;
    REQUIRE(Validate(image, layout).check == ImageCheck::Accepted);
    // The plan is a list of runs, each with a page range and the protection derived from that
    // section's flags.
    const std::vector<ProtectionRun> plan = PlanProtections(layout);
    struct Expected {
        uint32_t begin, end, protect;
    };
    const Expected expected[] = {
        {0x0000, 0x1000, PAGE_READONLY},  {0x1000, 0x3000, PAGE_EXECUTE_READ},
        {0x3000, 0x4000, PAGE_READWRITE}, {0x4000, 0x5000, PAGE_READONLY}, // discardable: kept
        {0x5000, 0x6000, PAGE_NOACCESS},  {0x6000, 0x7000, PAGE_EXECUTE},
        {0x7000, 0x8000, PAGE_READONLY}, // no section: like the headers
    };
    REQUIRE(plan.size() == sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < plan.size(); ++i) {
        CAPTURE(i);
        CHECK(plan[i].begin == expected[i].begin);
        CHECK(plan[i].end == expected[i].end);
        CHECK(plan[i].protect == expected[i].protect);
    }
    // Both the no-access and the execute-only runs count as unreadable, and being adjacent they
    // merge into one range, 0x5000..0x7000.
    const std::vector<ByteRange> holes = UnreadableRanges(plan);
    REQUIRE(holes.size() == 1);
    CHECK(holes[0].begin == 0x5000);
    CHECK(holes[0].end == 0x7000);

    // A view with those holes reads around them, and texts stop at them.
    std::vector<uint8_t> mapped(layout.imageLength, 'x');
    // A view over the mapped bytes that knows the unreadable ranges.
    const ByteView view = {mapped.data(), mapped.size(), holes.data(), holes.size()};
    uint32_t value;
    // 4 bytes at 0x4FFC end exactly at the hole, while 2 of the bytes at 0x4FFE fall inside it.
    CHECK(Read(view, 0x4FFC, value));
    CHECK_FALSE(Read(view, 0x4FFE, value));
    CHECK_FALSE(Read(view, 0x6000, value));
    CHECK(Read(view, 0x7000, value));
    // Every byte up to the hole is 'x', so the text at 0x4000 has no terminator the view may read.
    CHECK(TextAt(view, 0x4000) == nullptr); // no NUL before the hole
    mapped[0x4FFF] = 0;
    CHECK(TextAt(view, 0x4000) != nullptr);
}

namespace {

// Records what the import walk asks for and answers from a table.
class TableSource final : public ImportSource {
public:
    // Each request in the order made: "open " plus the library name, or the function name, or "#"
    // plus the ordinal.
    std::vector<std::string> asked;
    std::string refuseLibrary;
    std::string missingFunction;

    bool OpenLibrary(const char* libraryName) override
    {
        asked.push_back(std::string("open ") + libraryName);
        // Opening fails only for the library named by refuseLibrary.
        return refuseLibrary != libraryName;
    }
    uint32_t Resolve(const ImportRequest& r) override
    {
        std::string name = r.functionName ? r.functionName : "#" + std::to_string(r.ordinal);
        asked.push_back(name);
        // Answers 0 for the missing function, otherwise 0xA0000000 plus the log's length, so each
        // address shows which request produced it.
        return name == missingFunction ? 0 : 0xA0000000u + static_cast<uint32_t>(asked.size());
    }
};

} // namespace

TEST_CASE("the import walk reads names and ordinals from the lookup table when there is one, and fills the "
          "address table")
{
    auto file = ReadFixture("loader_basic.dll");
    ImageLayout layout;
    REQUIRE(Validate(file, layout).check == ImageCheck::Accepted);
    std::vector<uint8_t> mapped(layout.imageLength, 0);
    CopyImageInto(file.data(), static_cast<uint32_t>(file.size()), layout, mapped.data());
    const uint32_t directory = layout.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    // The directory's first descriptor is KERNEL32.dll's; the second is loader_target.dll's.
    const uint32_t target = directory + sizeof(IMAGE_IMPORT_DESCRIPTOR); // loader_target.dll's descriptor
    const uint32_t targetLookup =
        GetU32(mapped, target + offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk));
    const uint32_t targetSlots = GetU32(mapped, target + offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk));
    REQUIRE(targetLookup != 0);
    // Libraries are opened just before their own functions, and the functions come in
    // address-table order.
    const std::vector<std::string> expected = {
        "open KERNEL32.dll", "GetCurrentProcessId", "open loader_target.dll", "RecordEntry", "Triple", "#7"};

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
    };
    const Case cases[] = {
        {"as linked", [](std::vector<uint8_t>&) {}},
        {"an address table cleared to zeros",
         [&](std::vector<uint8_t>& i) {
             // Zeros the three slots; with a lookup table the names come from it, so the address
             // table's contents do not matter.
             std::fill(i.begin() + targetSlots, i.begin() + targetSlots + 12, 0);
         }},
        {"an address table pre-bound to other addresses",
         [&](std::vector<uint8_t>& i) {
             for (uint32_t k = 0; k < 3; ++k)
                 PutU32(i, targetSlots + 4 * k, 0x7BAD0000 + k);
         }},
        {"no lookup table: the address table names the functions",
         [&](std::vector<uint8_t>& i) {
             // With OriginalFirstThunk 0 the names are read from the address table, which still
             // holds them as linked.
             PutU32(i, target + offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk), 0);
         }},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        auto image = mapped;
        c.edit(image);
        TableSource source;
        ImportOutcome outcome = BindImportTable(image.data(), layout.imageLength, directory, source);
        CHECK(outcome.fault == ImportFault::None);
        CHECK(source.asked == expected);
        // RecordEntry was the 4th request and #7 the 6th, hence 0xA0000004 and 0xA0000006; the
        // fourth slot is the table's zero terminator.
        CHECK(GetU32(image, targetSlots) == 0xA0000004u);
        CHECK(GetU32(image, targetSlots + 8) == 0xA0000006u);
        CHECK(GetU32(image, targetSlots + 12) == 0);
    }

    // doctest runs the test case once for each SUBCASE, repeating the code outside it, so every
    // subcase starts again from the unedited mapped copy.
    SUBCASE("a descriptor whose Name is 0 ends the walk, as one whose FirstThunk is 0 does")
    {
        auto image = mapped;
        // Zeroing the second descriptor's Name stops the walk after KERNEL32.dll's one import.
        PutU32(image, target + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0);
        TableSource source;
        CHECK(BindImportTable(image.data(), layout.imageLength, directory, source).fault ==
              ImportFault::None);
        CHECK(source.asked == std::vector<std::string>{"open KERNEL32.dll", "GetCurrentProcessId"});
    }
    SUBCASE("a missing function stops the walk and is named")
    {
        auto image = mapped;
        TableSource missing;
        // The walk reports the library and the ordinal of the import that failed to resolve.
        missing.missingFunction = "#7";
        ImportOutcome o = BindImportTable(image.data(), layout.imageLength, directory, missing);
        CHECK(o.fault == ImportFault::FunctionMissing);
        CHECK(o.libraryName == "loader_target.dll");
        CHECK(o.ordinal == 7);
        CHECK(DescribeImportOutcome(o) == "the imported ordinal loader_target.dll!#7 was not found");
    }
    SUBCASE("a library that cannot be opened stops the walk before its functions")
    {
        auto image = mapped;
        TableSource refusing;
        // KERNEL32.dll is the first library, so a refusal leaves only its open request in the log.
        refusing.refuseLibrary = "KERNEL32.dll";
        ImportOutcome o = BindImportTable(image.data(), layout.imageLength, directory, refusing);
        CHECK(o.fault == ImportFault::LibraryMissing);
        CHECK(refusing.asked == std::vector<std::string>{"open KERNEL32.dll"});
    }
    SUBCASE("a library name running to the image end without a NUL is refused")
    {
        auto image = mapped;
        // The last 8 bytes become 'x' and the first descriptor's Name points at them, so no NUL
        // lies before the image's end.
        std::memset(image.data() + image.size() - 8, 'x', 8);
        PutU32(image, directory + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name),
               static_cast<uint32_t>(image.size()) - 8);
        TableSource any;
        CHECK(BindImportTable(image.data(), layout.imageLength, directory, any).fault ==
              ImportFault::LibraryNameOutside);
        CHECK(any.asked.empty());
    }
    SUBCASE("a lookup table past the image is refused")
    {
        auto image = mapped;
        // 0x7FFFFFF0 is far beyond the image's length.
        PutU32(image, target + offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk), 0x7FFFFFF0);
        TableSource any;
        CHECK(BindImportTable(image.data(), layout.imageLength, directory, any).fault ==
              ImportFault::ThunkOutside);
    }
}

TEST_CASE("a static TLS index counts as read only where the image refers to it outside its TLS directory")
{
    // Only loader_static_tls.dll is expected to read its TLS index outside the TLS directory; the
    // other two are the contrast.
    for (const char* fixture : {"loader_tls.dll", "loader_static_tls.dll", "loader_basic.dll"}) {
        CAPTURE(std::string(fixture));
        auto file = ReadFixture(fixture);
        ImageLayout layout;
        REQUIRE(Validate(file, layout).check == ImageCheck::Accepted);
        std::vector<uint8_t> mapped(layout.imageLength, 0);
        CopyImageInto(file.data(), static_cast<uint32_t>(file.size()), layout, mapped.data());
        const ByteView view = {mapped.data(), mapped.size()};
        // The view lists no unreadable ranges, so every byte of the image is readable.
        const bool reads = ReadsStaticTlsIndex(view, layout);
        CHECK(reads == (std::string(fixture) == "loader_static_tls.dll"));

        if (std::string(fixture) == "loader_static_tls.dll") {
            // Without relocations the code is searched for the index's address instead.
            const uint32_t relocations =
                OptionalField(file, offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                                        sizeof(IMAGE_DATA_DIRECTORY) * IMAGE_DIRECTORY_ENTRY_BASERELOC + 4);
            // Sets the base-relocation directory's Size to 0 in a copy of the file, so the new
            // layout has no relocations.
            auto stripped = file;
            PutU32(stripped, relocations, 0);
            REQUIRE(Validate(stripped, layout).check == ImageCheck::Accepted);
            // The mapped bytes are the same; only the layout changed, so the index must now be
            // found by searching the code.
            CHECK(ReadsStaticTlsIndex(view, layout));
        }
    }
}
