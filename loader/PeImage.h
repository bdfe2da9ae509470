// Reads 32-bit PE images as plain bytes: the checks an image must pass before
// it is mapped, its layout in memory, base relocation and the protection of
// its pages. Nothing here allocates memory for the image or asks the system
// anything. Structures are copied out of the bytes whole, never read through
// an unaligned pointer. ValidateImage, ApplyRelocations and every Read and
// Write check each access against the bytes there are; CopyImageInto does
// not: it relies on the checks of the ValidateImage that accepted its layout.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

constexpr uint32_t kPageLength = 0x1000;

// No image may span more than this: a 32-bit process has 2 GiB in all, and
// anything larger is a broken or hostile header rather than a library.
constexpr uint32_t kMaxImageLength = 256u << 20;

// Offsets that the headers' own sizes do not give.
constexpr uint32_t kNtFixedLength = offsetof(IMAGE_NT_HEADERS32, OptionalHeader); // Signature + FileHeader
constexpr uint32_t kOptionalFixedLength = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);

// Offsets [begin, end).
struct ByteRange {
    uint32_t begin = 0;
    uint32_t end = 0;
};

// Bytes that may be read: a file, or a mapped image whose released or
// inaccessible pages are listed as holes (sorted, disjoint).
struct ByteView {
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    const ByteRange* holes = nullptr;
    size_t holeCount = 0;

    bool Readable(uint64_t offset, uint64_t count) const
    {
        if (offset > length || length - offset < count)
            return false;
        for (size_t i = 0; i < holeCount; ++i)
            if (offset < holes[i].end && offset + count > holes[i].begin)
                return false;
        return true;
    }
    // End of the readable stretch that begins at offset; offset itself when unreadable.
    uint64_t ReadableEnd(uint64_t offset) const
    {
        if (offset >= length)
            return offset;
        uint64_t end = length;
        for (size_t i = 0; i < holeCount; ++i) {
            if (offset >= holes[i].begin && offset < holes[i].end)
                return offset;
            if (holes[i].begin > offset && holes[i].begin < end)
                end = holes[i].begin;
        }
        return end;
    }
};

template <typename T> bool Read(const ByteView& view, uint64_t offset, T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain structures only");
    if (!view.Readable(offset, sizeof(T)))
        return false;
    std::memcpy(&value, view.bytes + offset, sizeof(T));
    return true;
}

template <typename T> bool Write(uint8_t* bytes, uint64_t length, uint64_t offset, const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain structures only");
    if (offset > length || length - offset < sizeof(T))
        return false;
    std::memcpy(bytes + offset, &value, sizeof(T));
    return true;
}

// The NUL-terminated text at offset, or null when no NUL comes before the
// readable stretch ends.
const char* TextAt(const ByteView& view, uint64_t offset);

// Rounds value up to a multiple of alignment; an alignment of 0 counts as 1.
uint64_t AlignUp(uint64_t value, uint32_t alignment);

// What a load needs from an accepted image's headers: after ValidateImage,
// nothing needs the file's headers again.
struct ImageLayout {
    uint32_t ntOffset = 0;                      // e_lfanew
    uint32_t sectionTableOffset = 0;            // right after the optional header, as its size says
    std::vector<IMAGE_SECTION_HEADER> sections; // the section table, in table order
    uint16_t characteristics = 0;
    uint32_t entryRva = 0;
    uint32_t imageBase = 0;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfImage = 0;
    // Below a page, sections share pages with the headers and lie in memory
    // exactly where they lie in the file.
    bool lowAlignment = false;
    uint32_t directoryCount = 0; // directories present; the others read as empty
    IMAGE_DATA_DIRECTORY directories[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {};
    uint32_t headerLength = 0; // DOS header up to the end of the section table
    uint32_t imageLength = 0;  // bytes the mapped image spans, whole pages

    const IMAGE_DATA_DIRECTORY& Directory(uint32_t index) const { return directories[index]; }
    // Where the headers end for relocations and sections: their last page in
    // an image of page-aligned sections, the section table's end otherwise.
    uint32_t HeaderEnd() const;
};

enum class ImageCheck {
    Accepted,
    TooShort,              // shorter than a DOS header
    NotMz,                 // e_magic
    NtHeadersOutside,      // Signature and FileHeader past the data
    NotPe,                 // NT signature
    WrongMachine,          // FileHeader.Machine is not i386
    OptionalHeaderShort,   // SizeOfOptionalHeader below the fixed fields
    OptionalHeaderOutside, // the optional header past the data
    WrongMagic,            // OptionalHeader.Magic is not PE32
    NotExecutableImage,    // Characteristics lacks IMAGE_FILE_EXECUTABLE_IMAGE
    SectionTableOutside,   // section table past the data
    FileAlignmentMismatch, // sub-page sections need FileAlignment = SectionAlignment
    TooLarge,              // above kMaxImageLength
    ImageBelowHeaders,     // SizeOfImage does not hold the headers
    SectionMisaligned,     // VirtualAddress off a page, or off its file offset in a sub-page image
    SectionInHeaders,      // a section would overwrite the headers
    SectionPastImage,      // a section ends past SizeOfImage
    RawDataOutside,        // a section's raw data past the data
};

// Which check decided, and the values it compared (value against limit).
struct ImageVerdict {
    ImageCheck check = ImageCheck::Accepted;
    uint32_t section = 0;
    uint64_t value = 0;
    uint64_t limit = 0;
};

// Runs every check that comes before memory is reserved, in load order (the
// headers', then the sections'), and fills layout when the image is accepted.
ImageVerdict ValidateImage(const uint8_t* data, uint32_t length, ImageLayout& layout);

// Bytes a section spans in memory before rounding: its VirtualSize, or its
// SizeOfRawData when VirtualSize is 0.
uint32_t SectionSpan(const IMAGE_SECTION_HEADER& section);

// Where a section lies, reckoned as the system's loader reckons it: its span
// rounded up to whole pages, its raw data from PointerToRawData rounded down
// to a 512-byte sector, in whole sectors, never more than the pages it maps;
// a PointerToRawData of 0 means no data. The sums are 32-bit as there: a size
// whose rounding overflows maps nothing.
struct SectionExtent {
    uint32_t mapLength = 0;  // bytes of memory, whole pages
    uint32_t end = 0;        // VirtualAddress + its pages; below VirtualAddress when it overflows
    uint32_t fileStart = 0;  // where its data begins in the file
    uint32_t fileLength = 0; // bytes of data, 0 when it has none
    uint32_t copyLength = 0; // what is copied: the data, never more than the span
};
SectionExtent ExtentOf(const IMAGE_SECTION_HEADER& section, bool lowAlignment);

// Copies the headers and every section's raw data of an accepted image of
// dataLength bytes into image, which holds layout.imageLength zero bytes.
void CopyImageInto(const uint8_t* data, uint32_t dataLength, const ImageLayout& layout, uint8_t* image);

enum class RelocationFault {
    None,
    Stripped,        // the image must move but says its relocations were stripped
    BlockOutside,    // a block header or its entries lie past the image
    BlockTooShort,   // SizeOfBlock between 1 and 7
    PageOutside,     // a block's page RVA lies past the image
    TargetOutside,   // an entry's target lies past the image
    TargetInHeaders, // an entry would change the headers
    UnknownType,     // a type other than ABSOLUTE, HIGH, LOW and HIGHLOW
};

struct RelocationOutcome {
    RelocationFault fault = RelocationFault::None;
    uint32_t blockRva = 0;  // offset of the offending block
    uint32_t targetRva = 0; // for the target faults
    uint16_t entry = 0;     // for UnknownType
};

// Applies delta to the relocation targets of an image headerEnd bytes of whose
// headers must stay untouched. Blocks are taken while their header starts
// more than 8 bytes before the directory's end and their SizeOfBlock is not 0;
// a block is applied whole. A fault stops the walk with the image partly
// relocated.
RelocationOutcome ApplyRelocations(uint8_t* image, uint32_t length, uint32_t headerEnd,
                                   IMAGE_DATA_DIRECTORY directory, uint32_t delta);

// A base relocation entry: its type in the top 4 bits, its offset in the
// block's page in the low 12.
inline uint16_t RelocationType(uint16_t entry) { return entry >> 12; }
inline uint16_t RelocationOffset(uint16_t entry) { return entry & 0x0FFF; }

// Calls visit(targetRva) for every HIGHLOW entry of the relocation directory,
// without changing anything; false when the walk met a malformed block.
template <typename Visit>
bool ForEachHighLowTarget(const ByteView& image, IMAGE_DATA_DIRECTORY directory, Visit visit);

// How the pages of a loaded image are protected: a run of whole pages with
// one PAGE_* value.
struct ProtectionRun {
    uint32_t begin = 0; // page-aligned offsets
    uint32_t end = 0;
    uint32_t protect = 0;
};

// The protection each page gets from the sections that cover it: headers
// read-only, the union of the covering sections' IMAGE_SCN_MEM_* rights
// elsewhere (discardable sections included: they stay mapped), and pages no
// section covers read-only. Adjacent pages with the same protection share a run.
std::vector<ProtectionRun> PlanProtections(const ImageLayout& layout);
// The runs that must not be read once the plan is applied, as holes for a ByteView.
std::vector<ByteRange> UnreadableRanges(const std::vector<ProtectionRun>& plan);

// ---------------------------------------------------------------------------

template <typename Visit>
bool ForEachHighLowTarget(const ByteView& image, IMAGE_DATA_DIRECTORY directory, Visit visit)
{
    const uint64_t end = uint64_t(directory.VirtualAddress) + directory.Size;
    for (uint64_t offset = directory.VirtualAddress; offset + sizeof(IMAGE_BASE_RELOCATION) < end;) {
        IMAGE_BASE_RELOCATION block;
        if (!Read(image, offset, block))
            return false;
        if (block.SizeOfBlock == 0)
            break;
        if (block.SizeOfBlock < sizeof block)
            return false;
        const uint32_t count = (block.SizeOfBlock - sizeof block) / sizeof(uint16_t);
        for (uint32_t k = 0; k < count; ++k) {
            uint16_t entry;
            if (!Read(image, offset + sizeof block + sizeof(uint16_t) * k, entry))
                return false;
            if (RelocationType(entry) == IMAGE_REL_BASED_HIGHLOW)
                visit(uint64_t(block.VirtualAddress) + RelocationOffset(entry));
        }
        offset += sizeof block + sizeof(uint16_t) * uint64_t(count);
    }
    return true;
}
